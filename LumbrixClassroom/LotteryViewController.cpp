/*
 * Shows a lottery in two states, reels spinning or the winner announced, and switches between them
 * in refreshUIWithInfo(). loadView() builds the views and viewDidLoad() sets the reels' starting
 * offsets; once the panel has appeared, a one-shot timer starts a repeating one that calls
 * recursive() for each step. The step counter is shared by the whole process, while the timers
 * belong to the panel and stop when it disappears or is destroyed. Timer callbacks check a shared
 * alive flag before they touch the panel.
 */
#include "LumbrixClassroom/LotteryViewController.h"

#include "LumbrixClassroom/LotteryCell.h"
#include "os/foundation/Timer.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"

#include <QJsonArray>

namespace {
// Handed out by reference, so recursive() and resetReelPosition() change the one counter directly.
// recursive() keeps it within 0 to 29.
int& sharedReelPosition() {
    static int position = 1;
    return position;
}
constexpr double kPictureWidth = 300;
constexpr double kReelWidth = 80;
}  // namespace

LotteryViewController::LotteryViewController(QObject* owner) : os::ViewController(owner) {}

// The flag falls before the timers are cancelled, so a callback that still runs finds it false and
// returns. The call below reaches this class's own viewWillDisappear(), even when a subclass
// overrides it.
LotteryViewController::~LotteryViewController() {
    *m_alive = false;
    viewWillDisappear(false);
}

int LotteryViewController::reelPosition() { return sharedReelPosition(); }
void LotteryViewController::resetReelPosition() { sharedReelPosition() = 1; }

void LotteryViewController::loadView() {
    // The interface file's layout: the picture in the middle, the reels on
    // its lower part, the winner's name under the result picture, the close
    // button at its top right.
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::black(0.5));
    root->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    // Centres the 300 wide picture: on a screen 375 wide, left is 37.5.
    const double left = (root->frame().width() - kPictureWidth) / 2;
    const double top = 140;
    m_image = new os::ImageView(os::Rect(left, top, kPictureWidth, kDrawingImageHeight));
    m_image->setImage(os::Image::named(QStringLiteral("inLottery")));
    m_image->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin | os::AutoresizingFlexibleRightMargin);
    root->addSubview(m_image);
    for (int i = 0; i < 3; ++i) {
        // Three 80 wide reels with gaps of 10 take 260, so starting 20 in leaves 20 free at the
        // right of the 300 wide picture as well. Each reel is 110 high and shows two rows of 55.
        auto* reel = new os::TableView(os::Rect(left + 20 + i * (kReelWidth + 10), top + 60, kReelWidth, 110));
        // recursive() finds the reels by these tags, not through m_reels, so both places must use
        // kReelTags.
        reel->setTag(kReelTags[i]);
        reel->setBackgroundColor(os::clearColor());
        reel->setShowsVerticalScrollIndicator(false);
        reel->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
        // Touches are off so that only the timer's steps move a reel.
        reel->setUserInteractionEnabled(false);
        reel->setDataSource(this);
        reel->setDelegate(this);
        m_reels[i] = reel;
        root->addSubview(reel);
    }
    m_name = new os::Label(os::Rect(left + 40, top + 160, kPictureWidth - 80, 30));
    m_name->setTextAlignment(os::TextAlignment::Center);
    m_name->setFont(os::boldSystemFont(18));
    m_name->setTextColor(os::rgb(178, 58, 0));
    root->addSubview(m_name);
    m_delete = new os::Button(os::ButtonType::Custom, os::Rect(left + kPictureWidth - 34, top + 4, 30, 30));
    m_delete->setImage(os::Image::named(QStringLiteral("close_button")));
    m_delete->addTarget([this](os::Control&) { deleteBtnClicked(); }, os::ControlEventTouchUpInside);
    root->addSubview(m_delete);
    setView(root);
}

void LotteryViewController::viewDidLoad() {
    for (os::TableView* reel : m_reels)
        reel->reloadData();
    // The middle reel starts at 29 * 55 = 1595 because it runs towards 0, against the outer two.
    m_reels[1]->setContentOffset({0, 29 * kRowHeight});
    m_reels[0]->setContentOffset({0, 0});
    m_reels[2]->setContentOffset({0, 0});
}

