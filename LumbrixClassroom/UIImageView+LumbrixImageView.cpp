/*
 * Makes fixed-size image views from named images, each placed at coordinates the caller's
 * container must suit.
 */
#include "LumbrixClassroom/UIImageView+LumbrixImageView.h"

#include "os/ui/ImageView.h"

namespace UIImageViewLumbrixImageView {

namespace {
os::ImageView* picture(const os::Rect& frame, const char* name) {
    auto* view = new os::ImageView(frame);
    // The name is read as UTF-8 before the image lookup.
    view->setImage(os::Image::named(QString::fromUtf8(name)));
    return view;
}
}  // namespace

os::ImageView* initFlowerBubble() { return picture(os::Rect(37, 3, 12, 12), "rcircle"); }

os::ImageView* initReturnImageView() { return picture(os::Rect(0, 0, 20, 20), "goback"); }

}  // namespace UIImageViewLumbrixImageView
