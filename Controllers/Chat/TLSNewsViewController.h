#pragma once

#include "os/ui/ViewController.h"
#include "Models/TLSchoolAppData.h"
#include <memory>
#include <QString>

// The news page of a school service account; the caller pushes it.
//
// Placeholder: a titled, empty screen that keeps what it was opened with
// until its own feature is built.
class TLSNewsViewController : public os::ViewController {
    Q_OBJECT
public:
    TLSNewsViewController(const std::shared_ptr<TLSchoolAppData>& newsAppData);

    const std::shared_ptr<TLSchoolAppData>& newsAppData() const { return m_newsAppData; }

private:
    std::shared_ptr<TLSchoolAppData> m_newsAppData;
};
