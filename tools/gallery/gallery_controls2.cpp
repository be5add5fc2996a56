/*
 * Shows page controls, switches, sliders, progress bars and segmented controls, mostly as a
 * default look next to one in the accent colour. Each entry builds its canvas from fixed frames
 * and returns it through gallery::of. State is set in code before the canvas is returned, so
 * nothing here depends on user input. The caption helper makes the small labels that name the
 * switches and bars.
 */
#include "tools/gallery/Gallery.h"

#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/PageControl.h"
#include "os/ui/ProgressView.h"
#include "os/ui/SegmentedControl.h"
#include "os/ui/Slider.h"
#include "os/ui/Switch.h"

namespace {

using gallery::kAccent;
using gallery::kText;

os::Label* caption(const os::Rect& frame, const QString& text) {
    auto* l = new os::Label(frame);
    l->setFont(os::systemFont(13));
    l->setTextColor(kText);
    l->setText(text);
    return l;
}

const bool pageControls = gallery::add(QStringLiteral("controls2/page-control"), [] {
    auto* root = gallery::canvas(300, 130);
    auto* banner = new os::View(os::Rect(0, 0, 300, 80));
    banner->setBackgroundColor(os::rgb(113, 119, 125));
    root->addSubview(banner);
    // The frame ends at 43 + 37 = 80, the banner's lower edge. The default dot colours are kept,
    // and the grey banner gives them contrast.
    auto* onBanner = new os::PageControl(os::Rect(0, 43, 300, 37));
    onBanner->setNumberOfPages(5);
    onBanner->setCurrentPage(2);
    banner->addSubview(onBanner);
    auto* tinted = new os::PageControl(os::Rect(0, 88, 300, 37));
    tinted->setNumberOfPages(4);
    // Page indexes count from zero, so this marks the second of four dots.
    tinted->setCurrentPage(1);
    tinted->setPageIndicatorTintColor(os::rgb(216, 216, 216));
    tinted->setCurrentPageIndicatorTintColor(kAccent);
    root->addSubview(tinted);
    return gallery::of(root);
});

const bool switches = gallery::add(QStringLiteral("controls2/switches"), [] {
    auto* root = gallery::canvas(300, 100);
    const struct {
        const char* text;
        bool on;
        bool enabled;
        // A default-constructed QColor is invalid, which marks a row that keeps the switch's own
        // tint.
        QColor tint;
    } rows[] = {{"关闭 off", false, true, {}}, {"打开 on", true, true, {}}, {"accent, disabled", true, false, kAccent}};
    double x = 15;
    for (const auto& row : rows) {
        // Only the position is given; width and height are zero. The extra 20 points move the
        // switch in from the left of its 95-point column.
        auto* toggle = new os::Switch(os::Rect(x + 20, 15, 0, 0));
        toggle->setOn(row.on);
        toggle->setEnabled(row.enabled);
        if (row.tint.isValid())
            toggle->setOnTintColor(row.tint);
        root->addSubview(toggle);
        // The row texts are UTF-8 bytes with Chinese characters in them, so they must be decoded
        // as UTF-8 and not as Latin-1.
        auto* label = caption(os::Rect(x, 55, 95, 20), QString::fromUtf8(row.text));
        label->setTextAlignment(os::TextAlignment::Center);
        root->addSubview(label);
        // Columns start at 15, 110 and 205, and the last ends exactly at the canvas width of 300.
        // A fourth row would fall outside.
        x += 95;
    }
    return gallery::of(root);
});

const bool sliders = gallery::add(QStringLiteral("controls2/sliders-and-progress"), [] {
    auto* root = gallery::canvas(300, 170);
    root->addSubview(caption(os::Rect(15, 5, 270, 18), QStringLiteral("音量 slider")));
    auto* slider = new os::Slider(os::Rect(15, 25, 270, 31));
    // No range is set here, so the value is read against the slider's default one.
    slider->setValue(0.35);
    root->addSubview(slider);
    auto* accent = new os::Slider(os::Rect(15, 60, 270, 31));
    // The range comes before the value, so 90 is placed on a scale of 0 to 120, three quarters
    // along.
    accent->setMinimumValue(0);
    accent->setMaximumValue(120);
    accent->setValue(90);
    accent->setMinimumTrackTintColor(kAccent);
    root->addSubview(accent);
    root->addSubview(caption(os::Rect(15, 100, 270, 18), QStringLiteral("下载进度 progress")));
    auto* progress = new os::ProgressView(os::Rect(15, 125, 270, 2));
    progress->setProgress(0.6);
    root->addSubview(progress);
    // Twice the height of the bar above, with both the filled part and the track coloured.
    auto* orange = new os::ProgressView(os::Rect(15, 145, 270, 4));
    orange->setProgressTintColor(kAccent);
    orange->setTrackTintColor(os::rgb(246, 246, 246));
    orange->setProgress(0.25);
    root->addSubview(orange);
    return gallery::of(root);
});

const bool segments = gallery::add(QStringLiteral("controls2/segmented-control"), [] {
    auto* root = gallery::canvas(300, 130);
    auto* plain = new os::SegmentedControl({QStringLiteral("课程"), QStringLiteral("班级"), QStringLiteral("直播")},
                                           os::Rect(15, 15, 270, 29));
    plain->setSelectedSegmentIndex(1);
    root->addSubview(plain);
    auto* accent = new os::SegmentedControl({QStringLiteral("All"), QStringLiteral("Unread"),
                                             QStringLiteral("Disabled")},
                                            os::Rect(15, 55, 270, 29));
    accent->setTintColor(kAccent);
    accent->setSelectedSegmentIndex(0);
    // The second argument is the segment index: only the third segment, the one titled Disabled,
    // is switched off.
    accent->setEnabled(false, 2);
    root->addSubview(accent);
    // The vector type is written out so that the image constructor is chosen rather than the one
    // taking titles.
    auto* images = new os::SegmentedControl(
        std::vector<os::Image>{os::Image::named(QStringLiteral("Collect")), os::Image::named(QStringLiteral("info"))},
        os::Rect(15, 95, 120, 29));
    images->setSelectedSegmentIndex(0);
    root->addSubview(images);
    return gallery::of(root);
});

}  // namespace
