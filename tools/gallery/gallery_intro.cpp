/*
 * Registers five entries for what a user meets at start-up: the launch view and page, the use
 * guide, an advertisement and a set of introduction pages. Plain views and controllers are handed
 * over through different gallery calls, and each lambda builds its own objects, so the entries
 * share no state.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Intro/TLAdvertisement.h"
#include "Controllers/Intro/TLLaunchScreen.h"
#include "Controllers/Intro/TLLaunchScreenController.h"
#include "Controllers/Intro/TLUseGuideViewController.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/IntroductionView.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"

namespace {

const bool launchViewRegistered =
    gallery::add(QStringLiteral("intro/launch-view"), [] { return gallery::of(TLLoadLaunchScreenView()); });

// The animated launch page once its springs have run (animations are off here).
const bool launchPageRegistered = gallery::add(QStringLiteral("intro/launch-page"), [] {
    return gallery::ofController(new TLLaunchScreenController);
});

// The guide is made the root of a navigation controller, so it is shown inside one rather than by
// itself.
const bool guideRegistered = gallery::add(QStringLiteral("intro/use-guide"), [] {
    return gallery::ofController(new os::NavigationController(new TLUseGuideViewController));
});

// The advertisement while its image loads: the launch view shows.
const bool advertisementRegistered = gallery::add(QStringLiteral("intro/advertisement-loading"), [] {
    return gallery::of(new TLAdvertisement(os::Screen::main().bounds(), QStringLiteral("http://127.0.0.1:9/ad.png")));
});

const bool introPagesRegistered = gallery::add(QStringLiteral("intro/introduction-pages"), [] {
    // The introduction view and its pages all take these bounds, so each page fills the view.
    const os::Rect bounds = os::Screen::main().bounds();
    auto* intro = new os::IntroductionView(bounds);
    QList<os::IntroductionPage*> pages;
    const QColor colors[] = {os::rgb(67, 188, 96), os::rgb(255, 170, 60), os::rgb(80, 140, 230)};
    // Counts from 1 alongside the colours, so the labels read 1, 2 and 3.
    int number = 1;
    for (const QColor& color : colors) {
        auto* content = new os::Label;
        content->setBackgroundColor(color);
        content->setText(QStringLiteral("第 %1 页").arg(number++));
        content->setTextColor(os::white());
        content->setFont(os::systemFont(28, os::FontWeight::Medium));
        content->setTextAlignment(os::TextAlignment::Center);
        pages.append(new os::IntroductionPage(bounds, content));
    }
    // The pages are collected first and handed over in one call, in the order of the colours.
    intro->buildIntroductionWithPages(pages);
    return gallery::of(intro);
});

}  // namespace
