/*
 * Shows one choice as a letter picture beside its text, in one of two ways picked by whether the
 * converted text has attachments. Without pictures, draw paints the text and layoutSubviews
 * reports the height; with them, a rich-text view inside the content view shows the text and
 * reports through onLayoutDone. Both ways end in reportHeight, which calls lazyLoadBlock. The text
 * method sets up all of this for each choice, and m_hasPictures, set there, steers measuring,
 * layout and drawing afterwards.
 */
#include "Controllers/Exam/TLTPChoiceCell.h"

#include "Controllers/Exam/TLAnswerForm.h"
#include "Controllers/Exam/TLTPRichTextCell.h"
#include "Helpers/NSString+Extensions.h"
#include "os/ui/Animation.h"
#include "os/ui/Color.h"
#include "os/ui/ImageView.h"
#include "os/ui/Screen.h"

#include <cmath>
#include <map>

namespace {
const QColor kChoicePageGrey = os::rgb(246, 246, 246);
const os::Rect kLetterFrame(15, 10, 28, 28);
// How much narrower than the cell a picture is shown at most.
constexpr double kPictureMargin = 65;

// The letter images of a position, looked up once per screen scale: every
// row of every question asks for them again.
struct LetterImages {
    // No real screen has scale 0, so a new entry differs from the current scale and is loaded on
    // first use.
    double scale = 0;
    os::Image normal;
    os::Image selected;
};

// Position 2, for example, loads "2_normal" and "2_select". The map is shared by all cells, and an
// entry is loaded again in place when the main screen's scale has changed, so callers copy the
// images they want to keep.
const LetterImages& letterImagesOf(int index) {
    static std::map<int, LetterImages> known;
    const double scale = os::Screen::main().scale();
    LetterImages& images = known[index];
    if (images.scale != scale) {
        const QString position = QString::number(index);
        images = {scale, os::Image::named(position + QLatin1String("_normal")),
                  os::Image::named(position + QLatin1String("_select"))};
    }
    return images;
}
}  // namespace

TLTPChoiceCell::TLTPChoiceCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    // The cell draws the grey, the letter and the text; its content view
    // holds nothing then, and is shown only with a choice's pictures.
    setBackgroundColor(kChoicePageGrey);
    contentView()->setBackgroundColor(os::clearColor());
    contentView()->setHidden(true);
    m_letter.frame = kLetterFrame;
}

QString TLTPChoiceCell::preparedHTML(const QString& html) {
    // Blanks are not numbered in choices.
    return TLAnswerForm::absolutePictureAddresses(html, NSStringExtensions::imageURLsInHtmlTag(html, false));
}

os::RichTextOptions TLTPChoiceCell::choiceOptions() {
    os::RichTextOptions options;
    options.defaultFontSize = 16;
    options.fontName = QStringLiteral("Helvetica");
    return options;
}

os::AttributedString TLTPChoiceCell::choiceText(const QString& preparedHTML) {
    return os::attributedStringFromHTML(preparedHTML.toUtf8(), choiceOptions());
}

// Prepares and converts the HTML on every call; a caller that keeps both results can use the other
// overload and skip that work.
void TLTPChoiceCell::text(const QString& html, int index, bool isResult,
                          std::function<void(int height)> lazyLoad) {
    const QString prepared = preparedHTML(html);
    text(prepared, choiceText(prepared), index, isResult, std::move(lazyLoad));
}

// The order matters: the block is replaced before the new text is set, so no height of the new
// text reaches the previous choice's block, and m_text is assigned before showPictureText, which
// reads it.
void TLTPChoiceCell::text(const QString& preparedHTML, const os::AttributedString& converted, int index,
                          bool isResult, std::function<void(int height)> lazyLoad) {
    (void)isResult;
    lazyLoadBlock = std::move(lazyLoad);
    m_index = index;
    const LetterImages& letters = letterImagesOf(index);
    m_letter.image = letters.normal;
    m_letter.highlightedImage = letters.selected;
    showLetterState();
    m_html = preparedHTML;
    m_text = converted;
    m_hasPictures = !converted.attachments().empty();
    if (m_hasPictures) {
        showPictureText();
    } else if (m_pictureText) {
        // A reused cell that showed pictures draws this text itself.
        m_pictureText->onLayoutDone = nullptr;
        m_pictureText->viewForAttachment = nullptr;
        // Both callbacks are already gone here, so emptying the view cannot report a height in
        // place of the drawn text's.
        m_pictureText->setAttributedString({});
        m_pictureText->setHidden(true);
        contentView()->setHidden(true);
    }
    setNeedsLayout();
    update();
}

