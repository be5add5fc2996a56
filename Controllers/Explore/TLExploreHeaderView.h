#pragma once

#include "os/ui/Button.h"
#include "os/ui/CollectionReusableView.h"
#include "os/ui/Label.h"

#include <QPointer>
#include <QString>

#include <functional>

// The header of an explore page column: its title and a "more" link.
class TLExploreHeaderView : public os::CollectionReusableView {
    Q_OBJECT
public:
    explicit TLExploreHeaderView(const os::Rect& frame = {});

    QString headerTitleString() const { return m_headerTitleString; }
    void setHeaderTitleString(const QString& title);
    // Run by the "more" button when set.
    void setMoreAction(std::function<void()> action) { m_moreAction = std::move(action); }

    os::Label* titleLabel() const { return m_titleLabel; }
    os::Button* moreButton() const { return m_moreButton; }

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    QPointer<os::Label> m_titleLabel;
    QPointer<os::Button> m_moreButton;
    QString m_headerTitleString;
    std::function<void()> m_moreAction;
};

// The plain footer under an explore page column.
class TLExploreFooterView : public os::CollectionReusableView {
    Q_OBJECT
public:
    explicit TLExploreFooterView(const os::Rect& frame = {});
};
