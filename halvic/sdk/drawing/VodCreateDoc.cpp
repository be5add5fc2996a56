/*
 * Builds the picture of a lecture page from its image and its annotation XML. Each delivery is
 * parsed into records and merged into the page's running list, where erasures remove entries; the
 * whole list is then turned into tools and drawn on a fresh canvas over the page image. addDocInfo
 * has to come first, because it supplies the image and canvas size and empties the running list.
 * The store by key is separate and outlives a page change. The finished picture is kept and handed
 * to the view through the main queue.
 */
#include "halvic/sdk/drawing/VodCreateDoc.h"

#include "halvic/sdk/drawing/ZOQDrawingMarkTools.h"
#include "halvic/sdk/drawing/ZOQDrawingPenTool.h"
#include "halvic/sdk/drawing/ZOQDrawingShapeTools.h"
#include "halvic/sdk/kit/xml/TextValues.h"
#include "halvic/sdk/kit/xml/XmlTree.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/ImageView.h"
#include "os/ui/Screen.h"

#include <QPainter>

#include <algorithm>

using namespace hvkit::xml;

namespace {

constexpr int kErase = 3;

std::string_view orEmpty(std::optional<std::string_view> value)
{
    return value.value_or(std::string_view());
}

// The points of an annotation element: its "p" and "ep" children, "x,y".
std::vector<POINTEX> readPoints(const XmlNode& element)
{
    std::vector<POINTEX> points;
    for (const auto& child : element.children) {
        if (child->name != "p" && child->name != "ep")
            continue;
        // "1.5,2" gives the point (1.5, 2); parts after the second are ignored. An entry with
        // fewer than two parts is skipped, and the points after it move up one index.
        const auto parts = split(child->text.value_or(""), ',');
        if (parts.size() >= 2)
            points.push_back(POINTEX::pointWithX(floatValue(parts[0]), floatValue(parts[1])));
    }
    return points;
}

// The first point goes in as the start, each further one as a step from
// the one before.
void feedSteps(ZOQDrawingTool& tool, const std::vector<POINTEX>& points)
{
    // Points A, B, C become setInitialPoint(A), moveFromPoint(A, B), moveFromPoint(B, C). An empty
    // list leaves the tool untouched.
    for (size_t i = 0; i < points.size(); ++i) {
        const QPointF point(points[i].x, points[i].y);
        if (i == 0)
            tool.setInitialPoint(point);
        else
            tool.moveFromPoint(QPointF(points[i - 1].x, points[i - 1].y), point);
    }
}

}  // namespace

std::optional<std::string_view> VodAnnoInfo::attribute(const std::string& name) const
{
    const auto it = attributes.find(name);
    if (it == attributes.end())
        return std::nullopt;
    // The view points into the map's own string, so it is valid only while this record lives and
    // the entry is unchanged. A missing attribute stays distinct from an empty one.
    return std::string_view(it->second);
}

void VodCreateDoc::addDocInfo(const QMap<QString, QString>& docInfo, const os::Image& docImage)
{
    m_docInfo = docInfo;
    m_pageImage = docImage;
    m_currentImage = docImage;
    // These records belong to the page before; left in place, they would be drawn over the new
    // image.
    m_pageAnnos.clear();
}

QSizeF VodCreateDoc::canvasSize() const
{
    return {m_docInfo.value(QStringLiteral("width")).toDouble(), m_docInfo.value(QStringLiteral("height")).toDouble()};
}

