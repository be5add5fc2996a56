/*
 * Registers a gallery entry that shows formatted text with bold type, a picture and a link. An
 * HTML string becomes an attributed string, its picture is supplied from code, and the text view
 * is measured at its final width before the canvas around it is sized.
 */
#include "tools/gallery/Gallery.h"

#include "os/ui/Color.h"
#include "os/ui/RichText.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// A course cover drawn in code: a gradient with a play mark, wider than
// the text so that the view scales it down.
os::Image courseCover(int width, int height) {
    QImage pixels(width, height, QImage::Format_RGB32);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, width, height);
    fill.setColorAt(0, QColor(64, 140, 230));
    fill.setColorAt(1, QColor(120, 90, 220));
    painter.fillRect(pixels.rect(), fill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 210));
    const QPointF centre(width / 2.0, height / 2.0);
    painter.drawEllipse(centre, height * 0.2, height * 0.2);
    painter.setBrush(QColor(64, 140, 230));
    // For a height of 300, r is 27 and the disc's radius is 60. The triangle reaches from 16.2
    // left of the centre to 27 right of it and 27 up and down, so it stays within the disc.
    const double r = height * 0.09;
    const QPointF play[] = {centre + QPointF(-r * 0.6, -r), centre + QPointF(-r * 0.6, r), centre + QPointF(r, 0)};
    painter.drawPolygon(play, 3);
    painter.end();
    return os::Image(pixels);
}

const bool richTextBlock = gallery::add(QStringLiteral("text/rich-text-picture-link"), [] {
    os::RichTextOptions options;
    options.fontName = QStringLiteral("PingFangSC-Regular");
    options.defaultFontSize = 14;
    options.defaultTextColor = gallery::kText;
    options.lineHeightMultiple = 1.3;
    options.linkColor = QColor(0, 122, 255);
    // The img element provides the attachment that front() takes below. Without it the list would
    // have no first element to fill.
    const os::AttributedString text = os::attributedStringFromHTML(
        "<p><b>课程简介</b></p>"
        "<p>本课程从基础讲起，配有随堂练习。</p>"
        "<p><img src=\"qrc:/gallery/cover.png\" width=\"600\" height=\"300\"></p>"
        "<p>更多内容请看<a href=\"http://127.0.0.1/course/1\">课程主页</a>。</p>",
        options);
    // The picture is there already, so nothing is fetched.
    text.attachments().front()->image = courseCover(600, 300);

    // The height of 10 is provisional. The real one is measured once the text is set, for the same
    // width of 270.
    auto* rich = new os::RichTextView(os::Rect(15, 10, 270, 10));
    rich->setAttributedString(text);
    const double height = rich->contentHeightForWidth(270);
    rich->setFrame(os::Rect(15, 10, 270, height));
    // The extra 20 leaves a margin of 10 above and below, and the width of 300 leaves 15 on either
    // side.
    auto* root = gallery::canvas(300, height + 20);
    root->addSubview(rich);
    return gallery::of(root);
});

}  // namespace
