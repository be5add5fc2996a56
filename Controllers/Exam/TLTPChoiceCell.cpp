#include "Controllers/Exam/TLTPChoiceCell.h"

#include "Controllers/Exam/TLAnswerForm.h"
#include "Helpers/NSString+Extensions.h"
#include "os/ui/Color.h"

#include <cmath>

namespace {
const QColor kChoicePageGrey = os::rgb(246, 246, 246);
constexpr double kLetterSide = 28;
}  // namespace

TLTPChoiceCell::TLTPChoiceCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : TLTPRichTextCell(style, reuseIdentifier) {
    // The grey content covers the whole cell: a chosen row shows its chosen
    // letter, not a background (the question view brings one for its flash).
    contentView()->setBackgroundColor(kChoicePageGrey);
    m_indexImage = new os::ImageView(os::Rect(15, 10, kLetterSide, kLetterSide));
    m_indexImage->setContentMode(os::ContentMode::ScaleAspectFit);
    contentView()->addSubview(m_indexImage);
}

QString TLTPChoiceCell::preparedHTML(const QString& html) {
    // Blanks are not numbered in choices.
    return TLAnswerForm::absolutePictureAddresses(html, NSStringExtensions::imageURLsInHtmlTag(html, false));
}

os::AttributedString TLTPChoiceCell::choiceText(const QString& preparedHTML) {
    os::RichTextOptions options;
    options.defaultFontSize = 16;
    options.fontName = QStringLiteral("Helvetica");
    return os::attributedStringFromHTML(preparedHTML.toUtf8(), options);
}

void TLTPChoiceCell::text(const QString& html, int index, bool isResult,
                          std::function<void(int height)> lazyLoad) {
    const QString prepared = preparedHTML(html);
    text(prepared, choiceText(prepared), index, isResult, std::move(lazyLoad));
}

void TLTPChoiceCell::text(const QString& preparedHTML, const os::AttributedString& converted, int index,
                          bool isResult, std::function<void(int height)> lazyLoad) {
    (void)isResult;
    lazyLoadBlock = std::move(lazyLoad);
    m_index = index;
    m_indexImage->setImage(os::Image::named(QStringLiteral("%1_normal").arg(index)));
    m_indexImage->setHighlightedImage(os::Image::named(QStringLiteral("%1_select").arg(index)));
    showLetterState();
    setContentInsets(kTextInsets);
    setHTML(preparedHTML, converted);
    onLayoutDone = [](TLTPRichTextCell& cell, double height) {
        auto& self = static_cast<TLTPChoiceCell&>(cell);
        if (self.lazyLoadBlock)
            self.lazyLoadBlock(int(std::floor(height + 10)));
    };
}

void TLTPChoiceCell::setSelected(bool selected, bool animated) {
    TLTPRichTextCell::setSelected(selected, animated);
    showLetterState();
}

void TLTPChoiceCell::setHighlighted(bool highlighted, bool animated) {
    TLTPRichTextCell::setHighlighted(highlighted, animated);
    showLetterState();
}

void TLTPChoiceCell::showLetterState() {
    if (m_indexImage)
        m_indexImage->setHighlighted(isSelected() || isHighlighted());
}

void TLTPChoiceCell::layoutSubviews() {
    TLTPRichTextCell::layoutSubviews();
    contentView()->bringSubviewToFront(m_indexImage);
}
