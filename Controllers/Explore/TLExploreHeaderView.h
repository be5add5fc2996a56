#pragma once

#include "os/ui/DrawnText.h"
#include "os/ui/CollectionReusableView.h"
#include "os/ui/Control.h"

#include <QPointer>
#include <QString>

#include <functional>

// A column header's "more" link: a tappable area that draws its title
// centred, as a custom button of that title and colour would (its press
// changes nothing on screen). The title's size is measured once per text
// and font for every header.
class TLExploreMoreControl : public os::Control {
    Q_OBJECT
public:
    TLExploreMoreControl(const QString& title, const QColor& color);

    const os::DrawnText& title() const { return m_title; }

    void layoutSubviews() override;

protected:
    void draw(QPainter& painter, const os::Rect& rect) override;

private:
    os::DrawnText m_title;
};

// The header of an explore page column: its title and a "more" link. The
// header draws its title itself, as a label in its place would.
class TLExploreHeaderView : public os::CollectionReusableView {
    Q_OBJECT
public:
    explicit TLExploreHeaderView(const os::Rect& frame = {});

    QString headerTitleString() const { return m_headerTitleString; }
    void setHeaderTitleString(const QString& title);
    // Run by the "more" link when set.
    void setMoreAction(std::function<void()> action) { m_moreAction = std::move(action); }

    // The title as drawn.
    const os::DrawnText& titleLabel() const { return m_title; }
    TLExploreMoreControl* moreButton() const { return m_moreButton; }

    void prepareForReuse() override;
    void layoutSubviews() override;

protected:
    void draw(QPainter& painter, const os::Rect& rect) override;

private:
    os::DrawnText m_title;
    QPointer<TLExploreMoreControl> m_moreButton;
    QString m_headerTitleString;
    std::function<void()> m_moreAction;
};

// The plain footer under an explore page column.
class TLExploreFooterView : public os::CollectionReusableView {
    Q_OBJECT
public:
    explicit TLExploreFooterView(const os::Rect& frame = {});
};
