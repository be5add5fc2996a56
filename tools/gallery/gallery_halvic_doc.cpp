// The live class's document view: a slide in each fit mode with every kind
// of annotation on it and a pen stroke still being drawn, and the
// placeholder shown while no page is open.
#include "tools/gallery/Gallery.h"

#include "halvic/sdk/kit/GLView.h"
#include "halvic/sdk/live/doc/HVPDocView.h"

#include "os/ui/Label.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

// The slide's pixels and the size passed to drawPage both come from here. The annotation
// coordinates below are plain numbers chosen for this size, so they have to be moved by hand if it
// changes.
constexpr int kHvdocPageWidth = 400, kHvdocPageHeight = 300;

// A slide as the converter sends it: a JPEG picture with a title band.
QByteArray hvdocSlideJpeg()
{
    QImage slide(kHvdocPageWidth, kHvdocPageHeight, QImage::Format_RGB32);
    slide.fill(QColor(252, 250, 244));
    QPainter painter(&slide);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, kHvdocPageWidth, 56), QColor(38, 86, 150));
    painter.setPen(Qt::NoPen);
    // Four bullet rows at y = 90, 138, 186 and 234, with bars 248, 212, 176 and 140 wide. The dot
    // and its bar share the centre line y + 8.
    for (int line = 0; line < 4; ++line) {
        const int y = 90 + line * 48;
        painter.setBrush(QColor(214, 120, 44));
        painter.drawEllipse(QPointF(34, y + 8), 6, 6);
        painter.setBrush(QColor(120, 120, 120));
        painter.drawRoundedRect(QRectF(52, y + 2, kHvdocPageWidth * (0.62 - 0.09 * line), 12), 4, 4);
    }
    // Painting has to be finished before the image is encoded, so the painter is ended here and
    // not left to its destructor.
    painter.end();
    QByteArray data;
    // The buffer writes straight into data, which is declared first and so outlives it.
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    slide.save(&buffer, "JPG", 90);
    return data;
}

// Fills in the two fields that each annotation needs. Nothing ties the type number to the class,
// so the caller has to pair them, for example 2 with HVPAnnoFreePen and 6 with HVPAnnoRect.
template <class Anno>
std::shared_ptr<Anno> hvdocAnno(qint64 type, qint64 id)
{
    auto anno = std::make_shared<Anno>();
    anno->type = type;
    anno->annoID = id;
    return anno;
}

// One of every kind the page keeps, in page units of the 400 x 300 slide.
hvkit::AnnoList hvdocEveryKind()
{
    auto pen = hvdocAnno<HVPAnnoFreePen>(2, 1);
    pen->lineSize = 3;
    pen->lineColor = QColor(220, 30, 30);
    pen->points = {{60, 250}, {90, 232}, {120, 262}, {150, 238}, {180, 258}};
    // Same class and type as the pen; only width and colour make it a highlighter. It is 12 wide
    // around y = 143, so it covers 137 to 149 and lies over the slide's second bar, which spans
    // 140 to 152.
    auto marker = hvdocAnno<HVPAnnoFreePen>(2, 2);
    marker->lineSize = 12;
    marker->lineColor = QColor(250, 220, 0, 128);  // a translucent highlighter
    marker->points = {{52, 143}, {250, 143}};
    auto text = hvdocAnno<HVPAnnoText>(4, 3);
    text->fontSize = 22;
    text->textColor = QColor(20, 120, 40);
    text->text = QStringLiteral("重点 key point");
    text->point = {220, 196};
    auto circle = hvdocAnno<HVPAnnoCircle>(5, 4);
    circle->lineSize = 3;
    circle->lineColor = QColor(30, 90, 220);
    circle->rect = {300, 80, 80, 60};
    auto rect = hvdocAnno<HVPAnnoRect>(6, 5);
    rect->lineSize = 2;
    rect->lineColor = QColor(160, 40, 160);
    rect->rect = {24, 84, 170, 34};
    auto plain = hvdocAnno<HVPAnnoLine>(7, 6);
    plain->lineSize = 2;
    plain->lineColor = QColor(90, 90, 90);
    plain->startPoint = {230, 240};
    plain->endPoint = {380, 240};
    // The dashed line and the arrow are the same class with the same type 8. lineType alone tells
    // them apart, 1 for the dashes and 2 for the arrow.
    auto dashed = hvdocAnno<HVPAnnoLineEx>(8, 7);
    dashed->lineSize = 2;
    dashed->lineType = 1;
    dashed->lineColor = QColor(220, 30, 30);
    dashed->startPoint = {230, 260};
    dashed->endPoint = {380, 260};
    auto arrow = hvdocAnno<HVPAnnoLineEx>(8, 8);
    arrow->lineSize = 3;
    arrow->lineType = 2;
    arrow->lineColor = QColor(30, 90, 220);
    arrow->startPoint = {250, 160};
    arrow->endPoint = {310, 120};
    auto colourless = hvdocAnno<HVPAnnoRect>(6, 9);  // its colour text was malformed: black
    colourless->lineSize = 2;
    colourless->rect = {330, 200, 50, 24};
    // Names id 99, which no annotation in this list has, so the eraser is present without taking
    // one of the others away.
    auto erase = hvdocAnno<HVPAnnoCleaner>(3, 10);
    erase->removedAnnoID = 99;
    return {pen, marker, text, circle, rect, plain, dashed, arrow, colourless, erase};
}

