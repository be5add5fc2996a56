#pragma once

#include "swfplayer.h"

#include "halvic/sdk/kit/WeakDelegate.h"

// What the page player's callbacks reach: each method is optional (a
// delegate answers those of its class; the base does nothing).
class DocSwfDelegate {
public:
    virtual ~DocSwfDelegate() = default;
    virtual void OnBeginDraw(SwfPlayerBase*) {}
    virtual void OnEndDraw(SwfPlayerBase*) {}
    virtual void OnSetTimer(SwfPlayerBase*) {}
    virtual void OnKillTimer(SwfPlayerBase*) {}
    virtual void NeedDraw(SwfPlayerBase*) {}
    virtual void OnOpenComplete(SwfPlayerBase*, int /*userID*/) {}
};

// The page player's sink: forwards every callback to its delegate, held
// weakly (a callback after the delegate went does nothing).
class HVDocSwfEvent final : public SwfPlayerSink {
public:
    explicit HVDocSwfEvent(QObject* delegate) : m_delegate(delegate) {}
    ~HVDocSwfEvent() = default;

    void OnBeginDraw(SwfPlayerBase* player) override;
    void OnEndDraw(SwfPlayerBase* player) override;
    void OnSetTimer(SwfPlayerBase* player) override;
    void OnKillTimer(SwfPlayerBase* player) override;
    void NeedDraw(SwfPlayerBase* player) override;
    void OnOpenComplete(SwfPlayerBase* player, int userID) override;

private:
    hvkit::WeakDelegate<DocSwfDelegate> m_delegate;
};
