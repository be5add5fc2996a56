/*
 * Fills a TLTabGeneration with factories for the first generation's pages and passes it to the
 * shared root controller. A page is allocated only when its factory runs, and each call makes a
 * new one. Rule switches that this generation does not touch keep their defaults.
 */
#include "Controllers/Main/TLTabViewController.h"

#include "Controllers/Chat/TLChatViewController.h"
#include "Controllers/Chat/TLTrendViewController.h"
#include "Controllers/Explore/TLExploreViewController.h"
#include "Controllers/Live/TLLessonLiveViewController.h"
#include "Controllers/Me/TLMenuViewController.h"

TLTabGeneration TLTabViewController::generation() {
    TLTabGeneration generation;
    generation.makeExplorePage = [] { return new TLExploreViewController; };
    generation.makeMenuPage = [] { return new TLMenuViewController; };
    generation.makeTrendPage = []() -> TLTrendViewController* { return new TLTrendViewController; };
    generation.makeChatPage = [](std::shared_ptr<TLConversation> conversation) {
        return new TLChatViewController(std::move(conversation));
    };
    generation.makeLiveLessonPage = [](const QString& courseId, const QString& lessonId) {
        return new TLLessonLiveViewController(courseId, lessonId);
    };
    return generation;
}

// Passes std::nullopt, so the base can tell "no splash list given" from an empty list.
// generation() is static because it runs before the base exists.
TLTabViewController::TLTabViewController() : TLRootTabViewController(generation(), std::nullopt) {}

TLTabViewController::TLTabViewController(const QJsonArray& splashs) : TLRootTabViewController(generation(), splashs) {}
