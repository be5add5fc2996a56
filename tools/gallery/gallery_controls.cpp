/*
 * Draws the basic controls in fixed states: labels, buttons, images, text inputs, rich text and
 * activity indicators. Each entry creates its own canvas, adds controls at hand-written
 * coordinates and returns the canvas through gallery::of. Frames are absolute within their parent
 * view, so a taller or additional control means checking the canvas size as well. The label helper
 * supplies the common font and colour, and callers override them afterwards where a case needs it.
 */
#include "tools/gallery/Gallery.h"

#include "os/ui/ActivityIndicator.h"
#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/RichText.h"
#include "os/ui/TextField.h"
#include "os/ui/TextView.h"

namespace {

using gallery::kAccent;
using gallery::kText;

// The returned label is not yet in any view; the caller adds it and may restyle it first.
os::Label* label(const os::Rect& frame, const QString& text) {
    auto* l = new os::Label(frame);
    l->setFont(os::systemFont(15));
    l->setTextColor(kText);
    l->setText(text);
    return l;
}

const bool labels = gallery::add(QStringLiteral("controls/labels"), [] {
    auto* root = gallery::canvas(300, 250);
    root->addSubview(label(os::Rect(15, 10, 270, 20), QStringLiteral("Plain label 普通标签")));
    auto* centred = label(os::Rect(15, 35, 270, 20), QStringLiteral("Centred, accent colour"));
    centred->setTextAlignment(os::TextAlignment::Center);
    centred->setTextColor(kAccent);
    root->addSubview(centred);
    // Keeps the default line count, unlike the two-line label below, so the overlong text has to
    // be cut.
    auto* cut = label(os::Rect(15, 60, 270, 20),
                      QStringLiteral("A line far too long for the label, so it ends with an ellipsis at the tail"));
    root->addSubview(cut);
    auto* multi = label(os::Rect(15, 85, 270, 60), QStringLiteral(
        "Two lines at most: this text wraps at word boundaries and is cut after the second line with an ellipsis."));
    // The 60-point frame has room for more than two lines at size 13, so the cut comes from the
    // line limit and not from the height.
    multi->setNumberOfLines(2);
    multi->setFont(os::systemFont(13));
    root->addSubview(multi);

    // The lambda is called on the spot to fill the attributes for the first run, so they can be
    // passed straight to the constructor.
    os::AttributedString mixed(QStringLiteral("¥99.00 "), [] {
        os::TextAttributes a;
        a.font = os::systemFont(18, os::FontWeight::Semibold);
        a.foregroundColor = os::rgb(253, 72, 82);
        return a;
    }());
    os::TextAttributes struck;
    // The old price is smaller and grey, and its strike line is given the same grey explicitly.
    struck.font = os::systemFont(12);
    struck.foregroundColor = os::rgb(113, 119, 125);
    struck.strikethroughStyle = os::UnderlineStyle::Single;
    struck.strikethroughColor = os::rgb(113, 119, 125);
    mixed.append(QStringLiteral("¥199.00"), struck);
    // Built without the label helper because the two runs carry their own fonts and colours.
    auto* price = new os::Label(os::Rect(15, 150, 270, 26));
    price->setAttributedText(mixed);
    root->addSubview(price);

    os::ParagraphStyle style;
    // Equal minimum and maximum pin each line to 22 points whatever the fonts need, which matters
    // here as the text mixes Chinese and Latin.
    style.minimumLineHeight = 22;
    style.maximumLineHeight = 22;
    // 26 points is two characters' width at font size 13, the usual indent of a Chinese paragraph.
    style.firstLineHeadIndent = 26;
    os::TextAttributes para;
    para.font = os::systemFont(13);
    para.foregroundColor = kText;
    para.paragraphStyle = style;
    // The height of 66 is three lines at the fixed 22 points; change both together.
    auto* paragraph = new os::Label(os::Rect(15, 180, 270, 66));
    paragraph->setNumberOfLines(0);
    paragraph->setAttributedText(os::AttributedString(
        QStringLiteral("段落首行缩进，固定行高二十二点。A paragraph with a first-line indent and a fixed line height."), para));
    root->addSubview(paragraph);
    return gallery::of(root);
});

const bool buttons = gallery::add(QStringLiteral("controls/buttons"), [] {
    auto* root = gallery::canvas(300, 150);
    // No button type is given here, while the next button asks for System, so the pair compares
    // the two kinds.
    auto* filled = new os::Button(os::Rect(15, 15, 120, 40));
    filled->setBackgroundColor(kAccent);
    filled->setCornerRadius(4);
    filled->setTitle(QStringLiteral("Custom"));
    root->addSubview(filled);
    auto* system = new os::Button(os::ButtonType::System, os::Rect(150, 15, 120, 40));
    system->setTitle(QStringLiteral("System"));
    root->addSubview(system);
    auto* icon = new os::Button(os::Rect(15, 70, 120, 40));
    icon->setImage(os::Image::named(QStringLiteral("Collect")));
    icon->setTitle(QStringLiteral("收藏"));
    icon->setTitleColor(os::rgb(113, 119, 125));
    // The inset keeps the title clear of the icon.
    icon->setTitleEdgeInsets({0, 6, 0, 0});
    icon->setBorderWidth(1);
    icon->setBorderColor(os::rgb(216, 216, 216));
    root->addSubview(icon);
    // Same type and size as the System button above it, so the enabled flag is the main difference
    // to look at.
    auto* disabled = new os::Button(os::ButtonType::System, os::Rect(150, 70, 120, 40));
    disabled->setTitle(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    root->addSubview(disabled);
    return gallery::of(root);
});

const bool images = gallery::add(QStringLiteral("controls/images"), [] {
    auto* root = gallery::canvas(330, 90);
    // A mid grey ground lets both light and dark images stand out.
    root->setBackgroundColor(os::rgb(120, 120, 120));
    // Eight images at a step of 40 run from x = 10 to x = 290, and the last ends at 320 on a
    // canvas 330 wide. A ninth would need a wider canvas.
    double x = 10;
    for (const char* name : {"info", "success", "error", "WhiteSelectIcon", "Collected", "Collect",
                             "Enter_SearchCancel", "placeholder"}) {
        auto* view = new os::ImageView(os::Image::named(QString::fromLatin1(name)));
        view->setFrame(os::Rect(x, 10, 30, 30));
        // Centred content keeps its own size, so the 30-point frame does not stretch an icon.
        view->setContentMode(os::ContentMode::Center);
        root->addSubview(view);
        x += 40;
    }
    // The same picture as in the row above, now as a template: its shape is kept and its colours
    // are replaced by the tint colour.
    auto* tinted = new os::ImageView(
        os::Image::named(QStringLiteral("Collected")).withRenderingMode(os::Image::RenderingMode::AlwaysTemplate));
    tinted->setFrame(os::Rect(10, 50, 30, 30));
    tinted->setContentMode(os::ContentMode::Center);
    tinted->setTintColor(kAccent);
    root->addSubview(tinted);
    auto* fill = new os::ImageView(os::Image::withColor(kAccent, {60, 20}));
    // The frame matches the generated image's 60 by 20, so it is shown without scaling.
    fill->setFrame(os::Rect(50, 55, 60, 20));
    root->addSubview(fill);
    return gallery::of(root);
});

const bool inputs = gallery::add(QStringLiteral("controls/text-inputs"), [] {
    auto* root = gallery::canvas(300, 200);
    // The grey page makes the edges of white fields visible.
    root->setBackgroundColor(os::rgb(246, 246, 246));
    auto* rounded = new os::TextField(os::Rect(15, 15, 270, 34));
    rounded->setBorderStyle(os::TextBorderStyle::RoundedRect);
    rounded->setFont(os::systemFont(15));
    // This field has no text, so the placeholder shows; the next one has text and a clear button
    // that is set to stay visible without editing.
    rounded->setPlaceholder(QStringLiteral("请输入手机号"));
    root->addSubview(rounded);
    auto* filledField = new os::TextField(os::Rect(15, 60, 270, 34));
    filledField->setBackgroundColor(os::white());
    filledField->setFont(os::systemFont(15));
    filledField->setText(QStringLiteral("typed text"));
    filledField->setClearButtonMode(os::TextFieldViewMode::Always);
    root->addSubview(filledField);
    auto* text = new os::TextView(os::Rect(15, 105, 270, 80));
    text->setFont(os::systemFont(14));
    text->setPlaceholder(QStringLiteral("说点什么吧… Write a review"));
    root->addSubview(text);
    return gallery::of(root);
});

const bool richAndSpinner = gallery::add(QStringLiteral("controls/rich-text-and-activity"), [] {
    auto* root = gallery::canvas(300, 170);
    auto* rich = new os::RichTextView(os::Rect(15, 10, 270, 110));
    // The fragment covers bold, an inline colour, a list and a link, so one string exercises
    // several parts of the HTML conversion.
    rich->setAttributedString(os::attributedStringFromHTML(
        "<p>Course <b>description</b> with <span style=\"color:#ff7200\">colour</span>,</p>"
        "<ul><li>a list item</li><li>another one</li></ul><p>and a <a href=\"http://127.0.0.1/\">link</a>.</p>"));
    root->addSubview(rich);
    auto* dark = new os::View(os::Rect(15, 125, 80, 40));
    dark->setBackgroundColor(os::black(0.8));
    dark->setCornerRadius(6);
    root->addSubview(dark);
    auto* white = new os::ActivityIndicator(os::ActivityIndicatorStyle::White);
    // The centre is in the dark box's own coordinates: half of 80 by 40.
    white->setCenter({40, 20});
    white->startAnimating();
    dark->addSubview(white);
    auto* gray = new os::ActivityIndicator(os::ActivityIndicatorStyle::Gray);
    // This one is in canvas coordinates. Its y of 145 is the dark box's middle, 125 + 20, so both
    // spinners sit on one line.
    gray->setCenter({140, 145});
    gray->startAnimating();
    root->addSubview(gray);
    return gallery::of(root);
});

}  // namespace
