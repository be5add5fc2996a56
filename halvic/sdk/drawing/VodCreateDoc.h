#pragma once

#include "halvic/sdk/drawing/ZOQDrawingTool.h"
#include "os/ui/Image.h"

#include <QMap>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace os {
class ImageView;
}

// One annotation point in page units.
struct POINTEX {
    float x = 0;
    float y = 0;
    static POINTEX pointWithX(float x, float y) { return {x, y}; }
};

// An annotation as the composer passes it around: the element's attributes,
// its points ("p" and "ep" alike, in document order) and its character data.
struct VodAnnoInfo {
    std::map<std::string, std::string> attributes;
    std::vector<POINTEX> points;
    std::optional<std::string> text;

    std::optional<std::string_view> attribute(const std::string& name) const;
};

// Composes an image page of a recorded lecture with its annotations: each
// annotation becomes a drawing tool, and the page image with every tool of
// the page drawn in order becomes the picture shown. The annotations of a
// page stack up across its deliveries; an erasure takes what it erases out
// and the page is composed again from its image; a new page image starts
// afresh. Main thread.
class VodCreateDoc {
public:
    VodCreateDoc() = default;

    // The view that shows the composed page (not owned).
    void setMShowDocView(os::ImageView* view) { mShowDocView = view; }
    // A new page: its description ("timestamp", "width", "height" in
    // points) and its image. Nothing is drawn yet.
    void addDocInfo(const QMap<QString, QString>& docInfo, const os::Image& docImage);
    // An annotation XML of the page under `key`: parsed, kept, composed.
    // XML that does not parse changes nothing.
    void addAnnotaion(const QString& key, const QString& strAnnoXML);

    // The tool one annotation becomes; a kind the composer does not draw
    // gives an empty ellipse tool, which draws nothing.
    static std::unique_ptr<ZOQDrawingTool> toolWithCurrentSettingsToolInfo(const VodAnnoInfo& info);

    const QMap<QString, QString>& mDocInfoManage() const { return m_docInfo; }
    const std::map<QString, std::vector<VodAnnoInfo>>& mAnnoManage() const { return m_annoManage; }
    const os::Image& mCurrentImage() const { return m_currentImage; }
    // The canvas size of the page in points (0 x 0 before a page).
    QSizeF canvasSize() const;

private:
    void loadLines(const std::vector<VodAnnoInfo>& annos);
    void rgetImage(const std::vector<std::unique_ptr<ZOQDrawingTool>>& tools);

    QPointer<os::ImageView> mShowDocView;
    QMap<QString, QString> m_docInfo;
    std::map<QString, std::vector<VodAnnoInfo>> m_annoManage;
    os::Image m_pageImage;     // the page as delivered
    os::Image m_currentImage;  // the page with its annotations
    std::vector<VodAnnoInfo> m_pageAnnos;  // what lies on the current page
};
