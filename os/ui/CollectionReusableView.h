#pragma once

#include "os/ui/View.h"

#include <QString>

#include <functional>

namespace os {

// The kinds of supplementary views a flow layout places around a section.
inline const QString kCollectionElementKindSectionHeader = QStringLiteral("CollectionElementKindSectionHeader");
inline const QString kCollectionElementKindSectionFooter = QStringLiteral("CollectionElementKindSectionFooter");

// A view a collection view recycles by reuse identifier: the base of its
// cells and of its supplementary (section header and footer) views.
// prepareForReuse() runs before the view is handed out again.
class CollectionReusableView : public View {
    Q_OBJECT
public:
    explicit CollectionReusableView(const Rect& frame = {});
    ~CollectionReusableView() override;

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    // Set by the collection view that makes the view.
    void setReuseIdentifier(const QString& identifier) { m_reuseIdentifier = identifier; }
    // The kind of supplementary view (empty for a cell or a view that never
    // went through a collection view); set by the collection view that
    // shows it, so it can pool it again by kind.
    QString elementKind() const { return m_elementKind; }
    void setElementKind(const QString& kind) { m_elementKind = kind; }

    // Subclasses reset their own state and call it.
    virtual void prepareForReuse();

private:
    QString m_reuseIdentifier;
    QString m_elementKind;
};

// Makes a supplementary view for a reuse identifier (what registering a
// supplementary view class does).
using CollectionReusableViewFactory = std::function<CollectionReusableView*(const QString& reuseIdentifier)>;

}  // namespace os