void LotteryViewController::viewDidAppear(bool) {
    std::weak_ptr<bool> alive = m_alive;
    // The first step comes about 0.18 s after the panel appears: 0.1 s for this one-shot timer,
    // then the first 0.08 s interval of the repeating one.
    m_startTimer = os::Timer::schedule(os::seconds(0.1), os::seconds(0.1), false, [this, alive] {
        if (alive.expired() || !*alive.lock())
            return;
        // A repeating timer left from an earlier appearance is cancelled first, or two would
        // advance the shared position together.
        if (m_timer)
            m_timer->cancel();
        m_timer = os::Timer::schedule(os::seconds(0.08), os::seconds(0.08), true, [this, alive] {
            if (!alive.expired() && *alive.lock())
                recursive();
        });
    });
}

void LotteryViewController::viewWillDisappear(bool) {
    // Both timers go: cancelling only the repeating one would let a pending start timer create it
    // again after the panel has left. Calling this twice is harmless, as the pointers are empty
    // the second time.
    for (std::shared_ptr<os::Timer>* timer : {&m_startTimer, &m_timer}) {
        if (*timer)
            (*timer)->cancel();
        timer->reset();
    }
}

bool LotteryViewController::isReelTimerRunning() const { return m_timer && m_timer->isArmed(); }

void LotteryViewController::recursive() {
    loadViewIfNeeded();
    int& c = sharedReelPosition();
    // The outer reels run down while the middle one runs up.
    for (int tag : {kReelTags[0], kReelTags[2]})
        if (auto* reel = qobject_cast<os::TableView*>(view()->viewWithTag(tag)))
            reel->setContentOffset({0, c * kRowHeight}, true);
    // The mirrored offset: at position 1 the outer reels go to 55 and this one to 28 * 55 = 1540;
    // at 29 the outer ones are at 1595 and this one at 0. The 50 rows are 2750 high, so even 1595
    // plus the visible 110 stays inside the content.
    if (auto* reel = qobject_cast<os::TableView*>(view()->viewWithTag(kReelTags[1])))
        reel->setContentOffset({0, (29 - c) * kRowHeight}, true);
    // After 29 the position wraps to 0, a cycle of 30 steps.
    c = c == 29 ? 0 : c + 1;
}

void LotteryViewController::refreshUIWithInfo(const std::optional<QJsonObject>& result) {
    // The picture, label and button are null until loadView() has run, and a result may come
    // before the panel is shown.
    loadViewIfNeeded();
    const bool drawn = result.has_value();
    m_delete->setHidden(!drawn);
    m_image->setImage(os::Image::named(drawn ? QStringLiteral("lottery") : QStringLiteral("inLottery")));
    for (os::TableView* reel : m_reels)
        reel->setHidden(drawn);
    m_name->setHidden(!drawn);
    // Only the first entry of "result" is read. A missing or empty array falls through Qt's
    // default values to an empty name.
    if (drawn)
        m_name->setText(result->value(QLatin1String("result")).toArray().at(0).toObject().value(
            QLatin1String("nickname")).toString());
    setImageHeight(drawn ? kResultImageHeight : kDrawingImageHeight);
}

// Answers 0 while the view is not loaded.
double LotteryViewController::imageHeightConstraint() const { return m_image ? m_image->frame().height() : 0; }

void LotteryViewController::setImageHeight(double height) {
    // Only the height changes, so the picture keeps its top edge at 140 and its lower edge moves
    // from 321 to 360 for a result.
    os::Rect frame = m_image->frame();
    frame.size.height = height;
    m_image->setFrame(frame);
}

void LotteryViewController::deleteBtnClicked() {
    // The view is held weakly because it may be deleted during the half second of fading; the
    // completion then has nothing to remove.
    QPointer<os::View> root(view());
    os::animate(0.5, [root] { root->setAlpha(0); }, [root](bool) {
        if (root)
            root->removeFromSuperview();
    });
}

os::TableViewCell* LotteryViewController::cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath&) {
    // A reused cell needs no refill, since every row shows the same card. The identifier must be
    // the one LotteryCell's constructor registers with its base class.
    if (os::TableViewCell* reused = tableView->dequeueReusableCellWithIdentifier(LotteryCell::reuseIdentifier()))
        return reused;
    return LotteryCell::loadFromInterfaceFile();
}
