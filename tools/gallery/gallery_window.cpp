/*
 * Registers a gallery entry that shows a whole window whose contents are placed by layout
 * constraints instead of frames. The window loads the screen's view, viewDidLoad builds the view
 * tree, and the helpers pin and fix create and activate the constraints. Views are added to their
 * parents before they are constrained to them, so both ends of a constraint share an ancestor. The
 * window lives inside an owner object that is handed over with the result, which keeps it alive
 * for rendering.
 */
#include "tools/gallery/Gallery.h"

#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/StatusBar.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

namespace {

using os::LayoutAttribute;
using os::LayoutConstraint;
using os::LayoutRelation;

// Makes a.aa equal to b.ba * multiplier + constant and activates it at once. The constant comes
// before the multiplier here, because most calls need only an offset, while LayoutConstraint::make
// takes them the other way round.
void pin(os::View* a, LayoutAttribute aa, os::View* b, LayoutAttribute ba, double constant = 0, double multiplier = 1) {
    LayoutConstraint::make(a, aa, LayoutRelation::Equal, b, ba, multiplier, constant)->setActive(true);
}

// Ties an attribute to a plain number with no second view, which suits widths and heights.
void fix(os::View* a, LayoutAttribute aa, double constant) {
    LayoutConstraint::make(a, aa, LayoutRelation::Equal, constant)->setActive(true);
}

// The label comes back without a frame or a parent. The caller has to add it to a view and
// constrain its position, while its size is left to the label itself.
os::Label* label(const QString& text, double size, const QColor& color) {
    auto* l = new os::Label;
    l->setText(text);
    l->setFont(os::systemFont(size));
    l->setTextColor(color);
    return l;
}

// A screen laid out by constraints only: a bar under the status bar, two
// cards side by side at half the width each, a centred caption.
class ConstraintScreen : public os::ViewController {
public:
    void viewDidLoad() override {
        os::View* root = view();
        root->setBackgroundColor(os::rgb(246, 246, 246));

        auto* statusBar = new os::View;
        statusBar->setBackgroundColor(os::rgb(255, 114, 0));
        auto* bar = new os::View;
        bar->setBackgroundColor(os::rgb(249, 249, 249));
        auto* separator = new os::View;
        separator->setBackgroundColor(os::rgb(216, 216, 216));
        // The separator joins the bar before the constraints between them are made. The bar itself
        // gets its place in the root further down.
        bar->addSubview(separator);
        pin(separator, LayoutAttribute::Leading, bar, LayoutAttribute::Leading);
        pin(separator, LayoutAttribute::Trailing, bar, LayoutAttribute::Trailing);
        pin(separator, LayoutAttribute::Bottom, bar, LayoutAttribute::Bottom);
        fix(separator, LayoutAttribute::Height, 0.5);
        auto* title = label(QStringLiteral("约束布局"), 17, os::rgb(43, 51, 59));
        root->addSubview(statusBar);
        root->addSubview(bar);
        bar->addSubview(title);
        pin(statusBar, LayoutAttribute::Top, root, LayoutAttribute::Top);
        pin(statusBar, LayoutAttribute::Leading, root, LayoutAttribute::Leading);
        pin(statusBar, LayoutAttribute::Trailing, root, LayoutAttribute::Trailing);
        fix(statusBar, LayoutAttribute::Height, os::StatusBar::kHeight);
        // The bar hangs from the status bar's lower edge, so a change to the status bar's height
        // moves the bar and the cards below it too.
        pin(bar, LayoutAttribute::Top, statusBar, LayoutAttribute::Bottom);
        pin(bar, LayoutAttribute::Leading, root, LayoutAttribute::Leading);
        pin(bar, LayoutAttribute::Trailing, root, LayoutAttribute::Trailing);
        fix(bar, LayoutAttribute::Height, 44);
        pin(title, LayoutAttribute::CenterX, bar, LayoutAttribute::CenterX);
        pin(title, LayoutAttribute::CenterY, bar, LayoutAttribute::CenterY);

        // Remembers the card to the left. The first card has none and is pinned to the root's edge
        // instead.
        os::View* previous = nullptr;
        const QColor colours[] = {os::rgb(255, 114, 0), os::rgb(253, 72, 82)};
        for (int i = 0; i < 2; ++i) {
            auto* card = new os::View;
            card->setBackgroundColor(os::white());
            card->setCornerRadius(6);
            card->setBorderWidth(1);
            card->setBorderColor(os::rgb(216, 216, 216));
            root->addSubview(card);
            pin(card, LayoutAttribute::Top, bar, LayoutAttribute::Bottom, 15);
            // Half the root's width less 22.5, because the three gaps of 15 add up to 45 and each
            // card gives up half of that. At a width of 375 each card is 165 wide, and 15 + 165 +
            // 15 + 165 + 15 is 375 again.
            pin(card, LayoutAttribute::Width, root, LayoutAttribute::Width, -22.5, 0.5);
            fix(card, LayoutAttribute::Height, 120);
            if (previous)
                pin(card, LayoutAttribute::Leading, previous, LayoutAttribute::Trailing, 15);
            else
                pin(card, LayoutAttribute::Leading, root, LayoutAttribute::Leading, 15);
            auto* swatch = new os::View;
            swatch->setBackgroundColor(colours[i]);
            swatch->setCornerRadius(20);
            card->addSubview(swatch);
            fix(swatch, LayoutAttribute::Width, 40);
            fix(swatch, LayoutAttribute::Height, 40);
            pin(swatch, LayoutAttribute::CenterX, card, LayoutAttribute::CenterX);
            pin(swatch, LayoutAttribute::Top, card, LayoutAttribute::Top, 20);
            auto* name = label(i == 0 ? QStringLiteral("左") : QStringLiteral("右"), 14, os::rgb(113, 119, 125));
            card->addSubview(name);
            pin(name, LayoutAttribute::CenterX, card, LayoutAttribute::CenterX);
            // The name starts 72 below the card's top: 20 above the swatch, 40 for the swatch and
            // 12 between them. That leaves 48 of the card's 120 for the text.
            pin(name, LayoutAttribute::Top, swatch, LayoutAttribute::Bottom, 12);
            previous = card;
        }
        auto* caption = label(QStringLiteral("居中的说明文字"), 13, os::rgb(113, 119, 125));
        root->addSubview(caption);
        pin(caption, LayoutAttribute::CenterX, root, LayoutAttribute::CenterX);
        // The offset is negative because y grows downwards, so the caption ends 30 above the
        // root's lower edge.
        pin(caption, LayoutAttribute::Bottom, root, LayoutAttribute::Bottom, -30);
    }
};

// A window whose root is the constraint screen.
struct WindowOwner : QObject {
    // Held by value, so the window is destroyed with its owner and must not be deleted through the
    // view pointer.
    os::Window window;
};

const bool constraintRootRegistered = gallery::add(QStringLiteral("window/constraint-root"), [] {
    auto owner = std::make_unique<WindowOwner>();
    owner->window.setRootViewController(new ConstraintScreen);
    owner->window.makeKeyAndVisible();
    gallery::Built built;
    // The address is taken before the owner is moved, since the local pointer is null afterwards.
    // Moving a unique_ptr leaves the object where it is, so the view pointer stays valid for as
    // long as the result holds the owner.
    built.view = &owner->window;
    built.owner = std::move(owner);
    return built;
});

}  // namespace
