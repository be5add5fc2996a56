#include "Controllers/Intro/TLLaunchScreen.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/View.h"

namespace {

os::Label* makeLabel(const os::Rect& frame, const QString& text, const QFont& font, const QColor& color, int tag)
{
    auto* label = new os::Label(frame);
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(os::TextAlignment::Center);
    label->setTag(tag);
    return label;
}

}  // namespace

os::View* TLLoadLaunchScreenView()
{
    const os::Rect screen = os::Screen::main().bounds();
    const double width = screen.size.width;
    const double height = screen.size.height;

    auto* view = new os::View(screen);
    view->setBackgroundColor(os::white());
    view->setTag(TLLaunchScreenViewTag);
    view->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);

    // The logo sits a little above the middle, the way the page has always looked.
    const double iconSide = 72;
    // 0.38 of the height is the logo's centre; half its side is taken off to get the top. On a 320
    // x 568 screen the centre is at 215.84, the top at 179.84 and the left edge at 124.
    const double iconTop = height * 0.38 - iconSide / 2;
    auto* icon = new os::ImageView(os::Image::named(QStringLiteral("LaunchIcon")));
    icon->setFrame({{(width - iconSide) / 2, iconTop}, {iconSide, iconSide}});
    icon->setContentMode(os::ContentMode::ScaleAspectFit);
    icon->setTag(TLLaunchScreenIconTag);
    // With four flexible margins and a fixed size, the logo stays 72 points square when the view
    // is resized.
    icon->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin | os::AutoresizingFlexibleRightMargin |
                              os::AutoresizingFlexibleTopMargin | os::AutoresizingFlexibleBottomMargin);
    view->addSubview(icon);

    const unsigned centred = os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleTopMargin |
                             os::AutoresizingFlexibleBottomMargin;
    auto* name = makeLabel({{0, iconTop + iconSide + 18}, {width, 30}},
                           QString::fromUtf8(TLLaunchScreenText::schoolName), os::systemFont(22, os::FontWeight::Medium),
                           os::rgb(51, 51, 51), TLLaunchScreenNameTag);
    name->setAutoresizingMask(centred);
    view->addSubview(name);

    // On a 568-point screen the name spans 269.84 to 299.84 and the slogan starts at 303.84, a gap
    // of 4 points.
    auto* slogen = makeLabel({{0, iconTop + iconSide + 52}, {width, 20}}, QString::fromUtf8(TLLaunchScreenText::slogen),
                             os::systemFont(14), os::rgb(67, 188, 96), TLLaunchScreenSlogenTag);
    slogen->setAutoresizingMask(centred);
    view->addSubview(slogen);

    auto* copyright = makeLabel({{0, height - 40}, {width, 16}}, QString::fromUtf8(TLLaunchScreenText::copyright),
                                os::systemFont(11), os::rgb(170, 170, 170), TLLaunchScreenCopyrightTag);
    // The bottom margin is not flexible, so the line keeps its 24 points (40 minus its height of
    // 16) from the bottom edge.
    copyright->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleTopMargin);
    view->addSubview(copyright);
    return view;
}
