/*
 * Shows one lesson of a course and turns taps on its download button into pause or start requests.
 * Setting a lesson takes the status from its running download manager, or from the lesson itself
 * when there is none, and hooks the row up to that manager's reports. Both the first status and
 * later reports go through one method that resets the button and then applies the new look.
 * Reports and folder sums arrive later, so they carry the generation they belong to and are
 * dropped once the row shows another lesson.
 */
#include "Controllers/Download/TLDownloadLessonCell.h"

#include "Controllers/Download/TLDownloadSizes.h"
#include "Controllers/Download/TLDownloadStyle.h"
#include "Helpers/DownloadManager/TLDownloadManager.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLTools.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/DownloadButton.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/Label.h"

#include <QPointer>

namespace {
constexpr double kSelectSide = 20;
constexpr double kButtonWidth = 60;
}  // namespace

TLDownloadLessonCell::TLDownloadLessonCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    m_selectButton = new os::Button;
    m_selectButton->setTintColor(tl_download_style::accent());
    // Picking is done by selecting the row, so this button only displays the state.
    m_selectButton->setUserInteractionEnabled(false);
    contentView()->addSubview(m_selectButton);
    m_titleLabel = new os::Label;
    m_titleLabel->setFont(os::systemFont(14));
    m_titleLabel->setTextColor(tl_download_style::text());
    contentView()->addSubview(m_titleLabel);
    m_errorLabel = new os::Label;
    m_errorLabel->setFont(os::systemFont(11));
    m_errorLabel->setTextColor(os::rgb(230, 60, 60));
    m_errorLabel->setHidden(true);
    contentView()->addSubview(m_errorLabel);

    m_downloadButton = new os::DownloadButton(os::Rect(0, 0, kButtonWidth, 40));
    m_downloadButton->startButton()->setTitleColor(tl_download_style::secondaryText());
    os::DownloadProgressRing* ring = m_downloadButton->progressRing();
    ring->setRadius(10);
    ring->setTintColor(tl_download_style::accent());
    ring->setLineWidth(2);
    ring->setStopSize(7);
    m_downloadButton->downloadedButton()->setTitleColor(tl_download_style::secondaryText());
    if (m_downloadButton->downloadedButton()->titleLabel())
        m_downloadButton->downloadedButton()->titleLabel()->setFont(os::systemFont(12));
    m_downloadButton->setSpinnerRadius(10);
    m_downloadButton->setSpinnerColor(tl_download_style::accent());
    // The look travels as an int because the header only forward declares os::DownloadButton, and
    // a nested enum cannot be named through an incomplete class.
    m_downloadButton->setTapHandler([this](os::DownloadButton::Look look) { downloadButtonTapped(int(look)); });
    contentView()->addSubview(m_downloadButton);
    // Gives the pick button its first image, as nothing above sets one.
    setIsSelected(false);
}

void TLDownloadLessonCell::setDownloadLeeson(std::shared_ptr<TLDownLessonsData> lesson) {
    // Must come before the button is configured: a finished lesson starts a folder sum there, and
    // that sum has to carry the new number.
    ++m_generation;
    m_lesson = std::move(lesson);
    // Nothing of the lesson shown before: progress starts over until a report comes.
    m_progress = 0;
    m_titleLabel->setText(m_lesson ? m_lesson->title : QString());
    // An empty row gets the waiting look with an empty ring; taps on it do nothing, as the tap
    // handler returns when there is no lesson.
    if (!m_lesson) {
        configButtonStateWith(TLDownloadTasks::Waiting);
        return;
    }
    // A manager found under the lesson's id holds the live status, so it wins over the status
    // stored in the lesson.
    const std::shared_ptr<TLDownloadManager> manager = TLDownloadTasks::shareTasks()->taskDictionary().value(m_lesson->Id);
    configButtonStateWith(manager ? manager->status() : m_lesson->downloadStatus);
    if (!manager)
        return;
    QPointer<TLDownloadLessonCell> self(this);
    // The assignment replaces the handler set before, so a manager reports to the row that was
    // last given its lesson.
    manager->changeStatus = [self](quint64 status, const std::shared_ptr<TLDownLessonsData>& reported) {
        // An earlier manager still holds this handler after the row has moved on to another
        // lesson, hence the comparison of ids.
        if (!self || !reported || !self->m_lesson || reported->Id != self->m_lesson->Id)
            return;
        // Copied before the hop to the main thread, so that the ring shows the value that belongs
        // to this status even if the lesson object changes meanwhile.
        const double progress = reported->progress;
        const quint64 generation = self->m_generation;
        os::dispatchMain([self, status, progress, generation] {
            if (!self || self->m_generation != generation)
                return;
            // Set first, because the call below reads m_progress to draw the ring.
            self->m_progress = progress;
            self->configButtonStateWith(status);
        });
    };
}

