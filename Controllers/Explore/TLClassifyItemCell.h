#pragma once

#include "os/ui/CollectionViewCell.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <QPointer>

// One item of the explore page's category grid: an icon over its title.
class TLClassifyItemCell : public os::CollectionViewCell {
    Q_OBJECT
public:
    explicit TLClassifyItemCell(const os::Rect& frame = {});

    os::ImageView* classifyImage() const { return m_classifyImage; }
    os::Label* classifyLabel() const { return m_classifyLabel; }

    // The label's point size: 12, scaled by screen height / 568 on taller screens.
    static double labelFontSize();

    void layoutSubviews() override;

private:
    QPointer<os::ImageView> m_classifyImage;
    QPointer<os::Label> m_classifyLabel;
};
