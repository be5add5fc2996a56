/*
 * Draws the parts of the lesson chooser and turns taps on them into callbacks. A row works out its
 * tick, status and position from its lesson and from the cache lists it was given. A heading turns
 * its arrow and lets its callback open or close the section. The bottom bar works in two steps: a
 * tap on its action runs the download block and keeps the lessons it returns, and
 * queueDownloadVideoData() later hands that list to the download queue.
 */
#include "Controllers/Explore/Lesson/VideoDownload/TLDownloadViews.h"

#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLTools.h"
#include "os/ui/Animation.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TapGestureRecognizer.h"

#include <QPointer>

#include <cmath>

namespace tl_chooser_style {
const QColor kAccent = os::rgb(255, 114, 0);
const QColor kSecondaryText = os::rgb(113, 119, 125);
const QColor kText = os::rgb(43, 51, 59);
const QColor kPageGrey = os::rgb(246, 246, 246);
constexpr double kTickSide = 20;
}  // namespace tl_chooser_style

using namespace tl_chooser_style;

// ---- TLDownloadButton

TLDownloadButton::TLDownloadButton(const os::Rect& frame) : os::Button(frame) {
    setTitleColor(kSecondaryText);
    if (titleLabel())
        titleLabel()->setFont(os::systemFont(13));
}

void TLDownloadButton::setButtonState(int state) {
    m_buttonState = state;
    if (state == 0)
        setTitle(QStringLiteral("正在缓存"));
    else if (state == 1)
        setTitle(QStringLiteral("缓存完成"));
}

// ---- TLDownloadTableViewCell

TLDownloadTableViewCell::TLDownloadTableViewCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    // The tick image shows the choice, so the row needs no selection highlight.
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    m_downloadImage = new os::ImageView;
    m_downloadImage->setTintColor(kAccent);
    contentView()->addSubview(m_downloadImage);
    m_titleLabel = new os::Label;
    m_titleLabel->setFont(os::systemFont(14));
    m_titleLabel->setTextColor(kText);
    contentView()->addSubview(m_titleLabel);
    m_button = new TLDownloadButton;
    // The button only displays a status and takes no touches of its own.
    m_button->setUserInteractionEnabled(false);
    contentView()->addSubview(m_button);
}

void TLDownloadTableViewCell::setCacheLists(QList<std::shared_ptr<TLBaseModel>> waiting,
                                            QList<std::shared_ptr<TLBaseModel>> finished) {
    m_waiting = std::move(waiting);
    m_finished = std::move(finished);
}

void TLDownloadTableViewCell::setLesson(std::shared_ptr<TLDownLessonsData> lesson) {
    m_lesson = std::move(lesson);
    m_titleLabel->setText(m_lesson ? m_lesson->title : QString());
    // A reused cell may still show the status of its last lesson, and state -1 leaves the title
    // alone, so the title is cleared by hand.
    m_button->setTitle(QString());
    m_button->setButtonState(-1);
    m_button->setLesson(m_lesson);
    m_imageViewLeft = kTickLeft;
    // Undoes the lock a waiting or cached lesson may have left on a reused cell.
    setUserInteractionEnabled(true);
    setupWithBool(m_lesson && m_lesson->shouldDownload);
    // A lesson in both lists is cached: the finished list wins.
    const bool waiting = setupButtonState(0, m_waiting);
    const bool finished = setupButtonState(1, m_finished);
    if (waiting || finished) {
        // At -30 a tick 20 wide ends at -10, left of the row's edge.
        m_imageViewLeft = kTickHiddenLeft;
        setUserInteractionEnabled(false);
    }
    setNeedsLayout();
}

void TLDownloadTableViewCell::setupWithBool(bool chosen) {
    m_downloadImage->setImage(chosen ? os::Image::named(QStringLiteral("Downloaded"))
                                           .withRenderingMode(os::Image::RenderingMode::AlwaysTemplate)
                                     : os::Image::named(QStringLiteral("UnSelected")));
}

bool TLDownloadTableViewCell::setupButtonState(int state, const QList<std::shared_ptr<TLBaseModel>>& dataArray) {
    if (!m_lesson)
        return false;
    // An empty list, or one with nothing after its head, gives no match. Entries of another type
    // fail the cast and are passed over.
    for (qsizetype i = 1; i < dataArray.size(); ++i) {
        const auto* record = dynamic_cast<const TLDownLessonsData*>(dataArray.at(i).get());
        if (record && record->Id == m_lesson->Id) {
            m_button->setButtonState(state);
            return true;
        }
    }
    return false;
}

void TLDownloadTableViewCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const os::Rect b = contentView()->bounds();
    m_downloadImage->setFrame({m_imageViewLeft, (b.height() - kTickSide) / 2, kTickSide, kTickSide});
    const double buttonWidth = 70;
    m_button->setFrame({b.width() - buttonWidth - 10, 0, buttonWidth, b.height()});
    // The title keeps a margin when the tick is out of sight.
    const double left = std::max(15.0, m_imageViewLeft + kTickSide + 10);
    // With the tick at 8 the title starts at 8 + 20 + 10 = 38; with the tick at -30 the sum is 0
    // and the margin of 15 holds. In a row 320 wide the first case leaves 320 - 70 - 20 - 38 =
    // 192, so the title ends at 230, 10 before the button at 240. The outer max keeps a very
    // narrow row from getting a negative width.
    m_titleLabel->setFrame({left, 0, std::max(0.0, b.width() - buttonWidth - 20 - left), b.height()});
}

// ---- TLLessonDownloadHeadView

