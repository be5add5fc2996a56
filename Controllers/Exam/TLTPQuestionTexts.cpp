#include "Controllers/Exam/TLTPQuestionTexts.h"

#include <QCoreApplication>
#include <QThread>

#include <map>
#include <tuple>

namespace {

const QString kParagraphOpen = QStringLiteral("<p>");
const QString kParagraphClose = QStringLiteral("</p>");
const QString kStandIn = QStringLiteral("x");

// Characters HTML shows as they are: no markup, no entity, no white space
// but single blanks between words (HTML folds and trims the others), no
// control or format characters.
bool isPlainWords(QStringView text) {
    if (text.isEmpty() || text.front() == u' ' || text.back() == u' ')
        return false;
    QChar previous;
    for (const QChar c : text) {
        if (c == u'<' || c == u'>' || c == u'&')
            return false;
        if (c == u' ') {
            if (previous == u' ')
                return false;
        } else if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                   c == QChar::ObjectReplacementCharacter) {
            return false;
        }
        previous = c;
    }
    return true;
}

// What decides a plain text's attributes: the options a conversion reads
// for it (no links or pictures in plain words) and its wrapping.
using StandInKey = std::tuple<QString, double, QRgb, double, bool>;

StandInKey keyOf(const os::RichTextOptions& options, bool inParagraph) {
    return {options.fontName, options.defaultFontSize, options.defaultTextColor.rgba(), options.lineHeightMultiple,
            inParagraph};
}

// The stand-ins' attributes (none: it did not convert to one run over the
// word), dropped with the application: they hold its fonts.
std::map<StandInKey, std::optional<os::TextAttributes>>& standIns() {
    static std::map<StandInKey, std::optional<os::TextAttributes>> attributes;
    static const bool dropped = [] {
        qAddPostRoutine([] { standIns().clear(); });
        return true;
    }();
    (void)dropped;
    return attributes;
}

}  // namespace

TLTPQuestionTexts::TLTPQuestionTexts() = default;

TLTPQuestionTexts::~TLTPQuestionTexts() = default;

os::HTMLConverter& TLTPQuestionTexts::converter() {
    if (!m_converter)
        m_converter = std::make_unique<os::HTMLConverter>();
    return *m_converter;
}

std::optional<QString> TLTPQuestionTexts::plainWords(const QString& html, bool* inParagraph) {
    QStringView body(html);
    const bool wrapped = body.startsWith(kParagraphOpen) && body.endsWith(kParagraphClose);
    if (wrapped)
        body = body.mid(kParagraphOpen.size(), body.size() - kParagraphOpen.size() - kParagraphClose.size());
    if (!isPlainWords(body))
        return std::nullopt;
    if (inParagraph)
        *inParagraph = wrapped;
    return body.toString();
}

os::AttributedString TLTPQuestionTexts::convert(const QString& html, const os::RichTextOptions& options) {
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    bool inParagraph = false;
    const std::optional<QString> words = plainWords(html, &inParagraph);
    if (!words)
        return converter().convert(html.toUtf8(), options);
    auto& known = standIns();
    const StandInKey key = keyOf(options, inParagraph);
    auto standIn = known.find(key);
    if (standIn == known.end()) {
        const QString sample = inParagraph ? kParagraphOpen + kStandIn + kParagraphClose : kStandIn;
        const os::AttributedString converted = converter().convert(sample.toUtf8(), options);
        std::optional<os::TextAttributes> attributes;
        if (converted.string() == kStandIn && converted.runs().size() == 1)
            attributes = converted.runs().front().attributes;
        standIn = known.emplace(key, attributes).first;
    }
    if (!standIn->second)
        return converter().convert(html.toUtf8(), options);
    return os::AttributedString(*words, *standIn->second);
}
