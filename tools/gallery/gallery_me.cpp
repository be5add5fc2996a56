/*
 * Registers pictures of the feedback form and the about list, each pushed on a navigation stack so
 * that its bar is drawn too. Both builders make the page, hand the stack to gallery::ofController
 * and only then fill in sample content, since they reach for fields and cells of a page already on
 * show. The form's picker lives in a separate window, which is copied into the page as an image.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Me/TLFeedbackViewController.h"
#include "Controllers/Me/TLSAboutsViewController.h"
#include "os/ui/Animation.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/InputViewHost.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Window.h"

namespace {

// The empty controller below makes the screen a pushed one and not the root of its stack.
// Animations are off just for the push, which therefore completes at once; the caller receives the
// stack and has to pass on its ownership.
os::NavigationController* pushedOnAStack(os::ViewController* screen) {
    auto* navigation = new os::NavigationController(new os::ViewController);
    navigation->navigationBar()->setTranslucent(false);
    os::AnimationsEnabledScope still(false);
    navigation->pushViewController(screen, false);
    return navigation;
}

// The feedback form filled in, the kind field editing through its picker:
// the layer the picker shows in is drawn where it stands on the screen.
const bool feedbackRegistered = gallery::add(QStringLiteral("me/feedback-picker"), [] {
    auto* page = new TLFeedbackViewController;
    os::NavigationController* navigation = pushedOnAStack(page);
    gallery::Built built = gallery::ofController(navigation);
    page->feedbackInfo()->setText(QStringLiteral("离线缓存的课程在切换账号后无法播放，希望能保留已下载的视频。"));
    page->feedbackContact()->setText(QStringLiteral("13800000003"));
    page->feedbackType()->becomeFirstResponder();
    page->fbTypePicker()->selectRow(1, 0);
    // Selecting a row from code doesn't report it to the delegate, as a user's turn of the wheel
    // would, so the callback is made by hand to carry the choice into the field.
    page->pickerViewDidSelectRow(1, 0);
    // No window means no input view is showing, and the form is then returned without the picker.
    if (os::Window* layer = os::InputViewHost::window()) {
        layer->layoutIfNeeded();
        page->fbTypePicker()->layoutIfNeeded();
        // The image takes the window's own frame, so the picker appears where it stands on the
        // screen; the snapshot is taken at scale 2 and labelled as such, which keeps its size in
        // points.
        auto* shot = new os::ImageView(layer->frame());
        shot->setImage(os::Image(layer->snapshot(2), 2));
        navigation->view()->addSubview(shot);
    }
    return built;
});

const bool aboutRegistered = gallery::add(QStringLiteral("me/about-list"), [] {
    auto* list = new TLSAboutsViewController;
    gallery::Built built = gallery::ofController(pushedOnAStack(list));
    // Sample content: the gallery records no version of its own.
    if (os::TableViewCell* version = list->tableView()->cellForRowAtIndexPath(os::IndexPath::forRow(1, 0)))
        version->detailTextLabel()->setText(QStringLiteral("3.6.0 (512)"));
    return built;
});

}  // namespace