TLLessonDownloadHeadView::TLLessonDownloadHeadView(const os::Rect& frame) : os::View(frame) {
    m_headView = new os::View(bounds());
    m_headView->setBackgroundColor(kPageGrey);
    addSubview(m_headView);
    m_titleLabel = new os::Label;
    m_titleLabel->setFont(os::systemFont(14));
    m_titleLabel->setTextColor(kSecondaryText);
    m_headView->addSubview(m_titleLabel);
    m_expandButton = new os::Button;
    m_expandButton->setImage(
        os::Image::named(QStringLiteral("Expandmore")).withRenderingMode(os::Image::RenderingMode::AlwaysTemplate));
    m_expandButton->setTintColor(kAccent);
    // The tap recognizer below covers the whole heading, so the arrow needs no action of its own.
    m_expandButton->setUserInteractionEnabled(false);
    m_headView->addSubview(m_expandButton);
    QPointer<TLLessonDownloadHeadView> self(this);
    addGestureRecognizer(new os::TapGestureRecognizer([self](os::GestureRecognizer&) {
        if (self)
            self->espandClick();
    }));
}

void TLLessonDownloadHeadView::setChapterData(std::shared_ptr<TLChapterData> chapter) {
    m_chapterData = std::move(chapter);
    m_titleLabel->setText(m_chapterData ? m_chapterData->title : QString());
}

void TLLessonDownloadHeadView::setIsExpand(bool expand) {
    m_isExpand = expand;
    // Sets the resting position at once, without animation: one half turn is M_PI radians.
    m_turns = expand ? 1 : 0;
    m_expandButton->setTransform(os::View::rotation(m_turns * M_PI));
}

void TLLessonDownloadHeadView::espandClick() {
    // The count grows instead of switching between 0 and 1, so the arrow keeps turning the same
    // way: an open heading goes from 1 to 2 half turns, which looks like 0 again, and a further
    // tap goes to 3.
    m_turns += 1;
    const double turns = m_turns;
    // The animation block may run after the heading is gone, so it holds the arrow weakly and the
    // angle by value.
    QPointer<os::Button> arrow(m_expandButton);
    os::animate(0.3, [arrow, turns] {
        if (arrow)
            arrow->setTransform(os::View::rotation(turns * M_PI));
    });
    if (m_expandButtonClick)
        m_expandButtonClick();
}

void TLLessonDownloadHeadView::layoutSubviews() {
    os::View::layoutSubviews();
    m_headView->setFrame(bounds());
    const os::Rect b = bounds();
    m_titleLabel->setFrame({15, 0, std::max(0.0, b.width() - 60), b.height()});
    m_expandButton->setFrame({b.width() - 40, (b.height() - 30) / 2, 30, 30});
}

// ---- TLDownloadBottomView

TLDownloadBottomView::TLDownloadBottomView(const os::Rect& frame) : os::View(frame) {
    setBackgroundColor(os::white());
    m_checkAllButton = new os::Button;
    m_checkAllButton->setTitle(QStringLiteral("全选"));
    m_checkAllButton->setTitle(QStringLiteral("取消全选"), os::ControlStateSelected);
    m_checkAllButton->setTitleColor(kText);
    m_checkAllButton->addTarget(
        [this](os::Control& sender) { checkAllButtonClick(static_cast<os::Button*>(&sender)); },
        os::ControlEventTouchUpInside);
    addSubview(m_checkAllButton);
    m_typeButton = new os::Button;
    m_typeButton->setBackgroundColor(kAccent);
    m_typeButton->setTitleColor(os::white());
    addSubview(m_typeButton);
}

void TLDownloadBottomView::setDownloadBottomViewType(unsigned type) {
    m_type = type;
    // Other types are only stored: the action button then gets neither title nor target here.
    if (type != kCacheMode)
        return;
    m_typeButton->setTitle(QStringLiteral("缓存"));
    // Clearing the targets first keeps a repeated call from adding a second one, which would run
    // the download twice for one tap.
    m_typeButton->removeAllTargets();
    m_typeButton->addTarget([this](os::Control& sender) { downloadButtonClick(static_cast<os::Button*>(&sender)); },
                            os::ControlEventTouchUpInside);
}

void TLDownloadBottomView::checkAllButtonClick(os::Button* button) {
    // Nothing to choose from before the list arrived.
    if (!m_checkAllBlock)
        return;
    button->setSelected(!button->selected());
    m_checkAllBlock(button->selected());
}

void TLDownloadBottomView::downloadButtonClick(os::Button*) {
    QPointer<TLDownloadBottomView> self(this);
    TLTools::cellularNetworkAlert([self](bool allowed, int) {
        // The answer may come after the bar is gone. A refusal, or a block not yet set, leaves the
        // list of the last run as it was.
        if (!self || !allowed || !self->m_downloadBlock)
            return;
        // The list is stored only once the block has returned; a queueDownloadVideoData() call
        // made inside the block would still see the previous list.
        self->m_downloadVideoData = self->m_downloadBlock();
    });
}

void TLDownloadBottomView::queueDownloadVideoData() {
    // The list is kept after the hand-over, so a second call without a new tap passes the same
    // lessons again.
    if (!m_downloadVideoData.isEmpty())
        TLDownloadTasks::shareTasks()->downloadVideoWithArray(m_downloadVideoData);
}

void TLDownloadBottomView::layoutSubviews() {
    os::View::layoutSubviews();
    const os::Rect b = bounds();
    m_checkAllButton->setFrame({0, 0, 100, b.height()});
    m_typeButton->setFrame({b.width() - 120, 0, 120, b.height()});
}
