/*
 * Registers entries for star ratings, panels over a page, and a field edited through a picker. The
 * two panel entries share panelsPage as the background and present into it with animations off, so
 * the panel is already at rest when the root is returned. The picker shows in a window of its own,
 * so that entry copies a snapshot of the window into the page.
 */
#include "tools/gallery/Gallery.h"

#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/InputAccessoryBar.h"
#include "os/ui/InputViewHost.h"
#include "os/ui/Label.h"
#include "os/ui/PanelPresenter.h"
#include "os/ui/PickerView.h"
#include "os/ui/StarRatingView.h"
#include "os/ui/TextField.h"

namespace {

using gallery::kAccent;
using gallery::kText;

os::Label* label(const os::Rect& frame, const QString& text, double size = 15) {
    auto* l = new os::Label(frame);
    l->setFont(os::systemFont(size));
    l->setTextColor(kText);
    l->setText(text);
    return l;
}

const bool ratings = gallery::add(QStringLiteral("panels/star-ratings"), [] {
    auto* root = gallery::canvas(300, 130);
    const double values[] = {0, 2.5, 5};
    for (int i = 0; i < 3; ++i) {
        // Rows start at y = 15, 53 and 91; the last ends at 113, inside the 130 high canvas.
        const double y = 15 + i * 38;
        root->addSubview(label(os::Rect(15, y, 80, 22), QStringLiteral("评分 %1").arg(values[i])));
        auto* stars = new os::StarRatingView(os::Rect(100, y, 130, 22));
        // The three values cover an empty rating, one that ends in half a star, and 5.
        stars->setRating(values[i]);
        root->addSubview(stars);
    }
    return gallery::of(root);
});

// A screen-sized page with some content, for a panel to cover.
os::View* panelsPage() {
    auto* root = gallery::canvas(375, 667);
    root->addSubview(label(os::Rect(15, 30, 345, 24), QStringLiteral("初中数学 · 函数专题"), 18));
    for (int i = 0; i < 6; ++i) {
        // Each rule lies 10 below its 20 high text. The last is at y = 410, so the part of the
        // page a 210 high sheet covers at the bottom, from 457 down, holds no rows.
        root->addSubview(
            label(os::Rect(15, 80 + i * 60, 345, 20), QStringLiteral("第%1讲  一次函数的图像与性质").arg(i + 1)));
        auto* line = new os::View(os::Rect(15, 110 + i * 60, 345, 0.5));
        line->setBackgroundColor(os::rgb(221, 221, 221));
        root->addSubview(line);
    }
    return root;
}

os::Button* pill(const os::Rect& frame, const QString& title) {
    auto* button = new os::Button(frame);
    button->setTitle(title);
    button->setBackgroundColor(kAccent);
    // Half the height turns the ends into semicircles: 19 for a button 38 high. The frame should
    // be at least as wide as it is high.
    button->setCornerRadius(frame.height() / 2);
    return button;
}

const bool slideUp = gallery::add(QStringLiteral("panels/slide-up"), [] {
    os::View* root = panelsPage();
    // Only the height matters here, and the width is left at 0. The children are laid out for a
    // width of 375, that of the page.
    auto* sheet = new os::View(os::Rect(0, 0, 0, 210));
    sheet->setBackgroundColor(os::white());
    sheet->addSubview(label(os::Rect(15, 15, 345, 22), QStringLiteral("分享到")));
    const QStringList targets{QStringLiteral("微信"), QStringLiteral("朋友圈"), QStringLiteral("QQ"),
                              QStringLiteral("微博")};
    for (int i = 0; i < targets.size(); ++i) {
        // Icon and name share a centre line: 27 + 28 and 15 + 40 both give 55, plus 88 for each
        // column. Change the two offsets together. The last name ends at 359, within the 375.
        auto* icon = new os::View(os::Rect(27 + i * 88, 55, 56, 56));
        icon->setBackgroundColor(os::rgb(240, 242, 245));
        icon->setCornerRadius(28);
        sheet->addSubview(icon);
        auto* name = label(os::Rect(15 + i * 88, 118, 80, 18), targets[i], 13);
        name->setTextAlignment(os::TextAlignment::Center);
        sheet->addSubview(name);
    }
    // Starts at 160 and is 50 high, so it closes the sheet's height of 210 exactly.
    auto* cancel = new os::Button(os::Rect(0, 160, 375, 50));
    cancel->setTitle(QStringLiteral("取消"));
    cancel->setTitleColor(kText);
    cancel->setBorderWidth(0.5);
    cancel->setBorderColor(os::rgb(221, 221, 221));
    sheet->addSubview(cancel);
    auto* presenter = new os::PanelPresenter(root);
    os::PanelOptions options{os::PanelStyle::SlideUp, os::PanelBackdrop::Dimmed};
    // The host is the root that is returned to the gallery, so the panel and its backdrop become
    // part of the drawn page.
    options.host = root;
    // Drawn where it rests, not on its way in.
    os::AnimationsEnabledScope still(false);
    presenter->present(sheet, options);
    return gallery::of(root);
});

const bool centred = gallery::add(QStringLiteral("panels/centred"), [] {
    os::View* root = panelsPage();
    auto* box = new os::View(os::Rect(0, 0, 280, 190));
    box->setBackgroundColor(os::white());
    box->setCornerRadius(8);
    auto* title = label(os::Rect(20, 20, 240, 24), QStringLiteral("领取优惠券"), 17);
    title->setTextAlignment(os::TextAlignment::Center);
    box->addSubview(title);
    auto* detail =
        label(os::Rect(20, 55, 240, 60), QStringLiteral("满 199 元减 30 元，限本课程使用，有效期 7 天。"), 14);
    detail->setNumberOfLines(0);
    box->addSubview(detail);
    // With 60 on either side the 160 wide button is centred in the 280 wide box.
    box->addSubview(pill(os::Rect(60, 130, 160, 38), QStringLiteral("立即领取")));
    auto* presenter = new os::PanelPresenter(root);
    os::PanelOptions options{os::PanelStyle::Centre, os::PanelBackdrop::Dimmed};
    options.host = root;
    // Has to exist before present() is called; declared after it, the scope would come too late to
    // hold back the entrance.
    os::AnimationsEnabledScope still(false);
    presenter->present(box, options);
    return gallery::of(root);
});

// The screen with a field editing through a picker: the layer the picker
// and its bar show in is drawn where it stands on the screen.
const bool pickerKeyboard = gallery::add(QStringLiteral("panels/picker-keyboard"), [] {
    auto* root = gallery::canvas(375, 667);
    root->addSubview(label(os::Rect(15, 30, 80, 36), QStringLiteral("年级")));
    auto* field = new os::TextField(os::Rect(95, 30, 265, 36));
    field->setBorderStyle(os::TextBorderStyle::RoundedRect);
    field->setPlaceholder(QStringLiteral("请选择年级"));
    field->setText(QStringLiteral("三年级 下册"));
    root->addSubview(field);

    auto* picker = new os::PickerView;
    picker->setColumns({{QStringLiteral("一年级"), QStringLiteral("二年级"), QStringLiteral("三年级"),
                         QStringLiteral("四年级"), QStringLiteral("五年级"), QStringLiteral("六年级")},
                        {QStringLiteral("上册"), QStringLiteral("下册")}});
    // The arguments are row, then column, both from 0. Row 2 of the first column and row 1 of the
    // second spell the text given to the field above, which is set by hand and must be kept in
    // step. The columns have to be filled first.
    picker->selectRow(2, 0);
    picker->selectRow(1, 1);
    auto* bar = new os::InputAccessoryBar;
    bar->setTitle(QStringLiteral("选择年级"));
    // The picker and bar are attached before the field becomes first responder, so that they are
    // what comes up when editing begins.
    field->setInputView(picker);
    field->setInputAccessoryView(bar);
    field->becomeFirstResponder();
    // If there is no input window, the page is returned with the field alone. Otherwise the window
    // and picker are laid out first, as the snapshot records them as they stand.
    if (os::Window* layer = os::InputViewHost::window()) {
        layer->layoutIfNeeded();
        picker->layoutIfNeeded();
        auto* shot = new os::ImageView(layer->frame());
        // The snapshot is taken at scale 2 and the image is told so, which keeps it at the
        // window's size in points.
        shot->setImage(os::Image(layer->snapshot(2), 2));
        root->addSubview(shot);
    }
    return gallery::of(root);
});

}  // namespace
