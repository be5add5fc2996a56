#pragma once

#include "halvic/sdk/kit/xml/AnnotationReader.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

// The page and annotation model of both sides (the live classroom and the
// recorded lectures name these classes each in their own way). Coordinates
// are in page units; code that draws or files annotations switches on `type`.
namespace hvkit {

class AnnoBase {
public:
    virtual ~AnnoBase() = default;
    quint32 pageID = 0;
    quint32 docID = 0;
    qint64 type = 0;
    qint64 annoID = 0;
};

class AnnoPoint : public AnnoBase {
public:
    QPointF point;
};

class AnnoPointEx : public AnnoPoint {
public:
    quint8 pointType = 0;  // 0 cross, other values arrow
};

class AnnoFreePen : public AnnoBase {
public:
    quint8 lineSize = 0;
    QList<QPointF> points;  // in drawing order
    std::optional<QColor> lineColor;
};

class AnnoFreePenEx : public AnnoFreePen {
public:
    quint8 stepType = 0;  // 1 begin, 2 add, 3 end, 0 none
};

class AnnoCleaner : public AnnoBase {
public:
    qint64 removedAnnoID = 0;  // 0: all
};

class AnnoText : public AnnoBase {
public:
    quint8 fontSize = 0;
    std::optional<QColor> textColor;
    QString text;  // null: none
    QPointF point;
};

class AnnoCircle : public AnnoBase {
public:
    quint8 lineSize = 0;
    std::optional<QColor> lineColor;
    QRectF rect;  // may have a negative width or height
};

class AnnoRect : public AnnoBase {
public:
    quint8 lineSize = 0;
    std::optional<QColor> lineColor;
    QRectF rect;
};

class AnnoLine : public AnnoBase {
public:
    quint8 lineSize = 0;
    std::optional<QColor> lineColor;
    QPointF startPoint;
    QPointF endPoint;
};

class AnnoLineEx : public AnnoLine {
public:
    quint8 lineType = 0;  // 1 dashed, 2 arrow at the end, other values plain
};

using AnnoList = QList<std::shared_ptr<AnnoBase>>;

// The page currently shown. Its size keeps 32 bits: pages wider or taller
// than 32767 units exist.
class DocPage {
public:
    qint32 pageWidth = 0;
    qint32 pageHeight = 0;
    quint32 pageID = 0;
    QByteArray pageData;
    QMap<QString, std::shared_ptr<AnnoBase>> annos;  // keyed by the decimal annoID
};

// A document record.
class Document {
public:
    bool savedOnServer = false;
    quint32 docID = 0;
    qint32 currentPageIndex = 0;
    QMap<QString, std::shared_ptr<DocPage>> pages;
    QString docName;
    qint64 ownerID = 0;
};

QColor toColor(const xml::Rgba& rgba);
// The model object of a record, of the class its kind names.
std::shared_ptr<AnnoBase> makeAnno(const xml::AnnoRecord& record);

}  // namespace hvkit
