#pragma once

#include "os/ui/Geometry.h"
#include "os/ui/Image.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace os {

namespace text_layout {
struct TextLayout;
}

enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// How a paragraph is laid out. Line heights of 0 mean "the font's own";
// a minimum line height raises short lines, a maximum caps tall ones.
struct ParagraphStyle {
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    double lineSpacing = 0;        // extra space after each line
    double paragraphSpacing = 0;   // extra space after each paragraph
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// An inline object in the text (an image of an HTML <img>, an icon): it
// takes one character (U+FFFC) and is drawn in a box of `displaySize`.
struct TextAttachment {
    QUrl contentURL;
    Image image;
    Size displaySize;
    QVariantMap attributes;  // the element's own attributes (HTML: src, width, alt...)
};

enum class UnderlineStyle { None, Single, Thick, Double };

// A shadow drawn under the glyphs of a run: the glyphs again in `color`,
// moved by `offset` (points, y downwards) and softened by `blurRadius`.
// The default is the platform's plain shadow: no offset, black at a third.
struct TextShadow {
    Size offset;
    double blurRadius = 0;
    QColor color = QColor(0, 0, 0, 85);
    friend bool operator==(const TextShadow&, const TextShadow&) = default;
};

// The attributes of a run of text; unset ones fall back to the drawing
// defaults (the label's font and colour, a plain paragraph).
struct TextAttributes {
    std::optional<QFont> font;
    std::optional<QColor> foregroundColor;
    std::optional<QColor> backgroundColor;
    std::optional<ParagraphStyle> paragraphStyle;
    std::optional<UnderlineStyle> strikethroughStyle;
    std::optional<QColor> strikethroughColor;
    std::optional<UnderlineStyle> underlineStyle;
    std::optional<double> baselineOffset;  // points, upwards
    std::optional<double> kern;
    std::optional<QUrl> link;
    std::optional<TextShadow> shadow;
    std::shared_ptr<TextAttachment> attachment;

    // One font, colour and paragraph for a whole text, as a label gives it.
    static TextAttributes plain(const QFont& font, const QColor& color, TextAlignment alignment,
                                LineBreakMode lineBreakMode, double lineSpacing = 0);

    // Attributes set in `other` replace those set here.
    void merge(const TextAttributes& other);
    bool isEmpty() const;
};

struct TextRange {
    int location = 0;
    int length = 0;
    int end() const { return location + length; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Text with attributes over ranges of characters (UTF-16 units, like
// QString). Stored as consecutive runs covering the whole string; adjacent
// runs never share equal attributes.
class AttributedString {
public:
    struct Run {
        TextRange range;
        TextAttributes attributes;
    };

    AttributedString() = default;
    explicit AttributedString(const QString& text, const TextAttributes& attributes = {});
    // One attachment character carrying `attachment`.
    static AttributedString withAttachment(std::shared_ptr<TextAttachment> attachment,
                                           const TextAttributes& attributes = {});

    const QString& string() const { return m_string; }
    int length() const { return int(m_string.size()); }
    bool isEmpty() const { return m_string.isEmpty(); }
    const std::vector<Run>& runs() const { return m_runs; }

    void append(const AttributedString& other);
    void append(const QString& text, const TextAttributes& attributes = {});
    // Merges `attributes` into the characters of `range` (clamped to the text).
    void addAttributes(const TextAttributes& attributes, TextRange range);
    // Replaces the attributes of `range`.
    void setAttributes(const TextAttributes& attributes, TextRange range);
    // The attributes at `index` and the run they belong to.
    TextAttributes attributesAt(int index, TextRange* effectiveRange = nullptr) const;
    AttributedString substring(TextRange range) const;
    // The attachments in text order.
    std::vector<std::shared_ptr<TextAttachment>> attachments() const;

    // Drawing and measuring. Unset fonts and colours take `defaults`.
    struct DrawingDefaults {
        QFont font;
        QColor color = Qt::black;
        TextAlignment alignment = TextAlignment::Natural;
        LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
        int numberOfLines = 0;  // 0: as many as fit
        // Extra space after each line of text that sets no paragraph style.
        double lineSpacing = 0;
    };
    // The size the text takes within `size` (a width or height of 0 or less
    // is unlimited), rounded up to whole points.
    Rect boundingRect(Size size, const DrawingDefaults& defaults) const;
    Rect boundingRect(Size size) const { return boundingRect(size, DrawingDefaults{}); }
    // Draws the text from the top of `rect`, wrapped to its width and cut
    // at its height; where each attachment went is reported through
    // `attachmentFrames` (in the same order as attachments()).
    void draw(QPainter& painter, const Rect& rect, const DrawingDefaults& defaults,
              std::vector<Rect>* attachmentFrames = nullptr) const;
    // Where each attachment goes when the text is drawn in `rect`.
    std::vector<Rect> attachmentFrames(const Rect& rect, const DrawingDefaults& defaults) const;

    // Measuring, drawing and placing attachments lay the text out once per
    // size and defaults: the layout is kept (with the attachments' sizes it
    // was made for) until the text, the size, the defaults or an
    // attachment's display size change. Copies share what is kept, as they
    // show the same text. How many layouts were made so far, in this
    // process: for tests and benchmarks.
    static quint64 layoutsMade();

private:
    struct LayoutCache;
    // Called by every change of the text or its attributes: the layouts
    // kept belong to the text as it was (and maybe to copies of it).
    void textChanged();
    void normalize();
    // The text laid out within `size`, from the cache when it was laid out so before.
    std::shared_ptr<const text_layout::TextLayout> layoutFor(Size size, const DrawingDefaults& defaults) const;
    // Lays out and, with a painter, draws.
    void paint(QPainter* painter, const Rect& rect, const DrawingDefaults& defaults,
               std::vector<Rect>* attachmentFrames) const;

    QString m_string;
    std::vector<Run> m_runs;
    mutable std::shared_ptr<LayoutCache> m_layouts;
};

// The size `text` takes in one font within `size` (0: unlimited), wrapped
// at words: the platform's bounding-rect-with-size question.
Rect boundingRectOfText(const QString& text, Size size, const QFont& font);

}  // namespace os
