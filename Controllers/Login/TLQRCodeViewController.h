#pragma once

#include "os/ui/ViewController.h"

#include <QString>
#include <functional>

// The camera QR scanner page; its caller pushes it and hears the result
// through three blocks.
//
// Placeholder: a titled, empty page until the scanner is built. Its blocks
// are kept and can be run as a scan would run them.
class TLQRCodeViewController : public os::ViewController {
    Q_OBJECT
public:
    using SuccessBlock = std::function<void(TLQRCodeViewController* scanner, const QString& text)>;
    using ScannerBlock = std::function<void(TLQRCodeViewController* scanner)>;

    TLQRCodeViewController();

    // Called for a non-empty scanned code that contains "http".
    void setTLQRCodeSuncessBlock(SuccessBlock block) { m_success = std::move(block); }
    // Called when nothing usable was read.
    void setTLQRCodeFailBlock(ScannerBlock block) { m_fail = std::move(block); }
    // Called when the user closes the scanner.
    void setTLQRCodeCancleBlock(ScannerBlock block) { m_cancel = std::move(block); }

    // What a scan ends with: the text of a usable code, or a failure.
    void finishScanWithText(const QString& text);
    void cancelScan();

private:
    SuccessBlock m_success;
    ScannerBlock m_fail;
    ScannerBlock m_cancel;
};
