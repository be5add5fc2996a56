#pragma once

#include "Controllers/Exam/TLTPRichTextCell.h"

#include "os/ui/ImageView.h"

#include <QPointer>

#include <functional>

// One choice of a choice question: its option letter on the left and its
// HTML text. After each layout it reports the height it needs (the text's
// height plus 10) through lazyLoadBlock. A selected row shows the selected
// letter.
class TLTPChoiceCell : public TLTPRichTextCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("choiceCell");

    explicit TLTPChoiceCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                            const QString& reuseIdentifier = kReuseIdentifier);

    os::ImageView* indexImage() const { return m_indexImage; }
    int index() const { return m_index; }
    std::function<void(int height)> lazyLoadBlock;

    // The insets of the choice's text in the cell.
    static constexpr os::EdgeInsets kTextInsets{12, 55, 10, 10};
    // A choice's HTML as the cell shows it: picture addresses made absolute.
    static QString preparedHTML(const QString& html);
    // Prepared HTML converted in the choice's face.
    static os::AttributedString choiceText(const QString& preparedHTML);

    // The choice's HTML, its position, result mode (which changes nothing
    // here) and the height block.
    void text(const QString& html, int index, bool isResult, std::function<void(int height)> lazyLoad);
    // The same with the choice already prepared and converted.
    void text(const QString& preparedHTML, const os::AttributedString& converted, int index, bool isResult,
              std::function<void(int height)> lazyLoad);

    void setSelected(bool selected, bool animated = false) override;
    void setHighlighted(bool highlighted, bool animated = false) override;
    void layoutSubviews() override;

protected:
    double pictureMargin() const override { return 65; }

private:
    void showLetterState();

    QPointer<os::ImageView> m_indexImage;
    int m_index = -1;
};
