/*
 * Shows the download button in four looks and two empty states of download lists. The buttons
 * share one set-up and differ in the look applied at the end. The empty states are attached to
 * bare tables with no data source, which are laid out before being returned.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Common/UITableView+EmptyBackground.h"
#include "Controllers/Explore/Lesson/VideoDownload/TLLessonDownloadController.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/Button.h"
#include "os/ui/DownloadButton.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"

namespace {

// The download button's four looks side by side, styled as the status list styles them.
const bool downloadButtonLooks = [] {
    gallery::add(QStringLiteral("download/button-looks"), [] {
        os::View* canvas = gallery::canvas(300, 60);
        const QColor grey(113, 119, 125);
        int index = 0;
        for (auto look : {os::DownloadButton::Look::Start, os::DownloadButton::Look::Pending,
                          os::DownloadButton::Look::Downloading, os::DownloadButton::Look::Downloaded}) {
            // The step of 72 leaves 12 points between buttons: they start at 10, 82, 154 and 226,
            // and the last ends at 286 of 300.
            auto* button = new os::DownloadButton(os::Rect(10 + 72 * index++, 10, 60, 40));
            button->startButton()->setImage(os::Image::named(QStringLiteral("DownloadStart")));
            // Ring, spinner and finished button are set up on each button whatever its look, so
            // the look alone decides the difference.
            button->progressRing()->setTintColor(gallery::kAccent);
            button->progressRing()->setProgress(0.6);
            button->setSpinnerRadius(10);
            button->setSpinnerColor(gallery::kAccent);
            button->downloadedButton()->setTitle(QStringLiteral("12.5M"));
            button->downloadedButton()->setTitleColor(grey);
            if (button->downloadedButton()->titleLabel())
                button->downloadedButton()->titleLabel()->setFont(os::systemFont(12));
            button->setLook(look);
            // Setting the look is followed by an explicit start of the spinner for the pending
            // button.
            if (look == os::DownloadButton::Look::Pending)
                button->spinner()->startAnimating();
            canvas->addSubview(button);
        }
        return gallery::of(canvas);
    });
    return true;
}();

// The empty states of the lesson chooser and of the downloads tab.
const bool downloadEmptyStates = [] {
    gallery::add(QStringLiteral("download/empty-chooser"), [] {
        auto* table = new os::TableView(os::Rect(0, 0, 375, 500));
        // The view comes from a static function, so no download controller has to be created.
        TLLessonDownloadController::makeEmptyStateView()->attachTo(table);
        table->layoutIfNeeded();
        return gallery::of(table);
    });
    gallery::add(QStringLiteral("download/empty-tab"), [] {
        auto* table = new os::TableView(os::Rect(0, 0, 375, 500));
        tl_empty_background::attachNoRecordBackground(table);
        table->layoutIfNeeded();
        return gallery::of(table);
    });
    return true;
}();

}  // namespace
