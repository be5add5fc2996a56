#pragma once

#include "halvic/sdk/vod/VodChatInfo.h"

#include <QVariantList>

#include <cstdint>

// What a recorded-lecture player reports to its host. Every method is
// optional: the player calls one only when respondsTo() answers yes for it.
// Implemented by a QObject, which the player holds weakly. Main thread.
class VodPlayDelegate {
public:
    enum class Method {
        onInit,
        onDocInfo,
        onStop,
        onPosition,
        onPage,
        onSeek,
        onAudioLevel,
        OnBuffer,
        OnChat,
        vodRecChatList,
        vodRecQaList,
        onVideoStart,
    };

    virtual ~VodPlayDelegate() = default;
    virtual bool respondsTo(Method) const { return true; }

    // result 0 on success; docInfos: one map per document, "docName" and
    // "pages" (maps of "title" and "timestamp").
    virtual void onInit(int32_t, bool /*haveVideo*/, int32_t /*durationMs*/, const QVariantList& /*docInfos*/) {}
    virtual void onDocInfo(const QVariantList&) {}
    virtual void onStop() {}
    virtual void onPosition(int32_t /*ms*/) {}
    virtual void onPage(int32_t /*timestamp*/, uint32_t /*width*/, uint32_t /*height*/) {}
    virtual void onSeek(int32_t /*ms*/) {}
    virtual void onAudioLevel(int32_t) {}
    virtual void OnBuffer(bool) {}
    virtual void OnChat(const VodChatList&) {}
    // History pages: chat items map "sender", "time", "text"; question items
    // are the service's attributes as given.
    virtual void vodRecChatList(const QVariantList&, bool /*more*/, int32_t /*page*/) {}
    virtual void vodRecQaList(const QVariantList&, bool /*more*/, int32_t /*page*/) {}
    virtual void onVideoStart() {}
};
