/*
 * Supplies the second generation's page factories and rule switches to the same root controller
 * the first generation uses. The two generations differ only in this table, so the base needs no
 * knowledge of the concrete page classes.
 */
#include "Controllers/Main/V9TLTabViewController.h"

#include "Controllers/Chat/V9TLChatViewController.h"
#include "Controllers/Chat/TLTrendViewController.h"
#include "Controllers/Explore/V9TLExploreViewController.h"
#include "Controllers/Live/V9TLLessonLiveViewController.h"
#include "Controllers/Me/V9TLMenuViewController.h"

TLTabGeneration V9TLTabViewController::generation() {
    TLTabGeneration generation;
    generation.makeExplorePage = [] { return new V9TLExploreViewController; };
    generation.makeMenuPage = [] { return new V9TLMenuViewController; };
    // The declared return type converts the new page to its base pointer, so both generations'
    // trend factories return the same type.
    generation.makeTrendPage = []() -> TLTrendViewController* { return new V9TLTrendViewController; };
    generation.makeChatPage = [](std::shared_ptr<TLConversation> conversation) {
        return new V9TLChatViewController(std::move(conversation));
    };
    generation.makeLiveLessonPage = [](const QString& courseId, const QString& lessonId) {
        return new V9TLLessonLiveViewController(courseId, lessonId);
    };
    // These three switches are the rules that set this generation apart;
    // TLTabViewController::generation() leaves them at their defaults.
    generation.selectsMeTabOnLogout = true;
    generation.presentsSplashPages = true;
    generation.secondGenerationSelection = true;
    return generation;
}

V9TLTabViewController::V9TLTabViewController() : TLRootTabViewController(generation(), std::nullopt) {}

V9TLTabViewController::V9TLTabViewController(const QJsonArray& splashs)
    : TLRootTabViewController(generation(), splashs) {}
