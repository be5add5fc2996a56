/*
 * Converts parsed annotation records into model objects. makeAnno calls make, which switches on
 * the record's type, builds the matching class and copies the fields that class has; pen and boxed
 * cover the shapes that share fields. makeAnno then stamps type and annoID on the result, while
 * pageID and docID keep their defaults.
 */
#include "halvic/sdk/kit/doc/AnnoModel.h"

#include "halvic/sdk/kit/RecordText.h"

namespace hvkit {

namespace {

QPointF toPoint(const xml::AnnoPoint& p) { return QPointF(p.x, p.y); }

// Keeps an absent colour absent, which leaves the choice of a fallback to annoColor at drawing
// time.
std::optional<QColor> optionalColor(const std::optional<xml::Rgba>& rgba)
{
    return rgba ? std::optional<QColor>(hvkit::toColor(*rgba)) : std::nullopt;
}

// Fills the shared pen fields through the typed pointer and returns owner for the caller to hand
// on; both arguments must refer to the same object.
template <class Pen>
std::shared_ptr<AnnoBase> pen(const xml::AnnoRecord& r, Pen* p, std::shared_ptr<AnnoBase> owner)
{
    p->lineSize = r.lineSize;
    p->lineColor = optionalColor(r.color);
    for (const auto& point : r.points)
        p->points.append(toPoint(point));
    return owner;
}

template <class Boxed>
std::shared_ptr<AnnoBase> boxed(const xml::AnnoRecord& r)
{
    auto b = std::make_shared<Boxed>();
    b->lineSize = r.lineSize;
    b->lineColor = optionalColor(r.color);
    // Stored as recorded, without normalising: a width of -20 stays -20 until the painter draws
    // it.
    b->rect = QRectF(r.rect.x, r.rect.y, r.rect.width, r.rect.height);
    return b;
}

std::shared_ptr<AnnoBase> make(const xml::AnnoRecord& r)
{
    switch (r.type) {
    case xml::kAnnoPoint:
    case xml::kAnnoPointEx: {
        // The plain kind is made here; the other kind leaves p null and is built below, where
        // pointType can be set before the pointer narrows to the base class.
        std::shared_ptr<AnnoPoint> p = r.type == xml::kAnnoPoint ? std::make_shared<AnnoPoint>() : nullptr;
        if (!p) {
            auto ex = std::make_shared<AnnoPointEx>();
            ex->pointType = r.pointType;
            p = ex;
        }
        p->point = toPoint(r.point);
        return p;
    }
    case xml::kAnnoFreePen: {
        auto p = std::make_shared<AnnoFreePen>();
        return pen(r, p.get(), p);
    }
    case xml::kAnnoFreePenEx: {
        auto p = std::make_shared<AnnoFreePenEx>();
        p->stepType = r.stepType;
        return pen(r, p.get(), p);
    }
    case xml::kAnnoCleaner: {
        auto c = std::make_shared<AnnoCleaner>();
        c->removedAnnoID = r.removedAnnoID;
        return c;
    }
    case xml::kAnnoText: {
        auto t = std::make_shared<AnnoText>();
        t->fontSize = r.fontSize;
        t->textColor = optionalColor(r.color);
        t->text = recordText(r.text);
        t->point = toPoint(r.point);
        return t;
    }
    case xml::kAnnoCircle:
        return boxed<AnnoCircle>(r);
    case xml::kAnnoRect:
        return boxed<AnnoRect>(r);
    case xml::kAnnoLine:
    case xml::kAnnoLineEx: {
        std::shared_ptr<AnnoLine> l = r.type == xml::kAnnoLine ? std::make_shared<AnnoLine>() : nullptr;
        if (!l) {
            auto ex = std::make_shared<AnnoLineEx>();
            ex->lineType = r.lineType;
            l = ex;
        }
        l->lineSize = r.lineSize;
        l->lineColor = optionalColor(r.color);
        l->startPoint = toPoint(r.startPoint);
        l->endPoint = toPoint(r.endPoint);
        return l;
    }
    default:
        return nullptr;
    }
}

}  // namespace

QColor toColor(const xml::Rgba& rgba) { return QColor::fromRgbF(rgba.red, rgba.green, rgba.blue, rgba.alpha); }

std::shared_ptr<AnnoBase> makeAnno(const xml::AnnoRecord& record)
{
    std::shared_ptr<AnnoBase> anno = make(record);
    // A type that make does not know gives null and is returned as it is. Otherwise type must be
    // the value make switched on, because the painter picks its casts by it.
    if (anno) {
        anno->type = record.type;
        anno->annoID = record.annoID;
    }
    return anno;
}

}  // namespace hvkit
