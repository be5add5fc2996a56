// The recorded lecture's document: the document view in each fit mode with
// every kind of annotation on the page, an image page composed with its
// annotation XML, and the nine drawing tools.
#include "tools/gallery/Gallery.h"

#include "halvic/sdk/drawing/VodCreateDoc.h"
#include "halvic/sdk/drawing/ZOQDrawingMarkTools.h"
#include "halvic/sdk/drawing/ZOQDrawingPenTool.h"
#include "halvic/sdk/drawing/ZOQDrawingShapeTools.h"
#include "halvic/sdk/kit/GLView.h"
#include "halvic/sdk/vod/doc/HVVodDocView.h"

#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

// Slide size in page pixels. The annotation coordinates below are laid out for this 400 by 300
// space, and the composed entry repeats the two numbers as strings in its page info, so a new size
// means moving those by hand too.
constexpr int kVodgPageWidth = 400, kVodgPageHeight = 300;

// A recorded slide: a picture with a title band and bullet lines.
QImage vodgSlide()
{
    // A new QImage holds undefined pixels, so the fill has to come before any drawing that leaves
    // part of the page bare.
    QImage slide(kVodgPageWidth, kVodgPageHeight, QImage::Format_RGB32);
    slide.fill(QColor(248, 248, 240));
    QPainter painter(&slide);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, kVodgPageWidth, 50), QColor(40, 120, 110));
    painter.setPen(Qt::NoPen);
    for (int line = 0; line < 4; ++line) {
        // Rows start at 86, 136, 186 and 236. The bars beside the bullets shrink by 8% of the page
        // width each time: 240, 208, 176, then 144 pixels.
        const int y = 86 + line * 50;
        painter.setBrush(QColor(200, 90, 60));
        painter.drawRect(QRectF(28, y + 3, 10, 10));
        painter.setBrush(QColor(130, 130, 130));
        painter.drawRoundedRect(QRectF(50, y + 2, kVodgPageWidth * (0.6 - 0.08 * line), 12), 4, 4);
    }
    return slide;
}

// Encodes the slide in memory, since drawPage takes a page as encoded bytes with their length
// rather than as a QImage.
QByteArray vodgSlideJpeg()
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    vodgSlide().save(&buffer, "JPG", 90);
    return data;
}

// Fills in only the two fields shared by the kinds used here; the rest keep their class defaults
// until the caller sets them. Nothing ties the type number to the template argument, so each call
// must pair them correctly, as 8 goes with HVVodAnnoLineEx and 5 with HVVodAnnoCircle.
template <class Anno>
std::shared_ptr<Anno> vodgAnno(qint64 type, qint64 id)
{
    auto anno = std::make_shared<Anno>();
    anno->type = type;
    anno->annoID = id;
    return anno;
}

