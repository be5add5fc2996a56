#pragma once

#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QJsonObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace os {
class Button;
class ImageView;
class Label;
class Timer;
}

// The overlay of a running lottery: a picture of the draw over three reels
// of names that scroll like a slot machine, then the winner's name under a
// picture of the result with a close button. The reels share one position
// for the whole process, so a panel shown again starts where the last one
// stopped.
class LotteryViewController : public os::ViewController, public os::TableViewDataSource, public os::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kReelTags[3] = {100, 101, 102};
    static constexpr int kRows = 50;
    static constexpr double kRowHeight = 55;
    static constexpr double kDrawingImageHeight = 181;
    static constexpr double kResultImageHeight = 220;

    explicit LotteryViewController(QObject* owner = nullptr);
    ~LotteryViewController() override;

    os::ImageView* lotteryImageView() const { return m_image; }
    os::Label* nameLabel() const { return m_name; }
    os::Button* deleteBtn() const { return m_delete; }
    os::TableView* tableView1() const { return m_reels[0]; }
    os::TableView* tableView2() const { return m_reels[1]; }
    os::TableView* tableView3() const { return m_reels[2]; }
    // The picture's height (its height constraint's constant).
    double imageHeightConstraint() const;
    bool isReelTimerRunning() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Nothing: the draw is running; a result: its first winner's "nickname".
    void refreshUIWithInfo(const std::optional<QJsonObject>& result);
    // One reel step.
    void recursive();
    void deleteBtnClicked();

    // The process-wide reel position (1, 2, ..., 29, 0, 1, ...); tests reset it.
    static int reelPosition();
    static void resetReelPosition();

    int numberOfRowsInSection(os::TableView*, int) override { return kRows; }
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView*, const os::IndexPath&) override { return kRowHeight; }

private:
    void setImageHeight(double height);

    os::ImageView* m_image = nullptr;
    os::Label* m_name = nullptr;
    os::Button* m_delete = nullptr;
    os::TableView* m_reels[3] = {};
    std::shared_ptr<os::Timer> m_startTimer;  // starts the reels 0.1 s after the panel shows
    std::shared_ptr<os::Timer> m_timer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