// The teacher's stroke, still being drawn: the pencil at its end.
std::shared_ptr<HVPAnnoFreePenEx> hvdocStrokeInProgress()
{
    // Its id 20 stays clear of the ids 1 to 10 in hvdocEveryKind, because both go to the same
    // drawing view.
    auto step = hvdocAnno<HVPAnnoFreePenEx>(10, 20);
    step->stepType = 2;
    step->lineSize = 4;
    step->lineColor = QColor(255, 110, 0);
    step->points = {{240, 70}, {262, 96}, {290, 84}, {320, 106}, {346, 96}};
    return step;
}

// Draws the same page and annotations in any mode, so the entries differ only in fit and caption.
// The canvas is 334 high: 34 for the caption and a 300 x 300 square for the document. A 4:3 page
// in a square makes the modes easy to tell apart: aspect fit scales by 0.75 to 300 x 225, while
// aspect fill keeps 400 x 300 and cuts 100 off the width.
gallery::Built hvdocInMode(qint64 mode, const QString& caption)
{
    auto* view = gallery::canvas(300, 334);
    auto* doc = new HVPDocView(os::Rect(0, 34, 300, 300));
    doc->setBackgroundColor(QColor(226, 228, 232));
    doc->setHVDocModeType(mode);
    // The same colour as the view's own background, so no edge shows between the two where the
    // page leaves space.
    doc->setGlkBackgroundColor(226, 228, 232);
    doc->drawPage(hvdocSlideJpeg(), kHvdocPageWidth, kHvdocPageHeight);
    // Laid out first, as in a class: the layers then know where the page is.
    doc->pageDrawingView()->glkView()->display();
    doc->pageDrawingView()->drawAnnos(hvdocEveryKind());
    // Sent in a second call, after the finished annotations, because it stands for a stroke that
    // arrives while they are already on the page.
    doc->pageDrawingView()->drawAnnos({hvdocStrokeInProgress()});
    view->addSubview(doc);
    auto* label = new os::Label(os::Rect(10, 4, 280, 26));
    label->setText(caption);
    label->setTextColor(gallery::kText);
    view->addSubview(label);
    return gallery::of(view);
}

// The mode numbers and captions belong together: 1 stretches, 2 fits the whole page and 3 covers
// the view.
const bool hvdocFill = gallery::add(QStringLiteral("halvic/doc-fill"),
                                    [] { return hvdocInMode(1, QStringLiteral("fill: stretched to the view")); });
const bool hvdocAspectFit = gallery::add(QStringLiteral("halvic/doc-aspect-fit"),
                                         [] { return hvdocInMode(2, QStringLiteral("aspect fit: all of the page")); });
const bool hvdocAspectFill = gallery::add(QStringLiteral("halvic/doc-aspect-fill"),
                                          [] { return hvdocInMode(3, QStringLiteral("aspect fill: the view covered")); });

// drawPage is never called here, which is what leaves the placeholder in view.
const bool hvdocPlaceholder = gallery::add(QStringLiteral("halvic/doc-placeholder"), [] {
    auto* doc = new HVPDocView(os::Rect(0, 0, 300, 200));
    doc->setBackgroundColor(QColor(226, 228, 232));
    return gallery::of(doc);
});

}  // namespace