// Every kind the recorded page keeps, the pointer among them.
hvkit::AnnoList vodgEveryKind()
{
    auto stroke = vodgAnno<HVVodAnnoFreePenEx>(10, 1);
    stroke->lineSize = 3;
    stroke->lineColor = QColor(220, 30, 30);
    stroke->points = {{60, 256}, {90, 236}, {120, 266}, {150, 240}, {180, 260}};
    // The same class and type as the stroke above, turned into a highlighter by a wide line and an
    // alpha of 128 out of 255. Centred on y 144 and 12 wide, it spans 138 to 150, exactly the band
    // of the second bullet bar, so the text bar should show through it.
    auto marker = vodgAnno<HVVodAnnoFreePenEx>(10, 2);
    marker->lineSize = 12;
    marker->lineColor = QColor(250, 220, 0, 128);
    marker->points = {{50, 144}, {250, 144}};
    auto text = vodgAnno<HVVodAnnoText>(4, 3);
    text->fontSize = 22;
    text->textColor = QColor(20, 120, 40);
    text->text = QStringLiteral("复习 review");
    text->point = {220, 190};
    // The rectangle is x, y, width and height, so this one ends at 380, 136. The annotation XML
    // further down writes the same ellipse as two corner points instead.
    auto circle = vodgAnno<HVVodAnnoCircle>(5, 4);
    circle->lineSize = 3;
    circle->lineColor = QColor(30, 90, 220);
    circle->rect = {300, 76, 80, 60};
    auto rect = vodgAnno<HVVodAnnoRect>(6, 5);
    rect->lineSize = 2;
    rect->lineColor = QColor(160, 40, 160);
    rect->rect = {20, 80, 170, 36};
    // The three type 8 lines differ by lineType: 1 here, 2 for the arrow, and the class default
    // for the plain one.
    auto dashed = vodgAnno<HVVodAnnoLineEx>(8, 6);
    dashed->lineSize = 2;
    dashed->lineType = 1;
    dashed->lineColor = QColor(220, 30, 30);
    dashed->startPoint = {230, 262};
    dashed->endPoint = {380, 262};
    auto arrow = vodgAnno<HVVodAnnoLineEx>(8, 7);
    arrow->lineSize = 3;
    arrow->lineType = 2;
    arrow->lineColor = QColor(30, 90, 220);
    arrow->startPoint = {250, 160};
    arrow->endPoint = {310, 118};
    auto plain = vodgAnno<HVVodAnnoLineEx>(8, 8);
    plain->lineSize = 2;
    plain->lineColor = QColor(90, 90, 90);
    plain->startPoint = {230, 240};
    plain->endPoint = {380, 240};
    auto pointer = vodgAnno<HVVodAnnoPointEx>(9, 9);
    pointer->pointType = 1;
    pointer->point = {200, 60};
    // The cleaner aims at id 99, which no entry in this list has, so it takes its place among the
    // kinds without naming any of the others for removal.
    auto erase = vodgAnno<HVVodAnnoCleaner>(3, 10);
    erase->removedAnnoID = 99;
    return {stroke, marker, text, circle, rect, dashed, arrow, plain, pointer, erase};
}

// Builds one captioned view per mode. The mode and colours are set before the page is drawn, and
// the annotations are handed over after the page has been displayed.
gallery::Built vodgInMode(qint64 mode, const QString& caption)
{
    auto* view = gallery::canvas(300, 334);
    // The 34 points above the document hold the caption, which makes up the canvas height of 334.
    // The document area is square while the page is 4:3, so the fit modes cannot all give the same
    // picture.
    auto* doc = new HVVodDocView(os::Rect(0, 34, 300, 300));
    doc->setBackgroundColor(QColor(226, 228, 232));
    doc->setHVDocModeType(mode);
    // The same grey as the view background, given as separate channels. Change both together, or
    // the area round the page may show two shades.
    doc->setGlkBackgroundColor(226, 228, 232);
    const QByteArray page = vodgSlideJpeg();
    doc->drawPage(1, page, quint32(page.size()), kVodgPageWidth, kVodgPageHeight, {});
    doc->vodDocSwfView()->glkView()->display();
    doc->vodDrawAnnos(vodgEveryKind());
    view->addSubview(doc);
    auto* label = new os::Label(os::Rect(10, 4, 280, 26));
    label->setText(caption);
    label->setTextColor(gallery::kText);
    view->addSubview(label);
    return gallery::of(view);
}

// The constant exists so that gallery::add runs during static initialisation; its value is not
// read here. The mode number and the caption are separate arguments and must be kept in step.
const bool vodgFill = gallery::add(QStringLiteral("halvic/vod-doc-fill"),
                                   [] { return vodgInMode(1, QStringLiteral("recorded, fill")); });
// Fitting 400 by 300 into the 300 square scales by 0.75, giving 300 by 225 and 75 points of
// background.
const bool vodgAspectFit = gallery::add(QStringLiteral("halvic/vod-doc-aspect-fit"),
                                        [] { return vodgInMode(2, QStringLiteral("recorded, aspect fit")); });
