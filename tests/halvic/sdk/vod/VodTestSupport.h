// What the recorded player's tests share: a delegate that writes down every
// call as a line of text.
#pragma once

#include "halvic/sdk/vod/VodPlayDelegate.h"

#include <QObject>
#include <QStringList>
#include <QThread>

#include <set>

namespace vodtest {

// Each callback adds one line, so comparing the whole list proves the order of calls as well as
// their arguments. Booleans are written as 0 or 1: OnBuffer(true) adds "buffer 1", and a page at
// 500 of 640 by 480 adds "page 500 640x480".
class RecordingPlayDelegate : public QObject, public VodPlayDelegate {
public:
    QStringList calls;
    std::set<Method> ignored;  // methods it does not answer
    // Holds the documents of the latest onInit or onDocInfo; the earlier list is replaced.
    QVariantList lastDocs;
    // Grows with each OnChat, whereas chatItems and qaItems keep just the last page received.
    VodChatList chats;
    QVariantList chatItems, qaItems;
    // Turns false at the first OnChat on a thread other than the one this object belongs to, and
    // stays false. The delegate has to be created on the main thread for the name to hold.
    bool chatOnMain = true;

    // Methods are answered unless a test puts them into ignored, which lets it play a delegate
    // that lacks them.
    bool respondsTo(Method method) const override { return !ignored.count(method); }
    void onInit(int32_t result, bool video, int32_t duration, const QVariantList& docs) override
    {
        lastDocs = docs;
        calls << QStringLiteral("init %1 %2 %3 docs %4").arg(result).arg(int(video)).arg(duration).arg(docs.size());
    }
    void onDocInfo(const QVariantList& docs) override
    {
        lastDocs = docs;
        calls << QStringLiteral("docInfo %1").arg(docs.size());
    }
    void onStop() override { calls << "stop"; }
    void onPosition(int32_t ms) override { calls << QStringLiteral("position %1").arg(ms); }
    void onPage(int32_t t, uint32_t w, uint32_t h) override { calls << QStringLiteral("page %1 %2x%3").arg(t).arg(w).arg(h); }
    void onSeek(int32_t ms) override { calls << QStringLiteral("seek %1").arg(ms); }
    void onAudioLevel(int32_t level) override { calls << QStringLiteral("level %1").arg(level); }
    void OnBuffer(bool b) override { calls << QStringLiteral("buffer %1").arg(int(b)); }
    void OnChat(const VodChatList& list) override
    {
        chatOnMain = chatOnMain && QThread::currentThread() == thread();
        chats.append(list);
        calls << QStringLiteral("chat %1").arg(list.size());
    }
    void vodRecChatList(const QVariantList& items, bool more, int32_t page) override
    {
        chatItems = items;
        calls << QStringLiteral("chatList %1 more %2 page %3").arg(items.size()).arg(int(more)).arg(page);
    }
    void vodRecQaList(const QVariantList& items, bool more, int32_t page) override
    {
        qaItems = items;
        calls << QStringLiteral("qaList %1 more %2 page %3").arg(items.size()).arg(int(more)).arg(page);
    }
    void onVideoStart() override { calls << "videoStart"; }
};

}  // namespace vodtest