void VodCreateDoc::addAnnotaion(const QString& key, const QString& strAnnoXML)
{
    // Must outlive the parse: the string view passed on does not own its bytes.
    const QByteArray utf8 = strAnnoXML.toUtf8();
    const XmlTreeResult tree = readXmlTree(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (!tree.root)
        return;
    std::vector<VodAnnoInfo> annos;
    for (const auto& element : tree.root->children) {
        VodAnnoInfo info;
        info.attributes = element->attributes;
        info.points = readPoints(*element);
        info.text = element->text;
        annos.push_back(std::move(info));
    }
    // A later delivery under the same key replaces the stored records, while the page's running
    // list still grows by them.
    if (!annos.empty())
        m_annoManage[key] = annos;
    loadLines(annos);
}

void VodCreateDoc::loadLines(const std::vector<VodAnnoInfo>& annos)
{
    // An erasure takes out what it names (every earlier annotation for
    // none); the page is then composed again from its own image.
    for (const VodAnnoInfo& info : annos) {
        if (intValue(orEmpty(info.attribute("type"))) != kErase) {
            m_pageAnnos.push_back(info);
            continue;
        }
        // With ids 5, 7 and 9 on the page, "removed" 7 leaves 5 and 9, and 0 leaves nothing.
        // Records are taken in document order, so an annotation that follows the erasure in the
        // same delivery stays.
        const int64_t removed = longLongValue(orEmpty(info.attribute("removed")));
        std::erase_if(m_pageAnnos, [&](const VodAnnoInfo& kept) {
            return removed == 0 || longLongValue(orEmpty(kept.attribute("id"))) == removed;
        });
    }
    // Tools are rebuilt from the whole list on each call, so removed annotations vanish from the
    // picture. A record lacking the points its kind needs gives no tool and is left out.
    std::vector<std::unique_ptr<ZOQDrawingTool>> tools;
    for (const VodAnnoInfo& info : m_pageAnnos) {
        if (auto tool = toolWithCurrentSettingsToolInfo(info))
            tools.push_back(std::move(tool));
    }
    rgetImage(tools);
}

void VodCreateDoc::rgetImage(const std::vector<std::unique_ptr<ZOQDrawingTool>>& tools)
{
    const QSizeF canvas = canvasSize();
    // A page without a size has nothing to compose on: it stays as it is.
    if (m_pageImage.isNull() || !(canvas.width() > 0) || !(canvas.height() > 0))
        return;
    // A canvas of 800 x 600 points at scale 2 becomes 1600 x 1200 pixels. With the pixel ratio
    // set, the painter works in points, so annotation coordinates need no scaling.
    const double scale = os::Screen::main().scale();
    QImage picture(QSize(qRound(canvas.width() * scale), qRound(canvas.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return;
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the picture is handed on.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stretches the image to the canvas, whatever its own size or proportions.
        painter.drawImage(QRectF(QPointF(0, 0), canvas), m_pageImage.pixels());
        // Each tool starts from full opacity and normal blending, whatever
        // the one before it left.
        for (const auto& tool : tools) {
            painter.save();
            tool->draw(painter);
            painter.restore();
        }
    }
    m_currentImage = os::Image(picture, scale);
    // The closure holds a guarded pointer and its own image, not the composer: if the view is
    // destroyed before it runs, the pointer is null and nothing happens.
    QPointer<os::ImageView> view = mShowDocView;
    const os::Image shown = m_currentImage;
    os::dispatchMain([view, shown] {
        if (view)
            view->setImage(shown);
    });
}

std::unique_ptr<ZOQDrawingTool> VodCreateDoc::toolWithCurrentSettingsToolInfo(const VodAnnoInfo& info)
{
    const int type = intValue(orEmpty(info.attribute("type")));
    const bool pen = type == 2 || type == 10;
    // The reader the annotation layers use: "#RRGGBB,flag", the flag making
    // a pen opaque (non-zero) or a half transparent highlighter (0); a
    // colour without its flag part draws opaque black.
    const std::optional<Rgba> rgba = annoColour(info.attribute("color"), pen);
    const QColor colour = rgba ? QColor::fromRgbF(float(rgba->red), float(rgba->green), float(rgba->blue)) : QColor(Qt::black);
    const double alpha = rgba ? rgba->alpha : 1.0;
    const double width = floatValue(orEmpty(info.attribute("linesize")));
    const qint64 id = longLongValue(orEmpty(info.attribute("id")));
    const auto point = [&](size_t i) { return QPointF(info.points[i].x, info.points[i].y); };

    // Attributes common to the tools. Only the pens pass the colour's alpha; the other kinds pass
    // 1.0, so the colour's flag does not change their line alpha.
    const auto settle = [&](ZOQDrawingTool& tool, double lineAlpha) {
        tool.lineColor = colour;
        tool.lineWidth = width;
        tool.lineAlpha = lineAlpha;
        tool.lineID = id;
        tool.antype = type;
    };

    switch (type) {
    case 1:
    case 9: {
        // A pointer needs its point.
        if (info.points.empty())
            return nullptr;
        auto tool = std::make_unique<ZOQDrawImageTool>();
        settle(*tool, 1.0);
        // Type 1 has a fixed image kind; type 9 takes it from "style".
        tool->imgType = type == 1 ? 1 : intValue(orEmpty(info.attribute("style")));
        tool->drawPoint = point(0);
        return tool;
    }
    case 2:
    case 10: {
        auto tool = std::make_unique<ZOQDrawingPenTool>();
        settle(*tool, alpha);
        feedSteps(*tool, info.points);
        return tool;
    }
    case 4: {
        // A text box needs its corner and its size.
        if (info.points.size() < 2)
            return nullptr;
        auto tool = std::make_unique<ZOQDrawingWordTool>();
        settle(*tool, 1.0);
        tool->fontSize = floatValue(orEmpty(info.attribute("fontsize")));
        // The second point is a width and height, not the opposite corner: "10,20" and "100,50"
        // span (10, 20) to (110, 70).
        tool->drawRect = QRectF(point(0).x(), point(0).y(), point(1).x(), point(1).y());
        const auto text = info.attribute("text");
        // The "text" attribute wins over the character data, even when it is empty. The fallback
        // string is a temporary that lives until the end of this statement, so it has to be copied
        // here.
        tool->drawString = QString::fromStdString(std::string(text ? *text : std::string_view(info.text.value_or(""))));
        return tool;
    }
    case 5:
    case 6:
    case 7:
    case 8: {
        std::unique_ptr<ZOQDrawingTool> tool;
        if (type == 5)
            tool = std::make_unique<ZOQDrawingEllipseTool>();
        else if (type == 6)
            tool = std::make_unique<ZOQDrawingRectangleTool>();
        else
            tool = std::make_unique<ZOQDrawingLineTool>();
        settle(*tool, 1.0);
        // Types 7 and 8 share the line tool and read its style; ellipse and rectangle keep their
        // default line type.
        if (type >= 7)
            tool->lineType = intValue(orEmpty(info.attribute("style")));
        feedSteps(*tool, info.points);
        return tool;
    }
    default:
        // Kinds the composer does not draw (erasures are applied before).
        return std::make_unique<ZOQDrawingEllipseTool>();
    }
}
