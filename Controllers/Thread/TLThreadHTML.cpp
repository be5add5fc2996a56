/*
 * Prepares a thread's HTML for display and recognises voice replies by their content. The
 * functions keep no page state, and render passes its HTML on unchanged, so picture addresses have
 * to be rewritten before it is called.
 */
#include "Controllers/Thread/TLThreadHTML.h"

#include "Helpers/NSString+Extensions.h"
#include "Helpers/TLTools.h"
#include "os/ui/RichText.h"

#include <QRegularExpression>
#include <QUrl>

namespace tl_thread_html {

QString withAbsolutePictures(const QString& html, bool unescape) {
    QString result = html;
    for (const QString& found : NSStringExtensions::imageURLsInHtmlTag(html, false)) {
        QString address = found;
        // Decoding comes first so that an encoded backslash is turned too: "a%5Cb.png" becomes
        // "a\b.png", then "a/b.png".
        if (unescape)
            address = QUrl::fromPercentEncoding(address.toUtf8()).replace(QLatin1Char('\\'), QLatin1Char('/'));
        const std::optional<QUrl> absolute = TLTools::completeURLWithHost(QUrl(address));
        // An address that cannot be completed stays as it was written.
        if (absolute)
            result.replace(found, absolute->toString());
    }
    return result;
}

os::AttributedString render(const QString& html, double fontSize, const QColor& textColor,
                            double lineHeightMultiple) {
    os::RichTextOptions options;
    options.fontName = QStringLiteral("HelveticaNeue");
    options.defaultFontSize = fontSize;
    options.defaultTextColor = textColor;
    options.linkColor = os::rgb(255, 114, 0);
    options.lineHeightMultiple = lineHeightMultiple;
    return os::attributedStringFromHTML(html.toUtf8(), options);
}

bool isVoiceReply(const QString& content) {
    // The closing comma is required: {"f":"a.mp3","n":1} matches, {"f":"a.mp3"} does not.
    static const QRegularExpression voice(QStringLiteral("\"f\":\".*?mp3\","),
                                          QRegularExpression::CaseInsensitiveOption);
    return voice.match(content).hasMatch();
}

}  // namespace tl_thread_html
