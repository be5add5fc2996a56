#pragma once

#include "os/ui/ScrollViewAccessory.h"

#include <QString>

#include <functional>
#include <map>

namespace os {

class ActivityIndicator;
class Label;

enum class RefreshHeaderState {
    // At rest or pulled less than the header's height: letting go springs back.
    Pulling,
    // Pulled past the header's height while the finger is down: letting go refreshes.
    Ready,
    // The action runs; the header stays in view until endRefreshing().
    Refreshing,
};

// Pull-to-refresh for any scroll view (tables and collection views too).
// The header sits above the content (at y = -height in content
// coordinates) and shows while the content is pulled down: a state text,
// a last-updated text and an activity indicator. A drag that lets go past
// the header's height starts refreshing: the header stays in view (the top
// content inset grows by its height) and the action runs once; further
// drags do nothing until the owner calls endRefreshing(), which puts the
// inset back and lets the content spring up.
//
// A screen makes one, attaches it and ends it when its request is done:
//   auto* header = new RefreshHeader([this] { reload(); });
//   header->attachTo(tableView);                   // the table owns it
//   ...in the reply: header->endRefreshing();
// Screens that show only the wheel hide the labels
// (stateLabel()->setHidden(true), lastUpdatedLabel()->setHidden(true)).
//
// Layout-only mode leaves the scroll view's inset and offset alone: the
// header still lays out, changes state and runs its action, and reports
// how far the content is pulled (pullDistance(), the pull observer), so a
// screen that places things by the pull reports those offsets itself.
//
// It follows the scroll view as a ScrollViewObserver, so it works beside
// the scroll view's delegate and on os::clock like the scroll view does
// (scripted drags in tests reach it as a finger would). Main thread only.
class RefreshHeader : public ScrollViewAccessory {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    // Distance pulled below the rest position, in points (0 at rest).
    using PullObserver = std::function<void(double distance)>;

    static constexpr double kDefaultHeight = 54;

    explicit RefreshHeader(Action action = {});
    ~RefreshHeader() override;

    // attachTo(scrollView) adds the header over the full width and makes the
    // scroll view bounce vertically, so that even a short or empty list can
    // be pulled; detaching gives back the inset a refresh holds.

    void setAction(Action action) { m_action = std::move(action); }

    RefreshHeaderState state() const { return m_state; }
    bool isRefreshing() const { return m_state == RefreshHeaderState::Refreshing; }
    // As a pull would: shows the header (animated) and runs the action once.
    // Nothing while refreshing already.
    void beginRefreshing();
    // Back to rest: the inset as it was, the content springs up; the
    // last-updated text shows the time. Nothing when not refreshing.
    void endRefreshing();

    // The state texts ("下拉可以刷新", "松开立即刷新", "正在刷新数据中...").
    QString text(RefreshHeaderState state) const;
    void setText(const QString& text, RefreshHeaderState state);
    // Defaults to "最后更新：无记录"; endRefreshing() sets "最后更新：今天 HH:mm".
    QString lastUpdatedText() const;
    void setLastUpdatedText(const QString& text);

    Label* stateLabel() const { return m_stateLabel; }
    Label* lastUpdatedLabel() const { return m_lastUpdatedLabel; }
    ActivityIndicator* activityIndicator() const { return m_indicator; }

    bool isLayoutOnly() const { return m_layoutOnly; }
    void setLayoutOnly(bool layoutOnly) { m_layoutOnly = layoutOnly; }
    // How far the content is pulled below its rest position (0 when not).
    double pullDistance() const;
    void setPullObserver(PullObserver observer) { m_pullObserver = std::move(observer); }

    void layoutSubviews() override;

private:
    void scrollViewDidScroll(ScrollView* scrollView) override;
    void scrollViewWillEndDragging(ScrollView* scrollView, Point velocity, Point* target) override;

    void didAttach(ScrollView* scrollView) override;
    void willDetach(ScrollView* scrollView) override;
    void setState(RefreshHeaderState state);
    // Refreshing starts: the inset grows (outside layout-only mode).
    void holdOpen();
    void updateIndicatorAlpha();

    Action m_action;
    PullObserver m_pullObserver;
    RefreshHeaderState m_state = RefreshHeaderState::Pulling;
    std::map<RefreshHeaderState, QString> m_texts;
    bool m_layoutOnly = false;
    // What the header added to the top inset while refreshing.
    double m_addedInset = 0;
    double m_lastPull = 0;
    Label* m_stateLabel = nullptr;
    Label* m_lastUpdatedLabel = nullptr;
    ActivityIndicator* m_indicator = nullptr;
};

}  // namespace os