// The view is made once and kept for later choices, but both callbacks are set on every call,
// because text and didMoveToSuperview clear them. They are in place before the text is set, so a
// layout that follows from it finds them. Each holds only a weak pointer to the cell and does
// nothing once the cell is deleted.
void TLTPChoiceCell::showPictureText() {
    if (!m_pictureText) {
        m_pictureText = new os::RichTextView(contentView()->bounds());
        m_pictureText->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
        m_pictureText->setBackgroundColor(os::clearColor());
        m_pictureText->setEdgeInsets(kTextInsets);
        contentView()->addSubview(m_pictureText);
    }
    m_pictureText->setHidden(false);
    contentView()->setHidden(false);
    QPointer<TLTPChoiceCell> self(this);
    m_pictureText->onLayoutDone = [self](os::RichTextView&, double height) {
        if (self)
            self->reportHeight(height);
    };
    // The cell becomes the text's delegate: its picture views size the pictures.
    m_pictureText->viewForAttachment = [self](os::RichTextView& text,
                                              const std::shared_ptr<os::TextAttachment>& attachment,
                                              const os::Rect& frame) -> os::View* {
        if (!self)
            return nullptr;
        // The limit is passed as a function, so it follows the cell's width at the time it is
        // asked for: a cell 375 wide allows pictures up to 310.
        return fittedPictureView(text, attachment, frame,
                                 [self] { return self ? self->bounds().width() - kPictureMargin : 0.0; });
    };
    m_pictureText->setAttributedString(m_text);
}

os::AttributedString TLTPChoiceCell::attributedText() const {
    return m_hasPictures && m_pictureText ? m_pictureText->attributedString() : m_text;
}

// A choice with pictures is measured by its view, which holds the attachments as shown; other
// texts are measured from m_text with the same insets that draw uses.
double TLTPChoiceCell::heightForWidth(double width) const {
    if (m_hasPictures && m_pictureText)
        return m_pictureText->contentHeightForWidth(width);
    return os::RichTextView::heightOfPlainText(m_text, kTextInsets, width);
}

os::Size TLTPChoiceCell::sizeThatFits(os::Size size) const {
    // Without a proposed width, the cell's current one is used.
    const double width = size.width > 0 ? size.width : bounds().width();
    return {width, heightForWidth(width)};
}

void TLTPChoiceCell::reportHeight(double height) {
    // The sum is rounded down to a whole number: a height of 43.7 is reported as 53. An unset
    // block is skipped.
    if (lazyLoadBlock)
        lazyLoadBlock(int(std::floor(height + 10)));
}

void TLTPChoiceCell::flashBackground(const QColor& flash, const QColor& settled, double duration) {
    setBackgroundColor(flash);
    // The weak pointer turns the block into a no-op if the cell is gone when it runs.
    QPointer<TLTPChoiceCell> self(this);
    os::animate(duration, [self, settled] {
        if (self)
            self->setBackgroundColor(settled);
    });
}

void TLTPChoiceCell::setSelected(bool selected, bool animated) {
    // The base class goes first, since showLetterState reads the flags it updates; setHighlighted
    // and prepareForReuse keep the same order.
    TableViewCell::setSelected(selected, animated);
    showLetterState();
}

void TLTPChoiceCell::setHighlighted(bool highlighted, bool animated) {
    TableViewCell::setHighlighted(highlighted, animated);
    showLetterState();
}

void TLTPChoiceCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    showLetterState();
}

// The letter is lit while either flag is set, so releasing a press on a selected row leaves it
// lit. An unchanged state returns early and saves a repaint.
void TLTPChoiceCell::showLetterState() {
    const bool lit = isSelected() || isHighlighted();
    if (lit == m_letter.highlighted)
        return;
    m_letter.highlighted = lit;
    update();
}

void TLTPChoiceCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    // The text view reports its own layouts; a drawn text is laid out for
    // the content's width, once per width (the text keeps its layout).
    if (!m_hasPictures)
        reportHeight(heightForWidth(contentView()->bounds().width()));
}

// The letter is drawn for both kinds of choice, the text only when no view shows it. The letter's
// frame ends at 15 + 28 = 43 and the text begins 55 from the content view's left edge, so they do
// not overlap.
void TLTPChoiceCell::draw(QPainter& painter, const os::Rect&) {
    const os::Image& letter = m_letter.shown();
    if (!letter.isNull())
        letter.draw(painter, os::rectForContentMode(os::ContentMode::ScaleAspectFit, letter.size(), m_letter.frame));
    if (m_hasPictures)
        return;
    const os::Rect textRect = contentView()->frame().inset(kTextInsets);
    m_text.draw(painter, {textRect.x(), textRect.y(), textRect.width(), 0},
                os::RichTextView::drawingDefaultsOf(m_text));
}

// Acts only on removal, when there is no superview. The callbacks return with the next call of
// text for a choice with pictures, so a cell put back into a table has to be filled again before
// its view reports heights.
void TLTPChoiceCell::didMoveToSuperview() {
    if (superview() || !m_pictureText)
        return;
    // Off the table: the text reports to nobody.
    m_pictureText->onLayoutDone = nullptr;
    m_pictureText->viewForAttachment = nullptr;
}