// Covering the square needs a scale of 1, so the page is 400 wide and 100 points of it fall
// outside.
const bool vodgAspectFill = gallery::add(QStringLiteral("halvic/vod-doc-aspect-fill"),
                                         [] { return vodgInMode(3, QStringLiteral("recorded, aspect fill")); });

// An image page and two annotation XML deliveries, composed into one picture.
const bool vodgComposed = gallery::add(QStringLiteral("halvic/vod-composed-page"), [] {
    auto* view = new os::ImageView(os::Rect(0, 0, kVodgPageWidth, kVodgPageHeight));
    // The composer is a local and is gone when the lambda returns, while the view lives on. The
    // finished picture is therefore put into the view before returning.
    VodCreateDoc composer;
    composer.setMShowDocView(view);
    // The timestamp "1" is the key that both annotation deliveries below repeat to name this page.
    composer.addDocInfo({{"timestamp", "1"}, {"width", "400"}, {"height", "300"}}, os::Image(vodgSlide()));
    // Shapes are given here by a start point and an end point. The type numbers do not match those
    // in vodgEveryKind throughout: the two lines are types 7 and 8 here but both 8 there, and the
    // wide stroke is type 2 here but 10 there.
    composer.addAnnotaion("1", QStringLiteral(
        "<module>"
        "<command type=\"6\" id=\"1\" color=\"#FF0000,1\" linesize=\"2\"><p>20,80</p><ep>200,118</ep></command>"
        "<command type=\"7\" id=\"2\" style=\"1\" color=\"#1E5ADC,1\" linesize=\"2\"><p>230,262</p><ep>380,262</ep></command>"
        "<command type=\"8\" id=\"3\" style=\"2\" color=\"#1E5ADC,1\" linesize=\"3\"><p>250,160</p><ep>310,118</ep></command>"
        "<command type=\"2\" id=\"4\" color=\"#FAD200,0\" linesize=\"12\"><p>50,144</p><p>250,144</p></command>"
        "</module>"));
    // A second delivery for the same page, with ids 5 to 8 following on from 1 to 4, so no id is
    // repeated between the two.
    composer.addAnnotaion("1", QStringLiteral(
        "<module>"
        "<command type=\"10\" id=\"5\" color=\"#DC1E1E,1\" linesize=\"3\"><p>60,256</p><p>90,236</p><p>120,266</p><p>150,240</p></command>"
        "<command type=\"5\" id=\"6\" color=\"#1E5ADC,1\" linesize=\"3\"><p>300,76</p><ep>380,136</ep></command>"
        "<command type=\"4\" id=\"7\" color=\"#147828,1\" fontsize=\"20\" text=\"复习 review\"><p>220,180</p><p>170,40</p></command>"
        "<command type=\"9\" id=\"8\" style=\"0\"><p>200,50</p></command>"
        "</module>"));
    // The composed picture reaches the view on the main queue.
    view->setImage(composer.mCurrentImage());
    return gallery::of(view);
});

