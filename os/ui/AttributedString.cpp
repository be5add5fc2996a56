/*
 * Keeps a string together with runs of attributes, and measures and draws it through a cached line
 * layout. Edits end in normalize(), which joins equal neighbouring runs and then calls
 * textChanged() so that layouts of the old text are no longer used. Measuring, drawing and finding
 * attachment frames all ask layoutFor(), which returns a kept layout or has layoutText() build
 * one, with a QTextLayout for each paragraph. Copies of a text share one cache until one of them
 * changes, and a mutex guards its entries.
 */
#include "os/ui/AttributedString.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <mutex>

namespace os {

// ---- attributes ----

TextAttributes TextAttributes::plain(const QFont& font, const QColor& color, TextAlignment alignment,
                                     LineBreakMode lineBreakMode, double lineSpacing) {
    TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = color;
    // Because a paragraph style is set, styleFor() uses it whole and ignores the alignment,
    // line-break mode and spacing of the drawing defaults for this text.
    ParagraphStyle style;
    style.alignment = alignment;
    style.lineBreakMode = lineBreakMode;
    style.lineSpacing = lineSpacing;
    attributes.paragraphStyle = style;
    return attributes;
}

// Set values in `other` win and unset ones leave this object's values alone, so merging cannot
// remove an attribute. The paragraph style is replaced as a whole, not field by field.
void TextAttributes::merge(const TextAttributes& other) {
    if (other.font) font = other.font;
    if (other.foregroundColor) foregroundColor = other.foregroundColor;
    if (other.backgroundColor) backgroundColor = other.backgroundColor;
    if (other.paragraphStyle) paragraphStyle = other.paragraphStyle;
    if (other.strikethroughStyle) strikethroughStyle = other.strikethroughStyle;
    if (other.strikethroughColor) strikethroughColor = other.strikethroughColor;
    if (other.underlineStyle) underlineStyle = other.underlineStyle;
    if (other.baselineOffset) baselineOffset = other.baselineOffset;
    if (other.kern) kern = other.kern;
    if (other.link) link = other.link;
    if (other.shadow) shadow = other.shadow;
    if (other.attachment) attachment = other.attachment;
}

// A new attribute has to be added here, in merge() and in sameAttributes() alike.
bool TextAttributes::isEmpty() const {
    return !font && !foregroundColor && !backgroundColor && !paragraphStyle && !strikethroughStyle &&
           !strikethroughColor && !underlineStyle && !baselineOffset && !kern && !link && !shadow && !attachment;
}

namespace {

// normalize() joins runs that compare equal here and keeps the attributes of the first, so an
// attribute left out of this comparison would be lost from the second. Attachments compare by
// pointer: two separate objects with the same picture stay apart.
bool sameAttributes(const TextAttributes& a, const TextAttributes& b) {
    return a.font == b.font && a.foregroundColor == b.foregroundColor && a.backgroundColor == b.backgroundColor &&
           a.paragraphStyle == b.paragraphStyle && a.strikethroughStyle == b.strikethroughStyle &&
           a.strikethroughColor == b.strikethroughColor && a.underlineStyle == b.underlineStyle &&
           a.baselineOffset == b.baselineOffset && a.kern == b.kern && a.link == b.link &&
           a.shadow == b.shadow && a.attachment == b.attachment;
}

// U+FFFC, Unicode's object replacement character, holds the place of an attachment in the string.
constexpr QChar kAttachmentChar(0xFFFC);

}  // namespace

// ---- the string ----

AttributedString::AttributedString(const QString& text, const TextAttributes& attributes) : m_string(text) {
    // An empty text gets no run at all, so the attributes passed with it are not kept.
    if (!text.isEmpty())
        m_runs.push_back({{0, int(text.size())}, attributes});
    textChanged();
}

AttributedString AttributedString::withAttachment(std::shared_ptr<TextAttachment> attachment,
                                                  const TextAttributes& attributes) {
    TextAttributes attrs = attributes;
    attrs.attachment = std::move(attachment);
    return AttributedString(QString(kAttachmentChar), attrs);
}

void AttributedString::append(const AttributedString& other) {
    // Taken before the string grows, since it is how far the other text's runs move: appending
    // "cd" to "ab" turns its run at 0, length 2, into one at 2, length 2.
    const int offset = length();
    m_string += other.m_string;
    for (const Run& run : other.m_runs)
        m_runs.push_back({{run.range.location + offset, run.range.length}, run.attributes});
    normalize();
}

void AttributedString::append(const QString& text, const TextAttributes& attributes) {
    append(AttributedString(text, attributes));
}

// Expects the runs in text order. Empty runs are dropped, and a run joins the one before it when
// the attributes are equal and the two touch: equal runs 0 to 3 and 3 to 5 become 0 to 5.
void AttributedString::normalize() {
    std::vector<Run> merged;
    for (Run& run : m_runs) {
        if (run.range.length <= 0)
            continue;
        if (!merged.empty() && sameAttributes(merged.back().attributes, run.attributes) &&
            merged.back().range.end() == run.range.location) {
            merged.back().range.length += run.range.length;
        } else {
            merged.push_back(std::move(run));
        }
    }
    m_runs = std::move(merged);
    textChanged();
}

namespace {

// Cuts a range to the text instead of moving it. With length 10, {7, 9} becomes {7, 3}, and {-2,
// 5} becomes {0, 3}, because the two positions before the start are lost. A negative length counts
// as 0.
TextRange clampRange(TextRange range, int length) {
    const int start = std::clamp(range.location, 0, length);
    const int end = std::clamp(range.location + std::max(0, range.length), start, length);
    return {start, end - start};
}

}  // namespace

template <typename Change>
static void changeRange(std::vector<AttributedString::Run>& runs, TextRange range, Change change) {
    // Splits each run that the range overlaps into up to three pieces and changes only the middle
    // one. With a run from 0 to 10 and a range from 3 to 6, the result is 0 to 3 unchanged, 3 to 6
    // changed and 6 to 10 unchanged. The callers clamp the range first and normalize afterwards,
    // which joins pieces that ended up equal.
    std::vector<AttributedString::Run> result;
    for (const auto& run : runs) {
        const int s = run.range.location, e = run.range.end();
        const int is = std::max(s, range.location), ie = std::min(e, range.end());
        if (is >= ie) {
            result.push_back(run);
            continue;
        }
        if (s < is)
            result.push_back({{s, is - s}, run.attributes});
        AttributedString::Run middle{{is, ie - is}, run.attributes};
        change(middle.attributes);
        result.push_back(std::move(middle));
        if (ie < e)
            result.push_back({{ie, e - ie}, run.attributes});
    }
    runs = std::move(result);
}

void AttributedString::addAttributes(const TextAttributes& attributes, TextRange range) {
    range = clampRange(range, length());
    if (range.length == 0)
        return;
    changeRange(m_runs, range, [&](TextAttributes& a) { a.merge(attributes); });
    normalize();
}

void AttributedString::setAttributes(const TextAttributes& attributes, TextRange range) {
    range = clampRange(range, length());
    if (range.length == 0)
        return;
    // Replaces everything, so an attribute that is unset in `attributes` is removed from the
    // range; addAttributes() would keep it.
    changeRange(m_runs, range, [&](TextAttributes& a) { a = attributes; });
    normalize();
}

// The effective range is that of the run holding `index`. An index outside the text gives empty
// attributes and an empty range at that index.
TextAttributes AttributedString::attributesAt(int index, TextRange* effectiveRange) const {
    for (const Run& run : m_runs) {
        if (index >= run.range.location && index < run.range.end()) {
            if (effectiveRange)
                *effectiveRange = run.range;
            return run.attributes;
        }
    }
    if (effectiveRange)
        *effectiveRange = {index, 0};
    return {};
}

// The runs are cut to the range and moved to count from its start: a run from 2 to 8 in the
// substring {5, 4} becomes {0, 3}. Cutting keeps runs in order and equal neighbours joined, so no
// normalize() is needed.
AttributedString AttributedString::substring(TextRange range) const {
    range = clampRange(range, length());
    AttributedString result;
    result.m_string = m_string.mid(range.location, range.length);
    for (const Run& run : m_runs) {
        const int is = std::max(run.range.location, range.location);
        const int ie = std::min(run.range.end(), range.end());
        if (is < ie)
            result.m_runs.push_back({{is - range.location, ie - is}, run.attributes});
    }
    result.textChanged();
    return result;
}

std::vector<std::shared_ptr<TextAttachment>> AttributedString::attachments() const {
    std::vector<std::shared_ptr<TextAttachment>> found;
    for (const Run& run : m_runs) {
        if (!run.attributes.attachment)
            continue;
        // One entry per placeholder character, not per run: the same attachment placed twice in a
        // row forms a single run but is listed twice.
        for (int i = run.range.location; i < run.range.end(); ++i) {
            if (m_string.at(i) == kAttachmentChar)
                found.push_back(run.attributes.attachment);
        }
    }
    return found;
}

// ---- layout ----

// The laid-out text, kept by the text's layout cache (named, not
// anonymous: the cache's entries hold it).
namespace text_layout {

// A piece of one laid-out line with one set of attributes, in the
// coordinates of the layout (top-left of the whole text at 0, 0).
struct Segment {
    int localStart = 0;
    int localLength = 0;
    TextAttributes attributes;
    // Set by makeParagraph(), which also swaps the placeholder characters for spaces.
    bool isAttachment = false;
};

struct Paragraph {
    std::unique_ptr<QTextLayout> layout;
    std::vector<Segment> segments;  // in local indices
    ParagraphStyle style;
};

// `line` is only a handle into its paragraph's QTextLayout, so it is valid no longer than that
// paragraph. All positions are relative to the top-left of the whole text.
struct PlacedLine {
    Paragraph* paragraph = nullptr;
    QTextLine line;
    double top = 0;
    double height = 0;
    double baseline = 0;
};

// Owns the paragraphs its lines point to. Each paragraph is its own heap object, so the pointers
// survive the vector growing and the whole layout being moved.
struct TextLayout {
    std::vector<std::unique_ptr<Paragraph>> paragraphs;
    std::vector<PlacedLine> lines;
    Size used;
};

}  // namespace text_layout

struct AttributedString::LayoutCache {
    struct Entry {
        Size size;
        DrawingDefaults defaults;
        // Attachments are shared objects whose display size can change without the text being
        // told, so the sizes are part of the key.
        std::vector<Size> attachmentSizes;
        std::shared_ptr<const text_layout::TextLayout> layout;
    };
    // Copies of a text may be handed to another thread.
    std::mutex mutex;
    std::vector<Entry> entries;  // the last used first
};

// If no copy shares the cache, it is emptied in place. Otherwise the copies still hold the old
// text and may use its layouts, so they keep the old cache and this text gets a new one.
void AttributedString::textChanged() {
    // Made here rather than at the first layout, so that the copies taken
    // before that layout share it too.
    if (m_layouts && m_layouts.use_count() == 1) {
        const std::lock_guard lock(m_layouts->mutex);
        m_layouts->entries.clear();
        return;
    }
    m_layouts = std::make_shared<LayoutCache>();
}

namespace {

using text_layout::Paragraph;
using text_layout::PlacedLine;
using text_layout::Segment;
using text_layout::TextLayout;

constexpr double kUnlimited = 1e7;
// A text is usually measured and drawn at one width, now and then at a
// second (a cell asked for its height at another width).
constexpr size_t kLayoutsKept = 2;
// Counts layouts really built, not those found in the cache. Relaxed order is enough, as no other
// data depends on the counter.
std::atomic<quint64> g_layoutsMade{0};

QFont fontFor(const TextAttributes& a, const AttributedString::DrawingDefaults& defaults) {
    QFont font = a.font ? *a.font : defaults.font;
    if (a.kern && *a.kern != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, *a.kern);
    return font;
}

// A paragraph style on the text is taken whole; the defaults are used only when there is none, so
// the two are not mixed.
ParagraphStyle styleFor(const TextAttributes& a, const AttributedString::DrawingDefaults& defaults) {
    if (a.paragraphStyle)
        return *a.paragraphStyle;
    ParagraphStyle style;
    style.alignment = defaults.alignment;
    style.lineBreakMode = defaults.lineBreakMode;
    style.lineSpacing = defaults.lineSpacing;
    return style;
}

// Builds one paragraph's layout from `segments` (global attributes over
// `text`, which holds the paragraph's characters).
std::unique_ptr<Paragraph> makeParagraph(const QString& text, std::vector<Segment> segments,
                                         const ParagraphStyle& style,
                                         const AttributedString::DrawingDefaults& defaults) {
    auto para = std::make_unique<Paragraph>();
    para->style = style;
    // Characters are replaced one for one, so indices into `shown` still match those of the
    // segments and of the original paragraph.
    QString shown = text;
    QList<QTextLayout::FormatRange> formats;
    for (Segment& seg : segments) {
        QTextLayout::FormatRange range;
        range.start = seg.localStart;
        range.length = seg.localLength;
        QFont font = fontFor(seg.attributes, defaults);
        if (seg.attributes.attachment) {
            // An attachment is a no-break space stretched to its width.
            seg.isAttachment = true;
            for (int i = seg.localStart; i < seg.localStart + seg.localLength; ++i) {
                if (shown.at(i) == kAttachmentChar)
                    shown[i] = QChar(0x00A0);
            }
            // Letter spacing is added to a character's own advance, so it has to make up only the
            // difference: for an attachment 20 wide and a space 4 wide it is 16, and the space
            // then advances by 20.
            const double spaceWidth = QFontMetricsF(font).horizontalAdvance(QChar(0x00A0));
            font.setLetterSpacing(QFont::AbsoluteSpacing,
                                  seg.attributes.attachment->displaySize.width - spaceWidth);
        }
        // A run in the layout's own font needs no format: shaping goes
        // faster without one (colours are drawn from the segments).
        if (!seg.isAttachment && font == defaults.font)
            continue;
        range.format.setFont(font);
        formats.append(range);
    }
    // Moved only now, because the loop above marks the attachment segments that painting relies
    // on.
    para->segments = std::move(segments);
    para->layout = std::make_unique<QTextLayout>(shown, defaults.font);
    QTextOption option;
    // The truncating modes wrap like word wrapping here; layoutText() shortens the last line
    // afterwards.
    switch (style.lineBreakMode) {
    case LineBreakMode::CharWrap: option.setWrapMode(QTextOption::WrapAnywhere); break;
    default: option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere); break;
    }
    // Only justified text is left to Qt. Centred and right-aligned lines stay at the left in the
    // layout and are moved by alignmentShift() when painted.
    if (style.alignment == TextAlignment::Justified)
        option.setAlignment(Qt::AlignJustify);
    para->layout->setTextOption(option);
    if (!formats.isEmpty())
        para->layout->setFormats(formats);
    return para;
}

// Returns the runs cut to [start, end) and counted from `start`, with gaps filled by segments
// without attributes, so the paragraph is covered without holes. For a paragraph from 4 to 10 and
// one run from 2 to 7, the result is {0, 3} with the run's attributes and {3, 3} with none.
std::vector<Segment> segmentsOf(const AttributedString& text, int start, int end) {
    std::vector<Segment> segments;
    int covered = start;
    for (const auto& run : text.runs()) {
        const int is = std::max(run.range.location, start), ie = std::min(run.range.end(), end);
        if (is >= ie)
            continue;
        if (is > covered)
            segments.push_back({covered - start, is - covered, {}, false});
        segments.push_back({is - start, ie - is, run.attributes, false});
        covered = ie;
    }
    if (covered < end)
        segments.push_back({covered - start, end - covered, {}, false});
    return segments;
}

// The tallest attachment that has a character on this line, or 0 when there is none.
double attachmentHeightIn(const Paragraph& para, const QTextLine& line) {
    double height = 0;
    const int from = line.textStart(), to = line.textStart() + line.textLength();
    for (const Segment& seg : para.segments) {
        if (seg.isAttachment && seg.localStart < to && seg.localStart + seg.localLength > from)
            height = std::max(height, seg.attributes.attachment->displaySize.height);
    }
    return height;
}

// For the modes that do not truncate, a text that is cut simply stops after its last line, with no
// mark.
Qt::TextElideMode elideModeFor(LineBreakMode mode) {
    switch (mode) {
    case LineBreakMode::TruncateHead: return Qt::ElideLeft;
    case LineBreakMode::TruncateMiddle: return Qt::ElideMiddle;
    case LineBreakMode::TruncateTail: return Qt::ElideRight;
    default: return Qt::ElideNone;
    }
}

double indentFor(const ParagraphStyle& style, bool firstLine) {
    return firstLine ? style.firstLineHeadIndent : style.headIndent;
}

// Lays `text` out within `size` (a dimension of 0 or less is unlimited).
TextLayout layoutText(const AttributedString& text, Size size, const AttributedString::DrawingDefaults& defaults) {
    g_layoutsMade.fetch_add(1, std::memory_order_relaxed);
    TextLayout result;
    const double width = size.width > 0 ? size.width : kUnlimited;
    const double maxHeight = size.height > 0 ? size.height : kUnlimited;
    const int maxLines = defaults.numberOfLines > 0 ? defaults.numberOfLines : INT_MAX;
    const QString& s = text.string();

    double y = 0;
    double usedWidth = 0;
    bool truncated = false;
    int paraStart = 0;
    // With `<=`, a text that ends in a break gets one more, empty paragraph: for "a\n" the loop
    // runs for start 0 and again for start 2.
    while (paraStart <= s.size() && !truncated) {
        int paraEnd = paraStart;
        while (paraEnd < s.size() && s.at(paraEnd) != QLatin1Char('\n') && s.at(paraEnd) != QChar(0x2029))
            ++paraEnd;
        // The whole paragraph takes the style of its first character; a style that starts further
        // in has no effect on it. An empty paragraph at the end takes the style of the text's last
        // character, the break before it.
        const ParagraphStyle style = styleFor(text.attributesAt(paraStart < s.size() ? paraStart : s.size() - 1), defaults);
        auto para = makeParagraph(s.mid(paraStart, paraEnd - paraStart), segmentsOf(text, paraStart, paraEnd), style,
                                  defaults);
        Paragraph* p = para.get();
        result.paragraphs.push_back(std::move(para));

        p->layout->beginLayout();
        bool firstLine = true;
        while (true) {
            QTextLine line = p->layout->createLine();
            if (!line.isValid())
                break;
            const double indent = indentFor(style, firstLine);
            // Keeps the width positive when the indent is as wide as the space given, or wider.
            line.setLineWidth(std::max(1.0, width - indent));
            // Attachments stand on the baseline, so their height counts as ascent and can push the
            // baseline down.
            double ascent = std::max(line.ascent(), attachmentHeightIn(*p, line));
            const double descent = line.descent();
            double height = ascent + descent + std::max(0.0, line.leading());
            if (style.minimumLineHeight > 0)
                height = std::max(height, style.minimumLineHeight);
            // Applied after the minimum, so when the two conflict the maximum wins.
            if (style.maximumLineHeight > 0)
                height = std::min(height, style.maximumLineHeight);
            const double top = result.lines.empty() ? 0 : y;
            // The first line is placed even if it is taller than the space, so a text that is not
            // empty shows something. The small tolerance keeps rounding from dropping a line that
            // just fits.
            if (!result.lines.empty() && top + height > maxHeight + 0.01) {
                truncated = true;
                break;
            }
            // Extra height goes above the text, as on the phone.
            const double baseline = top + height - descent - std::max(0.0, line.leading());
            // Qt places a line by its top, so the line's own ascent is taken off the baseline.
            // With top 20, height 30, descent 4 and no leading, the baseline is at 46; an ascent
            // of 12 puts the line at 34.
            line.setPosition(QPointF(indent, baseline - line.ascent()));
            result.lines.push_back({p, line, top, height, baseline});
            y = top + height + style.lineSpacing;
            firstLine = false;
            if (int(result.lines.size()) >= maxLines) {
                // Reaching the line limit is a cut only if characters are left in this paragraph
                // or a break follows it. If neither is so, this was the last paragraph and the
                // outer loop ends by itself.
                const bool more = line.textStart() + line.textLength() < p->layout->text().size() || paraEnd < s.size();
                truncated = more;
                break;
            }
        }
        p->layout->endLayout();
        if (!truncated && !result.lines.empty())
            y += style.paragraphSpacing;
        // Skips the break character, which belongs to neither paragraph.
        paraStart = paraEnd + 1;
    }

    // The last line shows where the text was cut, by its line-break mode.
    if (truncated && !result.lines.empty()) {
        PlacedLine& last = result.lines.back();
        // Not always the paragraph laid out last: when the first line of a new paragraph did not
        // fit, the last placed line belongs to the one before it.
        Paragraph* p = last.paragraph;
        const Qt::TextElideMode mode = elideModeFor(p->style.lineBreakMode);
        if (mode != Qt::ElideNone) {
            const int from = last.line.textStart();
            // Takes everything from the line's start to the paragraph's end, not just the line, so
            // that eliding sees the text that would have wrapped. Attachments are already spaces
            // in this text.
            const QString rest = p->layout->text().mid(from);
            const double indent = last.line.position().x();
            // Eliding measures with a single font, so the one at the start of the line stands for
            // the whole line.
            QFont font = defaults.font;
            for (const Segment& seg : p->segments) {
                if (from >= seg.localStart && from < seg.localStart + seg.localLength)
                    font = fontFor(seg.attributes, defaults);
            }
            const double available = std::max(1.0, width - indent);
            const QFontMetricsF metrics(font);
            QString elided = metrics.elidedText(rest, mode, available);
            if (elided == rest && mode == Qt::ElideRight) {
                // The rest fits but text follows it: still mark the cut.
                const QString marked = rest + QChar(0x2026);
                // If the rest has no room for the mark, two ellipses are added to make the text
                // certainly too wide, which forces elidedText() to cut it and leave its own mark.
                elided = metrics.horizontalAdvance(marked) <= available
                             ? marked
                             : metrics.elidedText(rest + QStringLiteral("\u2026\u2026"), mode, available);
            }
            if (elided.isEmpty())
                elided = QString(QChar(0x2026));
            std::vector<Segment> segs;
            if (mode == Qt::ElideRight) {
                // All but the final mark comes from the original text, so the segments can be cut
                // to match. For "Hello w…" 7 characters are kept and the mark gets a segment of
                // its own at {7, 1}, which looks like the last kept segment but without its
                // attachment, or that picture would be drawn in the mark's place.
                const int kept = int(elided.size()) - 1;
                for (const Segment& seg : p->segments) {
                    const int is = std::max(seg.localStart, from), ie = std::min(seg.localStart + seg.localLength, from + kept);
                    if (is < ie)
                        segs.push_back({is - from, ie - is, seg.attributes, false});
                }
                TextAttributes lastAttrs = segs.empty() ? TextAttributes{} : segs.back().attributes;
                lastAttrs.attachment.reset();
                segs.push_back({kept, 1, lastAttrs, false});
            } else {
                // With a cut at the head or in the middle, the characters left no longer line up
                // with the original indices, so the whole line takes the attributes found at its
                // start.
                TextAttributes attrs;
                for (const Segment& seg : p->segments) {
                    if (from >= seg.localStart && from < seg.localStart + seg.localLength)
                        attrs = seg.attributes;
                }
                attrs.attachment.reset();
                segs.push_back({0, int(elided.size()), attrs, false});
            }
            auto cut = makeParagraph(elided, std::move(segs), p->style, defaults);
            cut->layout->beginLayout();
            QTextLine line = cut->layout->createLine();
            // The text is already shortened to fit, so the width is left open to keep it from
            // wrapping again.
            line.setLineWidth(kUnlimited);
            line.setPosition(QPointF(indent, last.baseline - line.ascent()));
            cut->layout->endLayout();
            // Only this line moves over to the new paragraph. The old one stays in `paragraphs`,
            // as earlier lines may still point into it. The line's top, height and baseline also
            // stay as they were.
            last.paragraph = cut.get();
            last.line = line;
            result.paragraphs.push_back(std::move(cut));
        }
    }

    for (const PlacedLine& placed : result.lines) {
        const double indent = placed.line.position().x();
        usedWidth = std::max(usedWidth, indent + placed.line.naturalTextWidth());
    }
    // Taken from the last line's bottom, so the line and paragraph spacing already added to `y`
    // after it does not count.
    const double usedHeight = result.lines.empty() ? 0 : result.lines.back().top + result.lines.back().height;
    result.used = {std::min(width, usedWidth), usedHeight};
    return result;
}

// Horizontal shift of a line for its paragraph's alignment within `width`.
double alignmentShift(const PlacedLine& placed, double width) {
    // For a width of 200, no indent and 120 of text, 80 is free: a centred line moves by 40 and a
    // right-aligned one by 80. A line that is too wide gives a negative value, which is raised to
    // 0 so its start stays visible.
    const double free = width - placed.line.position().x() - placed.line.naturalTextWidth();
    switch (placed.paragraph->style.alignment) {
    case TextAlignment::Center: return std::max(0.0, free / 2);
    case TextAlignment::Right: return std::max(0.0, free);
    default: return 0;
    }
}

void drawDecoration(QPainter& painter, double x1, double x2, double y, double thickness, const QColor& color,
                    UnderlineStyle style) {
    if (style == UnderlineStyle::None || x2 <= x1)
        return;
    const double t = style == UnderlineStyle::Thick ? thickness * 2 : thickness;
    painter.fillRect(QRectF(x1, y - t / 2, x2 - x1, t), color);
    // The first line is centred on `y`, so at thickness 1 it covers -0.5 to 0.5 and the second 1.5
    // to 2.5, which leaves a gap as thick as the lines.
    if (style == UnderlineStyle::Double)
        painter.fillRect(QRectF(x1, y + t * 1.5, x2 - x1, t), color);
}

// The glyphs drawn again in the shadow's colour at its offset; a blur
// radius spreads them over a few faint copies around that place.
void drawShadow(QPainter& painter, const TextShadow& shadow, const QList<QGlyphRun>& glyphs, QPointF origin) {
    if (isClear(shadow.color))
        return;
    const QPointF at = origin + QPointF(shadow.offset.width, shadow.offset.height);
    std::vector<QPointF> places{at};
    double alpha = 1.0;
    if (shadow.blurRadius > 0) {
        const double r = shadow.blurRadius / 2;
        // The shadow's place and four more, half the blur radius to each side, are drawn at a
        // third of the opacity, so they add up where they overlap and fade at the edges.
        places = {at, at + QPointF(r, 0), at - QPointF(r, 0), at + QPointF(0, r), at - QPointF(0, r)};
        alpha = 1.0 / 3;
    }
    painter.save();
    painter.setPen(shadow.color);
    // Multiplied with the painter's present opacity, so a shadow inside faded content fades with
    // it.
    painter.setOpacity(painter.opacity() * alpha);
    for (const QPointF& place : places)
        for (const QGlyphRun& run : glyphs)
            painter.drawGlyphRun(place, run);
    painter.restore();
}

}  // namespace

