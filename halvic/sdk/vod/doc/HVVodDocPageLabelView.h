#pragma once

#include "halvic/sdk/live/doc/HVPDocPageLabelView.h"
#include "halvic/sdk/vod/doc/HVVodDocPage.h"

// The transparent layer over a recorded lecture's page: every annotation of
// the page, its pointer among them, mapped by the renderer's scale and offset.
class HVVodDocPageLabelView : public HVPDocPageLabelView {
    Q_OBJECT
public:
    explicit HVVodDocPageLabelView(const os::Rect& frame = {});
    ~HVVodDocPageLabelView() override;

    // A free pen (10), a point (1) or a pointer (9) becomes the single
    // mode's annotation and the layer redraws; other kinds are ignored.
    void drawSomeSpecialAnnos(const std::shared_ptr<HVVodAnnoBase>& anno);
};
