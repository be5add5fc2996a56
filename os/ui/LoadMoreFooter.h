#pragma once

#include "os/ui/ScrollViewAccessory.h"

#include <QString>

#include <functional>
#include <map>

namespace os {

class ActivityIndicator;
class Label;
class TapGestureRecognizer;

enum class LoadMoreFooterState {
    // Waiting: loads when it comes near (automatic) or on a tap.
    Idle,
    // The action runs; nothing loads again until endLoading().
    Loading,
    // The list is complete: it never loads until resetNoMoreData().
    NoMoreData,
};

enum class LoadMoreTrigger {
    // Loads when its row comes near the bottom of the view, and on a tap.
    Automatic,
    // Loads only on a tap.
    Tap,
};

// The load-more row at the end of any scroll view (tables and collection
// views too). It sits just below the content (at y = contentSize.height)
// inside extra bottom inset of its own height, with a state text and an
// activity indicator. An automatic footer loads once per approach: when
// the visible bottom reaches its top (less triggerDistance) after the
// content moved up from rest; it loads again only after it has left that
// zone (new rows pushing it down count as leaving). A hidden footer takes
// its inset away and never loads.
//
// A screen makes one, attaches it and reports how the load went:
//   auto* footer = new LoadMoreFooter([this] { requestMore(); });
//   footer->attachTo(tableView);                  // the table owns it
//   ...in the reply: footer->endLoading();  or  endLoadingWithNoMoreData();
//   ...fewer rows than a page: footer->setHidden(true);
// Screens that show only the wheel hide the texts
// (stateLabel()->setHidden(true), setLoadingTextHidden(true)).
//
// It follows the scroll view as a ScrollViewObserver, beside its delegate,
// so scripted drags in tests reach it as a finger would. Main thread only.
class LoadMoreFooter : public ScrollViewAccessory {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    static constexpr double kDefaultHeight = 44;

    explicit LoadMoreFooter(Action action = {}, LoadMoreTrigger trigger = LoadMoreTrigger::Automatic);
    ~LoadMoreFooter() override;

    // attachTo(scrollView) adds the footer below the content and grows the
    // bottom inset by the footer's height; detaching gives the inset back.

    void setAction(Action action) { m_action = std::move(action); }
    LoadMoreTrigger trigger() const { return m_trigger; }
    void setTrigger(LoadMoreTrigger trigger);
    // How far below the visible bottom its top may still be when an
    // automatic footer loads (0: when its top shows).
    double triggerDistance() const { return m_triggerDistance; }
    void setTriggerDistance(double distance) { m_triggerDistance = distance; }

    LoadMoreFooterState state() const { return m_state; }
    bool isLoading() const { return m_state == LoadMoreFooterState::Loading; }
    // As an approach or a tap would: only from Idle, and not while hidden.
    void beginLoading();
    // Loading done, more may follow: back to Idle.
    void endLoading();
    // Loading done, or the list turned out complete: NoMoreData.
    void endLoadingWithNoMoreData();
    // NoMoreData back to Idle (a refreshed list).
    void resetNoMoreData();

    // Texts by state: Idle "点击或上拉加载更多" (a tap footer: "点击加载更多"),
    // Loading "正在加载更多的数据...", NoMoreData "已经全部加载完毕".
    QString text(LoadMoreFooterState state) const;
    void setText(const QString& text, LoadMoreFooterState state);
    // Shows only the wheel while loading.
    bool loadingTextHidden() const { return m_loadingTextHidden; }
    void setLoadingTextHidden(bool hidden);

    Label* stateLabel() const { return m_stateLabel; }
    ActivityIndicator* activityIndicator() const { return m_indicator; }

    // Hidden also gives back the bottom inset it took.
    void setHidden(bool hidden) override;
    void layoutSubviews() override;

private:
    void scrollViewDidScroll(ScrollView* scrollView) override;
    void scrollViewDidChangeContentSize(ScrollView* scrollView) override;

    void didAttach(ScrollView* scrollView) override;
    void willDetach(ScrollView* scrollView) override;
    void setState(LoadMoreFooterState state);
    void setInsetTaken(bool taken);
    void place();
    bool inTriggerZone() const;
    void updateTexts();

    Action m_action;
    LoadMoreTrigger m_trigger;
    LoadMoreFooterState m_state = LoadMoreFooterState::Idle;
    std::map<LoadMoreFooterState, QString> m_texts;
    bool m_customIdleText = false;
    bool m_loadingTextHidden = false;
    double m_triggerDistance = 0;
    // What the footer added to the bottom inset.
    double m_addedInset = 0;
    // Cleared by a load, set again once the footer is out of the zone.
    bool m_armed = true;
    Label* m_stateLabel = nullptr;
    ActivityIndicator* m_indicator = nullptr;
    TapGestureRecognizer* m_tap = nullptr;
};

}  // namespace os