namespace {

// A default that affects the layout has to be compared here, or a layout made with another value
// would be reused.
bool sameDefaults(const AttributedString::DrawingDefaults& a, const AttributedString::DrawingDefaults& b) {
    return a.color == b.color && a.alignment == b.alignment && a.lineBreakMode == b.lineBreakMode &&
           a.numberOfLines == b.numberOfLines && a.lineSpacing == b.lineSpacing && a.font == b.font;
}

// The display sizes of the text's attachments, in text order: a layout
// made for other sizes is stale.
std::vector<Size> attachmentSizesOf(const AttributedString& text) {
    std::vector<Size> sizes;
    for (const auto& run : text.runs()) {
        if (run.attributes.attachment)
            sizes.push_back(run.attributes.attachment->displaySize);
    }
    return sizes;
}

}  // namespace

quint64 AttributedString::layoutsMade() { return g_layoutsMade.load(std::memory_order_relaxed); }

// The result is shared, so a layout in use stays alive even when the cache drops it or the text
// changes meanwhile.
std::shared_ptr<const TextLayout> AttributedString::layoutFor(Size size, const DrawingDefaults& defaults) const {
    if (!m_layouts)
        m_layouts = std::make_shared<LayoutCache>();
    std::vector<Size> attachmentSizes = attachmentSizesOf(*this);
    {
        const std::lock_guard lock(m_layouts->mutex);
        auto& entries = m_layouts->entries;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->size == size && it->attachmentSizes == attachmentSizes && sameDefaults(it->defaults, defaults)) {
                // Moves the entry found to the front and keeps the order of the others, so the one
                // at the back is always the one unused for longest.
                std::rotate(entries.begin(), it, it + 1);
                return entries.front().layout;
            }
        }
    }
    // Built without the lock, so other copies can look up their layouts meanwhile. Two threads
    // that miss at the same moment each build one, which costs time but gives both a valid layout.
    auto layout = std::make_shared<const TextLayout>(layoutText(*this, size, defaults));
    const std::lock_guard lock(m_layouts->mutex);
    auto& entries = m_layouts->entries;
    entries.insert(entries.begin(), LayoutCache::Entry{size, defaults, std::move(attachmentSizes), layout});
    if (entries.size() > kLayoutsKept)
        entries.resize(kLayoutsKept);
    return layout;
}

