#pragma once

#include "Controllers/Explore/Lesson/TLVideoPlayerView.h"
#include "Models/TLLessonData.h"

#include <QPointer>

#include <memory>

// Plays the lessons a course page's directory hands over in a player view
// over the page's banner: a cached lesson from its own playlist through the
// media server, any other the last of its quality levels (or its address
// when it has none). Only the lesson asked for last plays.
class TLBannerLessonPlayer {
public:
    // `makeView` creates the player view over the banner on first use.
    explicit TLBannerLessonPlayer(std::function<TLVideoPlayerView*()> makeView) : m_makeView(std::move(makeView)) {}

    void play(const std::shared_ptr<TLLessonData>& lesson, const QString& courseId);
    TLVideoPlayerView* playerView() const { return m_playerView; }

private:
    std::function<TLVideoPlayerView*()> m_makeView;
    QPointer<TLVideoPlayerView> m_playerView;
    std::shared_ptr<quint64> m_request = std::make_shared<quint64>(0);
};
