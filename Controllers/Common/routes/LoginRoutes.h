#pragma once

#include "Controllers/Common/TLPageRouter.h"

#include <QString>
#include <QVariantList>

#include <functional>

// The account feature's pages: the QR scanner and the share panel.
struct LoginRoutes : TLPageRouter::Table<LoginRoutes> {
    // What the QR scanner reports, with the scanner page itself: a usable
    // code's text, a code that could not be used, and closing the scanner.
    struct QRScanBlocks {
        std::function<void(os::ViewController* scanner, const QString& text)> scanned;
        std::function<void(os::ViewController* scanner)> failed;
        std::function<void(os::ViewController* scanner)> cancelled;
    };

    // A new scanner page, owned by the caller.
    std::function<os::ViewController*(QRScanBlocks blocks)> makeQRScanner;
    // Shows the share panel over `controller` with the share items (page
    // address, title, description, picture address, in-app address).
    std::function<void(os::ViewController* controller, const QVariantList& items)> showShare;

    // Pushes the scanner onto `navigation` (animated).
    static void pushQRScanner(os::NavigationController* navigation, QRScanBlocks blocks);
    static void showSharePanel(os::ViewController* controller, const QVariantList& items);
};
