#pragma once

#include <QString>

#include <functional>
#include <memory>

class TLConversation;
class TLTrendViewController;

namespace os {
class ViewController;
}

// What sets the two screen generations' root tab controllers apart: the
// pages they create and three rules of their own.
struct TLTabGeneration {
    // Tab 0's and tab 1's root pages.
    std::function<os::ViewController*()> makeExplorePage;
    std::function<os::ViewController*()> makeMenuPage;
    // Tab 4's root page, the messages tab.
    std::function<TLTrendViewController*()> makeTrendPage;
    // The chat page of a routed conversation.
    std::function<os::ViewController*(std::shared_ptr<TLConversation>)> makeChatPage;
    // The live lesson page of a "live_start" push.
    std::function<os::ViewController*(const QString& courseId, const QString& lessonId)> makeLiveLessonPage;

    // "UserLogout" selects the Me tab.
    bool selectsMeTabOnLogout = false;
    // The school's splash pages are presented when the controller first
    // comes on screen (the other generation only keeps them).
    bool presentsSplashPages = false;
    // Explore taps are counted only while the Me tab is selected, and the
    // login gate is TLTools' own (which presents the login page itself).
    bool secondGenerationSelection = false;
};