Rect AttributedString::boundingRect(Size size, const DrawingDefaults& defaults) const {
    if (m_string.isEmpty())
        return {};
    const auto layout = layoutFor(size, defaults);
    // Rounded up so that a view given this size has room for the text: 99.2 by 20.4 becomes 100 by
    // 21.
    return {0, 0, std::ceil(layout->used.width), std::ceil(layout->used.height)};
}

void AttributedString::draw(QPainter& painter, const Rect& rect, const DrawingDefaults& defaults,
                            std::vector<Rect>* attachmentFrames) const {
    paint(&painter, rect, defaults, attachmentFrames);
}

std::vector<Rect> AttributedString::attachmentFrames(const Rect& rect, const DrawingDefaults& defaults) const {
    std::vector<Rect> frames;
    // Runs the painting code without a painter, so the frames are the same ones draw() would
    // report.
    paint(nullptr, rect, defaults, &frames);
    return frames;
}

void AttributedString::paint(QPainter* painter, const Rect& rect, const DrawingDefaults& defaults,
                             std::vector<Rect>* attachmentFrames) const {
    // Cleared before the check for an empty text, so the caller is not left with frames from an
    // earlier call.
    if (attachmentFrames)
        attachmentFrames->clear();
    if (m_string.isEmpty())
        return;
    // Half a point of extra height keeps the last line when the rectangle was rounded slightly too
    // small. A height of 0 or less stays unlimited.
    const auto kept = layoutFor({rect.width(), rect.height() > 0 ? rect.height() + 0.5 : 0}, defaults);
    const TextLayout& layout = *kept;
    if (painter) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
    }
    for (const PlacedLine& placed : layout.lines) {
        if (placed.top >= rect.height() + 0.5 && rect.height() > 0)
            break;
        const double dx = rect.x() + alignmentShift(placed, rect.width());
        const double dy = rect.y();
        const QTextLine& line = placed.line;
        const int lineStart = line.textStart(), lineEnd = line.textStart() + line.textLength();
        for (const Segment& seg : placed.paragraph->segments) {
            const int from = std::max(seg.localStart, lineStart);
            const int to = std::min(seg.localStart + seg.localLength, lineEnd);
            if (from >= to)
                continue;
            const TextAttributes& a = seg.attributes;
            const QFont font = fontFor(a, defaults);
            const QColor color = a.foregroundColor ? *a.foregroundColor : defaults.color;
            // A positive offset raises the text: it is subtracted below, where y grows downwards.
            const double shift = a.baselineOffset ? *a.baselineOffset : 0;
            const double x1 = dx + line.cursorToX(from), x2 = dx + line.cursorToX(to);
            if (a.backgroundColor && painter)
                painter->fillRect(QRectF(x1, dy + placed.top, x2 - x1, placed.height), *a.backgroundColor);
            if (seg.isAttachment) {
                const TextAttachment& att = *a.attachment;
                for (int i = from; i < to; ++i) {
                    const double ax = dx + line.cursorToX(i);
                    // The attachment's bottom edge stands on the baseline: with the baseline at
                    // 30, a height of 20 and no shift, it reaches from 10 to 30.
                    const Rect frame(ax, dy + placed.baseline - att.displaySize.height - shift, att.displaySize.width,
                                     att.displaySize.height);
                    if (attachmentFrames)
                        attachmentFrames->push_back(frame);
                    if (painter)
                        att.image.draw(*painter, frame);
                }
                continue;
            }
            if (!painter)
                continue;
            // Glyph runs carry their positions within the whole layout, so they are drawn from the
            // rectangle's origin plus the shifts, without adding the line's top.
            const QList<QGlyphRun> glyphs = line.glyphRuns(from, to - from);
            if (a.shadow)
                drawShadow(*painter, *a.shadow, glyphs, QPointF(dx, dy - shift));
            painter->setPen(color);
            for (const QGlyphRun& run : glyphs)
                painter->drawGlyphRun(QPointF(dx, dy - shift), run);
            const QFontMetricsF metrics(font);
            // Never thinner than half a point, so lines under or through small text stay visible.
            const double thickness = std::max(0.5, metrics.lineWidth());
            if (a.strikethroughStyle && *a.strikethroughStyle != UnderlineStyle::None) {
                const QColor strike = a.strikethroughColor ? *a.strikethroughColor : color;
                // Both decorations are measured from the shifted baseline, so they move with
                // raised or lowered text: the strikethrough lies above it, the underline below.
                drawDecoration(*painter, x1, x2, dy + placed.baseline - shift - metrics.strikeOutPos(), thickness,
                               strike, *a.strikethroughStyle);
            }
            if (a.underlineStyle && *a.underlineStyle != UnderlineStyle::None)
                drawDecoration(*painter, x1, x2, dy + placed.baseline - shift + metrics.underlinePos(), thickness,
                               color, *a.underlineStyle);
        }
    }
    if (painter)
        painter->restore();
}

Rect boundingRectOfText(const QString& text, Size size, const QFont& font) {
    AttributedString::DrawingDefaults defaults;
    // The font goes in through the defaults and not as an attribute, so the text's one run needs
    // no format of its own in makeParagraph().
    defaults.font = font;
    return AttributedString(text).boundingRect(size, defaults);
}

}  // namespace os
