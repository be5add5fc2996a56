#pragma once

#include "os/ui/Image.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace os {

class View;

// A button of a navigation bar (left, right or back): a title, an image or
// a view of the caller's, with an action. Only a description: the bar
// builds the view that shows it, and rebuilds it when the item changes.
class BarButtonItem : public QObject {
    Q_OBJECT
public:
    enum class Style { Plain, Done };
    using Action = std::function<void(BarButtonItem*)>;

    BarButtonItem(const QString& title, Style style, Action action, QObject* owner = nullptr);
    BarButtonItem(const Image& image, Style style, Action action, QObject* owner = nullptr);
    // A view of the caller's shown as is (the item owns it); taps reach the view.
    explicit BarButtonItem(View* customView, QObject* owner = nullptr);
    ~BarButtonItem() override;

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    Image image() const { return m_image; }
    void setImage(const Image& image);
    View* customView() const { return m_customView; }
    void setCustomView(View* view);
    Style style() const { return m_style; }
    void setStyle(Style style);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Invalid: the bar's tint colour.
    QColor tintColor() const { return m_tintColor; }
    void setTintColor(const QColor& color);
    // A badge on the button: a null text shows none, an empty one a dot;
    // its centre sits at the button's top-right corner moved by the offset.
    QString badgeValue() const { return m_badgeValue; }
    void setBadgeValue(const QString& value);
    QColor badgeColor() const { return m_badgeColor; }
    void setBadgeColor(const QColor& color);
    Point badgeCenterOffset() const { return m_badgeCenterOffset; }
    void setBadgeCenterOffset(Point offset);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    void setAction(Action action) { m_action = std::move(action); }

    // Runs the action (when enabled); what a tap on the item's view does.
    void trigger();

signals:
    void changed();

private:
    QString m_title;
    Image m_image;
    QPointer<View> m_customView;
    Style m_style = Style::Plain;
    bool m_enabled = true;
    QColor m_tintColor;
    int m_tag = 0;
    QString m_badgeValue;
    QColor m_badgeColor;
    Point m_badgeCenterOffset;
    Action m_action;
};

}  // namespace os
