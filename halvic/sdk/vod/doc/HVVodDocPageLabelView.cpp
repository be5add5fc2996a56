/*
 * Adapts the live page layer to recorded lectures by turning on pointer drawing and accepting
 * single annotations of three kinds.
 */
#include "halvic/sdk/vod/doc/HVVodDocPageLabelView.h"

#include "halvic/sdk/kit/HalvicKitLog.h"

HVVodDocPageLabelView::HVVodDocPageLabelView(const os::Rect& frame)
    : HVPDocPageLabelView(frame, DocPageLabelTrait{.drawsPointers = true})
{
}

HVVodDocPageLabelView::~HVVodDocPageLabelView()
{
    hvkit::log(__func__, __LINE__, QStringLiteral("********HVVodDocPageLabelView****"));
}

void HVVodDocPageLabelView::drawSomeSpecialAnnos(const std::shared_ptr<HVVodAnnoBase>& special)
{
    // Null is tested first, so the type is never read through an empty pointer.
    if (!special || (special->type != 10 && special->type != 1 && special->type != 9))
        return;
    anno = special;
    setNeedsRedraw();
}