// The nine tools, each in its cell.
const bool vodgTools = gallery::add(QStringLiteral("halvic/vod-drawing-tools"), [] {
    constexpr int kCell = 110;
    QImage board(kCell * 3 * 2, kCell * 3 * 2, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that drawing is in logical units: the 660 pixel board
    // becomes 330 units, three cells of 110 each way.
    board.setDevicePixelRatio(2);
    board.fill(QColor(250, 250, 250));
    QPainter painter(&board);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue(30, 90, 220);
    // Places a tool by its index, three to a row: index 5 lands at 220, 110. The translation lets
    // each tool use coordinates local to its cell, and save and restore keep it from leaking into
    // the next one. The tool is drawn at once, so it must be fully set up before the call.
    auto cell = [&](int index, const ZOQDrawingTool& tool, const QString& name) {
        const QPointF origin((index % 3) * kCell, (index / 3) * kCell);
        painter.save();
        painter.translate(origin);
        // The eraser's cell gets a coloured ground, against which its stroke can be told from a
        // white cell.
        painter.fillRect(QRectF(4, 4, kCell - 8, kCell - 8), index == 1 ? QColor(200, 200, 120) : QColor(Qt::white));
        tool.draw(painter);
        painter.restore();
        painter.setPen(QColor(90, 90, 90));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
        // The translation has been undone by now, so the origin is added by hand.
        painter.drawText(QRectF(origin + QPointF(6, kCell - 20), QSizeF(kCell - 12, 14)), name);
    };
    ZOQDrawingPenTool pen;
    pen.lineColor = blue;
    pen.lineAlpha = 1;
    pen.lineWidth = 4;
    pen.addPathPreviousPreviousPoint({14, 70}, {35, 20}, {60, 60});
    // Repeats the last two points of the call above and adds one, so the second piece carries on
    // from the first.
    pen.addPathPreviousPreviousPoint({35, 20}, {60, 60}, {96, 24});
    cell(0, pen, QStringLiteral("pen"));
    ZOQDrawingEraserTool eraser;
    eraser.lineWidth = 14;
    eraser.moveFromPoint({14, 50}, {96, 50});
    cell(1, eraser, QStringLiteral("eraser"));
    ZOQDrawingLineTool arrow;
    arrow.lineColor = QColor(220, 30, 30);
    arrow.lineAlpha = 1;
    arrow.lineWidth = 2;
    arrow.lineType = 2;
    arrow.setInitialPoint({16, 76});
    arrow.moveFromPoint({16, 76}, {92, 20});
    cell(2, arrow, QStringLiteral("line (arrow)"));
    ZOQDrawingRectangleTool rect;
    rect.lineColor = QColor(160, 40, 160);
    rect.lineAlpha = 1;
    rect.lineWidth = 3;
    rect.setInitialPoint({16, 18});
    rect.moveFromPoint({16, 18}, {94, 78});
    cell(3, rect, QStringLiteral("rectangle"));
    ZOQDrawingEllipseTool ellipse;
    ellipse.lineColor = QColor(20, 140, 60);
    ellipse.lineAlpha = 1;
    ellipse.fill = true;
    ellipse.setInitialPoint({16, 22});
    ellipse.moveFromPoint({16, 22}, {94, 76});
    cell(4, ellipse, QStringLiteral("ellipse (filled)"));
    ZOQDrawingWordTool word;
    word.lineColor = QColor(40, 40, 40);
    word.fontSize = 13;
    // The box is set directly instead of through start and move points, and is narrow enough to
    // make the text wrap.
    word.drawRect = QRectF(12, 14, 86, 64);
    word.drawString = QStringLiteral("文字 wraps inside its box");
    cell(5, word, QStringLiteral("word"));
    ZOQDrawingPointTool stamp;
    QImage dot(24, 24, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is handed to the stamp.
        QPainter dotPainter(&dot);
        dotPainter.setRenderHint(QPainter::Antialiasing);
        dotPainter.setBrush(QColor(240, 140, 0));
        dotPainter.setPen(Qt::NoPen);
        dotPainter.drawEllipse(QRectF(0, 0, 24, 24));
    }
    stamp.drawImage = dot;
    stamp.setInitialPoint({43, 34});
    cell(6, stamp, QStringLiteral("point"));
    ZOQDrawingCleanTool clean;
    cell(7, clean, QStringLiteral("clean: nothing"));
    ZOQDrawImageTool pointer;
    pointer.setInitialPoint({20, 30});
    cell(8, pointer, QStringLiteral("pointer images"));
    pointer.imgType = 1;
    pointer.setInitialPoint({60, 30});
    // A second pointer image goes into the last cell by hand, because calling the cell helper
    // again would paint its background over the first. The offset of two cells each way is the
    // origin of index 8.
    painter.save();
    painter.translate(2 * kCell, 2 * kCell);
    pointer.draw(painter);
    painter.restore();
    // Painting has to finish before the board is wrapped in an image; the scale of 2 there matches
    // the board's pixel ratio.
    painter.end();
    return gallery::of(new os::ImageView(os::Image(board, 2)));
});

}  // namespace
