/*
 * Puts the app's common controls on three fixed-size boards: menu buttons, button looks, and table
 * cells with text controls. Each factory makes a root view, places the controls at frames set by
 * hand, styles several of them through the extension helpers the app provides, and returns the
 * root as its own owner. No controller or table view is involved, so whatever those would normally
 * set, such as frames and cell flags, is set here.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Common/TLBigClickAreaButton.h"
#include "Controllers/Common/TLGroupedTableViewCell.h"
#include "Controllers/Common/TLListViewCell.h"
#include "Controllers/Common/TLMenuButton.h"
#include "Controllers/Common/UIButton+Extension.h"
#include "Controllers/Common/UILabel+Extension.h"
#include "Controllers/Common/UITextField+CustomClearButton.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/TextField.h"

namespace {

// The secondary text colour, shared by the button helpers and the count-down caption below.
const QColor kGrey = os::rgb(113, 119, 125);

const bool menuButtons = gallery::add(QStringLiteral("common/menu-buttons"), [] {
    auto* root = new os::View(os::Rect(0, 0, 300, 110));
    root->setBackgroundColor(os::rgb(43, 51, 59));
    // The titles hold Chinese text in plain char literals and so are read as UTF-8 in the loop;
    // the image names are ASCII, for which Latin-1 is enough.
    const struct {
        const char* title;
        const char* image;
        QColor color;
    } items[] = {{"收藏", "Collect", os::rgb(255, 114, 0)},
                 {"已收藏", "Collected", os::rgb(253, 72, 82)},
                 {"提示", "info", os::rgb(72, 160, 253)},
                 {"完成", "success", os::rgb(60, 190, 120)}};
    double x = 15;
    for (const auto& item : items) {
        auto* button = new TLMenuButton(os::Rect(x, 10, 55, 85));
        button->setImage(os::Image::named(QString::fromLatin1(item.image)));
        button->setTitle(QString::fromUtf8(item.title));
        button->setImageBgColor(item.color);
        root->addSubview(button);
        // Buttons 55 wide at a step of 70 leave gaps of 15. The four start at 15, 85, 155 and 225,
        // and the last ends at 280, inside the board's 300.
        x += 70;
    }
    return gallery::of(root);
});

const bool buttonLooks = gallery::add(QStringLiteral("common/button-looks"), [] {
    auto* root = new os::View(os::Rect(0, 0, 300, 130));
    root->setBackgroundColor(os::white());
    auto* finished = new os::Button(os::Rect(15, 10, 94, 29));
    // The same helper styles both states: true for this button, false for the one to its right.
    // The collect buttons below are paired in the same way.
    UIButtonExtension::selectFinishedButton(finished, true, kGrey);
    root->addSubview(finished);
    auto* unfinished = new os::Button(os::Rect(150, 10, 75, 29));
    UIButtonExtension::selectFinishedButton(unfinished, false, kGrey);
    root->addSubview(unfinished);
    auto* collected = new os::Button(os::Rect(15, 50, 90, 30));
    collected->titleLabel()->setFont(os::systemFont(13));
    collected->setTitleEdgeInsets({0, 4, 0, 0});
    UIButtonExtension::selectCollectButton(collected, true);
    root->addSubview(collected);
    auto* notCollected = new os::Button(os::Rect(150, 50, 90, 30));
    notCollected->titleLabel()->setFont(os::systemFont(13));
    notCollected->setTitleEdgeInsets({0, 4, 0, 0});
    UIButtonExtension::selectCollectButton(notCollected, false);
    root->addSubview(notCollected);
    // A count-down caption as it shows after the first tick.
    auto* code = new TLBigClickAreaButton(os::Rect(15, 90, 140, 30));
    code->setBorderWidth(1);
    code->setBorderColor(os::rgb(216, 216, 216));
    code->setCornerRadius(4);
    code->titleLabel()->setFont(os::systemFont(13));
    os::TextAttributes main;
    main.foregroundColor = os::rgb(255, 114, 0);
    os::TextAttributes rest;
    rest.foregroundColor = kGrey;
    // Two runs with their own colours make up one title, the seconds in orange and the rest in
    // grey. The text is fixed, as no timer runs here.
    os::AttributedString caption(QStringLiteral("60s"), main);
    caption.append(QStringLiteral("后重新获取"), rest);
    code->setAttributedTitle(caption);
    root->addSubview(code);
    return gallery::of(root);
});

const bool cellsAndText = gallery::add(QStringLiteral("common/cells-and-text"), [] {
    auto* root = new os::View(os::Rect(0, 0, 375, 260));
    root->setBackgroundColor(os::rgb(246, 246, 246));
    const char* rows[] = {"清除缓存", "关于我们", "消息通知"};
    for (int i = 0; i < 3; ++i) {
        // Made directly and not dequeued from a table, so the identifier plays no part in reuse
        // here and the frame has to be given by hand.
        auto* cell = new TLGroupedTableViewCell(os::TableViewCellStyle::Value1, QStringLiteral("grouped"));
        // The rows start at 10, 54 and 98 and end at 142, which leaves 8 points before the list
        // cell at 150.
        cell->setFrame(os::Rect(0, 10 + 44 * i, 375, 44));
        cell->setBackgroundColor(os::white());
        cell->textLabel()->setText(QString::fromUtf8(rows[i]));
        // The detail label is checked for null before use. Only the first row gets a value; the
        // others get an empty string.
        if (cell->detailTextLabel())
            cell->detailTextLabel()->setText(i == 0 ? QStringLiteral("12.5M") : QString());
        // True for i = 2 alone. The cell cannot tell its place without a table, so adding a row
        // means changing this number as well as the loop's limit.
        cell->setIsLastCell(i == 2);
        root->addSubview(cell);
    }
    auto* listCell = new TLListViewCell(os::Rect(0, 150, 375, 44));
    listCell->setListStr(QStringLiteral("群名称：一年级数学"));
    root->addSubview(listCell);

    // Starts 8 points below the list cell, which ends at 194. The field ends at 232, and the label
    // after it ends at 258, just inside the board's height of 260.
    auto* field = new os::TextField(os::Rect(15, 202, 345, 30));
    field->setBackgroundColor(os::white());
    field->setCornerRadius(4);
    field->setFont(os::systemFont(15));
    UITextFieldCustomClearButton::setCustomPlaceholder(field, QStringLiteral("搜索课程"));
    UITextFieldCustomClearButton::setCustomClearButton(field);
    root->addSubview(field);

    auto* label = new os::Label(os::Rect(15, 234, 345, 24));
    label->setFont(os::systemFont(13));
    label->setTextColor(os::rgb(43, 51, 59));
    // The line height equals the label's own height of 24, so a single line fills it exactly.
    UILabelExtension::setText(label, QStringLiteral("固定行高 24 的说明文字 Fixed line height"), 24.0);
    root->addSubview(label);
    return gallery::of(root);
});

}  // namespace
