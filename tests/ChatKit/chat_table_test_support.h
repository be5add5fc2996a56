/*
 * A chat screen that logs what is sent, and the fixtures that put it in a window. Each test gets a
 * fresh screen from SetUp, sets its hooks, then calls show() to build the window and run the first
 * layout. Callbacks append short strings to one list, so a test can compare kinds, contents and
 * order of sends in one check. Animations are off for the fixture's life, and TearDown drops the
 * window before the base members go.
 */
#pragma once

#include "ChatKit/QVMessageTableViewController.h"
#include "ChatKit/QVVoiceRecordHUD.h"
#include "ChatKit/QVVoiceRecordHelper.h"
#include "os/audio/AudioSession.h"
#include "os/audio/FakeAudioRecorder.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UrlOpener.h"
#include "os/ui/Animation.h"
#include "os/ui/Application.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Label.h"
#include "os/ui/Permissions.h"
#include "os/ui/Window.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace chat_table_test {

using os::IndexPath;

// A chat screen that records what the user composed and answers the hooks
// a test sets.
class RecordingChatScreen : public QVMessageTableViewController {
public:
    // While unset, the screen gives no answer about loading more, and timestamps fall back to
    // shown for every row.
    std::optional<bool> loadsMore;
    std::optional<bool> timestamps;
    int loadMoreCalls = 0;
    QStringList sent;
    QString lastVoicePath;
    int growthRuns = 0;

    void layoutAndAnimateMessageInputTextView(os::TextView* textView) override {
        ++growthRuns;
        // The base still does the real growth; the count only shows how often it was asked for.
        QVMessageTableViewController::layoutAndAnimateMessageInputTextView(textView);
    }

    std::optional<bool> shouldLoadMoreMessagesScrollToTop() override { return loadsMore; }
    void loadMoreMessagesScrollTotop() override {
        ++loadMoreCalls;
        // Raises the loading flag but supplies no rows and does not lower it, so a test decides
        // when the load ends.
        setLoadingMoreMessage(true);
    }
    bool shouldDisplayTimestampForRowAtIndexPath(const IndexPath&) override { return timestamps.value_or(true); }
    void didSendText(const QString& text, const QString& sender, const QDateTime&) override {
        sent << "text " + text + " from " + sender;
    }
    void didSendPhoto(const os::Image& photo, const QString&, const QDateTime&) override {
        sent << QStringLiteral("photo %1").arg(photo.isNull() ? "null" : "picture");
    }
    void didSendVoice(const QString& path, const QString& duration, const QString&, const QDateTime&) override {
        // The duration arrives as text and is cut to whole seconds: "2.7" is logged as "voice 2",
        // and text that is no number as "voice 0".
        sent << "voice " + QString::number(int(duration.toDouble()));
        lastVoicePath = path;
    }
    void didSendEmotion(const QString& path, const QString&, const QDateTime&) override { sent << "emotion " + path; }
    void didSendGeoLocationsPhoto(const os::Image&, const QString& text, const QVGeoLocation&, const QString&,
                                  const QDateTime&) override {
        sent << "location " + text;
    }
};

// Numbers the messages from zero, so texts(2, "old") gives "old 0" and "old 1"; a count of zero
// gives an empty list.
inline QList<QVMessagePtr> texts(int count, const QString& prefix) {
    QList<QVMessagePtr> list;
    for (int i = 0; i < count; ++i)
        list << QVMessage::initWithText(QStringLiteral("%1 %2").arg(prefix).arg(i), QStringLiteral("Ann"),
                                        QDateTime::currentDateTime());
    return list;
}

// The screen as the root of a key window, animations off.
class ChatScreenHost : public tltest::DataRootTest {
protected:
    void SetUp() override {
        screen = new RecordingChatScreen;
        screen->setMessageSender(QStringLiteral("Me"));
    }
    void show() {
        window = std::make_unique<os::Window>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        tltest::drainEvents();
        // Activating the window gives Qt's focus to the first text input: a
        // screen starts with the keyboard down.
        os::Keyboard::endEditing(screen->view());
        screen->tapToHideOtherMenuView();
        tltest::drainEvents();
    }
    void TearDown() override {
        // The window is null when a test never called show(), hence the check before reaching for
        // its view.
        os::Keyboard::endEditing(window ? window->rootViewController()->view() : nullptr);
        window.reset();
        tltest::drainEvents();
    }
    QVMessageTableView* table() const { return screen->messageTableView(); }
    QVMessageInputView* bar() const { return screen->messageInputView(); }
    // The text of the row's message that shows at the top of the table.
    QString topVisibleText() {
        // Pending layout is done first, so that the visible rows match the current offset and
        // messages.
        table()->layoutIfNeeded();
        const auto rows = table()->indexPathsForVisibleRows();
        return rows.isEmpty() ? QString() : screen->messages().at(rows.first().row)->text();
    }
    // Turns content coordinates into a distance from the table's top: a row at 500 with the offset
    // at 420 gives 80, and a row scrolled past the top gives a negative number.
    double rowTopOnScreen(int row) {
        return table()->rectForRowAtIndexPath(IndexPath::forRow(row, 0)).y() - table()->contentOffset().y;
    }

    os::AnimationsEnabledScope noAnimations{false};
    RecordingChatScreen* screen = nullptr;
    std::unique_ptr<os::Window> window;
};

// ... on the manual clock.
class ChatTableTest : public ChatScreenHost {
protected:
    // Constructed before SetUp runs and destroyed after TearDown, so the screen's whole life falls
    // under the manual clock.
    tltest::ManualClockScope clock;
};

}  // namespace chat_table_test
