#pragma once

#include "os/ui/CellBackgrounds.h"
#include "os/ui/CollectionReusableView.h"

#include <QString>

#include <functional>

namespace os {

// One item of a collection view. Its own views go into contentView(),
// which fills the cell. Like a table cell it is recycled by reuse
// identifier: the collection view calls prepareForReuse() before handing
// it out for another item.
class CollectionViewCell : public CollectionReusableView {
    Q_OBJECT
public:
    explicit CollectionViewCell(const Rect& frame = {});
    ~CollectionViewCell() override;

    View* contentView() const { return m_contentView; }

    // Behind the content; the selected one replaces it while the cell is
    // selected or highlighted.
    View* backgroundView() const { return m_backgrounds.normal; }
    void setBackgroundView(View* view);
    View* selectedBackgroundView() const { return m_backgrounds.selected; }
    void setSelectedBackgroundView(View* view);

    bool selected() const { return m_selected; }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool highlighted() const { return m_highlighted; }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);

    // Clears selection and highlight; subclasses reset their own state and call it.
    void prepareForReuse() override;

    void layoutSubviews() override;

private:
    void updateBackgrounds();

    View* m_contentView = nullptr;
    CellBackgrounds m_backgrounds;
    bool m_selected = false;
    bool m_highlighted = false;
};

// Makes a cell for a reuse identifier (what registering a cell class does).
using CollectionViewCellFactory = std::function<CollectionViewCell*(const QString& reuseIdentifier)>;

}  // namespace os
