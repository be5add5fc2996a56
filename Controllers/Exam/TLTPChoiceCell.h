#pragma once

#include "os/ui/AttributedString.h"
#include "os/ui/Image.h"
#include "os/ui/RichText.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>

#include <functional>

// The option letter a choice row draws left of its text: the normal image,
// and the selected one while the row is chosen or pressed.
struct TLTPChoiceLetter {
    os::Image image;
    os::Image highlightedImage;
    bool highlighted = false;
    os::Rect frame;  // in the cell
    const os::Image& shown() const { return highlighted && !highlightedImage.isNull() ? highlightedImage : image; }
};

// One choice of a choice question: its option letter on the left and its
// HTML text. After each layout it reports the height it needs (the text's
// height plus 10) through lazyLoadBlock. A selected row shows the selected
// letter on the page's grey.
//
// A page shows several of these at once, so the row draws its letter and a
// text without pictures itself: the cell and its content view are its only
// widgets. A choice with pictures is shown by a rich-text view of the
// cell's own, made for the first such choice, whose picture views load and
// size the pictures in place.
class TLTPChoiceCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("choiceCell");

    explicit TLTPChoiceCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                            const QString& reuseIdentifier = kReuseIdentifier);

    const TLTPChoiceLetter& indexImage() const { return m_letter; }
    int index() const { return m_index; }
    std::function<void(int height)> lazyLoadBlock;

    // The insets of the choice's text in the cell.
    static constexpr os::EdgeInsets kTextInsets{12, 55, 10, 10};
    // A choice's HTML as the cell shows it: picture addresses made absolute.
    static QString preparedHTML(const QString& html);
    // The choice's face.
    static os::RichTextOptions choiceOptions();
    // Prepared HTML converted in the choice's face.
    static os::AttributedString choiceText(const QString& preparedHTML);

    // The choice's HTML, its position, result mode (which changes nothing
    // here) and the height block.
    void text(const QString& html, int index, bool isResult, std::function<void(int height)> lazyLoad);
    // The same with the choice already prepared and converted.
    void text(const QString& preparedHTML, const os::AttributedString& converted, int index, bool isResult,
              std::function<void(int height)> lazyLoad);

    QString html() const { return m_html; }
    // The choice's text as shown (its pictures sized in place).
    os::AttributedString attributedText() const;
    os::EdgeInsets textInsets() const { return kTextInsets; }
    bool hasPictures() const { return m_hasPictures; }
    // The view showing a choice with pictures; null while the text is drawn.
    os::RichTextView* pictureTextView() const { return m_hasPictures ? m_pictureText.data() : nullptr; }

    // The height the cell needs `width` wide for the whole text.
    double heightForWidth(double width) const;
    // The tapped row's background turns `flash` and fades back to `settled`.
    void flashBackground(const QColor& flash, const QColor& settled, double duration);

    void setSelected(bool selected, bool animated = false) override;
    void setHighlighted(bool highlighted, bool animated = false) override;
    void prepareForReuse() override;
    os::Size sizeThatFits(os::Size size) const override;
    void layoutSubviews() override;
    void didMoveToSuperview() override;

protected:
    // The letter and a text without pictures. Not the cell's own drawing:
    // a chosen row keeps the page's grey and shows its chosen letter.
    void draw(QPainter& painter, const os::Rect& rect) override;

private:
    void showLetterState();
    void showPictureText();
    void reportHeight(double height);

    TLTPChoiceLetter m_letter;
    os::AttributedString m_text;
    QString m_html;
    bool m_hasPictures = false;
    QPointer<os::RichTextView> m_pictureText;
    int m_index = -1;
};
