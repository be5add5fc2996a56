#pragma once

#include "os/ui/AttributedString.h"

#include <QColor>
#include <QString>

// The thread page's HTML: picture addresses made absolute and the text
// rendered for the header and reply cells.
namespace tl_thread_html {

// Every img src of `html` made absolute against the school's host (and,
// with `unescape`, first percent-decoded as UTF-8 with "\" turned into "/"),
// replaced where it stands in the HTML.
QString withAbsolutePictures(const QString& html, bool unescape);

// The HTML rendered in "HelveticaNeue" at `fontSize` in `textColor`, links
// in the accent colour, lines `lineHeightMultiple` high.
os::AttributedString render(const QString& html, double fontSize, const QColor& textColor, double lineHeightMultiple);

// Whether a reply is a voice reply: its content holds "f":"....mp3", (any case).
bool isVoiceReply(const QString& content);

}  // namespace tl_thread_html
