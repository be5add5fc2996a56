/*
 * Registers a gallery entry that checks rounded corners, a border and partial opacity on nested
 * views.
 */
#include "tools/gallery/Gallery.h"

#include "os/ui/View.h"

namespace {

const bool roundedRegistered = gallery::add(QStringLiteral("view/rounded-bordered"), [] {
    auto* root = new os::View(os::Rect(0, 0, 200, 120));
    root->setBackgroundColor(os::rgb(246, 246, 246));
    auto* card = new os::View(os::Rect(20, 20, 160, 80));
    card->setBackgroundColor(os::white());
    card->setCornerRadius(8);
    card->setBorderWidth(1);
    card->setBorderColor(os::rgb(216, 216, 216));
    root->addSubview(card);
    // The position is relative to the card, so the dot sits at (50, 50) in the root. A radius of
    // half its side makes it a circle.
    auto* dot = new os::View(os::Rect(30, 30, 20, 20));
    dot->setBackgroundColor(os::rgb(255, 114, 0));
    dot->setCornerRadius(10);
    dot->setAlpha(0.6);
    card->addSubview(dot);
    return gallery::of(root);
});

}  // namespace
