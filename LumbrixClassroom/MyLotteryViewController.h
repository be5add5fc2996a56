#pragma once

#include "os/ui/ViewController.h"

#include <QJsonObject>

namespace os {
class Label;
}

// The winner's page, laid over the live class when the viewer is the first
// winner; made once and shown again for each win.
class MyLotteryViewController : public os::ViewController {
    Q_OBJECT
public:
    explicit MyLotteryViewController(QObject* owner = nullptr);

    os::Label* nameLabel() const { return m_name; }
    void loadView() override;
    // Fully opaque again each time it is about to show.
    void viewWillAppear(bool animated) override;
    // The first winner's "nickname" (empty for an empty result list).
    void refreshUIWithInfo(const QJsonObject& result);
    // Fades out over 0.5 s and leaves its parent view.
    void deleteBtnClicked();

private:
    os::Label* m_name = nullptr;
};