void TLDownloadLessonCell::configButtonStateWith(quint64 status) {
    using Look = os::DownloadButton::Look;
    // Undoes whatever an earlier status left behind, such as an image, a size, a spinner or an
    // error, so each case below sets only what it needs.
    m_downloadButton->startButton()->setImage(os::Image());
    m_downloadButton->startButton()->setTitleColor(tl_download_style::secondaryText());
    m_downloadButton->downloadedButton()->setTitle(QString());
    m_downloadButton->spinner()->stopAnimating();
    m_downloadButton->setUserInteractionEnabled(true);
    m_errorLabel->setHidden(true);
    switch (status) {
    case TLDownloadTasks::Waiting:
    case TLDownloadTasks::Downloading:
        m_downloadButton->setLook(Look::Downloading);
        m_downloadButton->progressRing()->setProgress(m_progress);
        break;
    case TLDownloadTasks::Finished:
        m_downloadButton->setLook(Look::Downloaded);
        m_downloadButton->setUserInteractionEnabled(false);
        // The title stays blank until the sum is ready.
        getFileSize();
        break;
    // Uses the start look, so a tap on a failed lesson tries the download again.
    case TLDownloadTasks::Failed: {
        m_downloadButton->setLook(Look::Start);
        m_downloadButton->startButton()->setImage(os::Image::named(QStringLiteral("DownloadStart")));
        // The cause the download kept, such as a full disk.
        const auto manager =
            m_lesson ? TLDownloadTasks::shareTasks()->taskDictionary().value(m_lesson->Id) : nullptr;
        const QString cause = manager && manager->error() ? manager->error()->localizedDescription() : QString();
        m_errorLabel->setText(cause.isEmpty() ? QStringLiteral("缓存失败") : QStringLiteral("缓存失败：") + cause);
        m_errorLabel->setHidden(false);
        break;
    }
    case TLDownloadTasks::Paused:
        m_downloadButton->setLook(Look::Start);
        m_downloadButton->startButton()->setImage(os::Image::named(QStringLiteral("DownloadStart")));
        break;
    case TLDownloadTasks::Starting:
        m_downloadButton->setLook(Look::Pending);
        m_downloadButton->spinner()->startAnimating();
        break;
    // An unknown code keeps the previous look, with only the resets above applied.
    default: break;
    }
    // Showing or hiding the error label changes the title's frame as well.
    setNeedsLayout();
}

void TLDownloadLessonCell::getFileSize() {
    // The folder path is built from both ids; if either is missing, the title is \"0.0M\" at once
    // and nothing is summed.
    if (!m_lesson || m_lesson->Id.isEmpty() || m_lesson->courseId.isEmpty()) {
        m_downloadButton->downloadedButton()->setTitle(tl_download_sizes::megabytes(0) + QStringLiteral("M"));
        return;
    }
    const QString folder = TLTools::getDownloadPathWithLessonId(m_lesson->Id, m_lesson->courseId, false);
    QPointer<TLDownloadLessonCell> self(this);
    const quint64 generation = m_generation;
    tl_download_sizes::sumFoldersLater({folder}, this, [self, generation](qint64 bytes) {
        if (!self || self->m_generation != generation)
            return;
        self->m_downloadButton->downloadedButton()->setTitle(tl_download_sizes::megabytes(bytes) +
                                                             QStringLiteral("M"));
    });
}

void TLDownloadLessonCell::setIsEditting(bool editing) {
    m_isEditting = editing;
    const double left = editing ? kSelectLeftEditing : kSelectLeftHidden;
    // Rows are configured again on each reload, so an unchanged position must not start another
    // animation.
    if (left == m_selectLeft)
        return;
    m_selectLeft = left;
    QPointer<TLDownloadLessonCell> self(this);
    // Calls the layout directly so that the new frames are set inside the animation block.
    os::animate(0.3, [self] {
        if (self)
            self->layoutSubviews();
    });
}

void TLDownloadLessonCell::setIsSelected(bool selected) {
    m_isSelected = selected;
    // The template mode lets the selected image take the button's tint colour.
    m_selectButton->setImage(selected ? os::Image::named(QStringLiteral("DownloadSelect"))
                                            .withRenderingMode(os::Image::RenderingMode::AlwaysTemplate)
                                      : os::Image::named(QStringLiteral("DownloadUnSelect")));
}

void TLDownloadLessonCell::downloadButtonTapped(int look) {
    if (!m_lesson)
        return;
    switch (os::DownloadButton::Look(look)) {
    case os::DownloadButton::Look::Downloading:
        TLDownloadTasks::shareTasks()->pauseDownloadWithLesson(m_lesson);
        break;
    case os::DownloadButton::Look::Start: {
        // Keeps the tapped lesson, since the row may show another one by the time the network
        // question is answered.
        std::shared_ptr<TLDownLessonsData> lesson = m_lesson;
        TLTools::cellularNetworkAlert([lesson](bool allowed, int) {
            if (allowed)
                TLDownloadTasks::shareTasks()->startDownloadVideo(lesson);
        });
        break;
    }
    default: break;
    }
}

void TLDownloadLessonCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const os::Rect b = contentView()->bounds();
    m_selectButton->setFrame({m_selectLeft, (b.height() - kSelectSide) / 2, kSelectSide, kSelectSide});
    // The text starts at 15 + 20 + 10 = 45 while editing and at -20 + 20 + 10 = 10 otherwise, when
    // the pick button ends exactly at the left edge.
    const double left = m_selectLeft + kSelectSide + 10;
    const double width = std::max(0.0, b.width() - kButtonWidth - 15 - left);
    if (m_errorLabel->hidden()) {
        m_titleLabel->setFrame({left, 0, width, b.height()});
    } else {
        // In a row 55 high the title takes 6 to 27.5 and the error 27.5 to 49.
        m_titleLabel->setFrame({left, 6, width, b.height() / 2 - 6});
        m_errorLabel->setFrame({left, b.height() / 2, width, b.height() / 2 - 6});
    }
    m_downloadButton->setFrame({b.width() - kButtonWidth - 10, (b.height() - 40) / 2, kButtonWidth, 40});
}

os::Size TLDownloadLessonCell::sizeThatFits(os::Size size) const { return {size.width, 55}; }
