/*
 * Gets a lesson playing in a player view that is created on the first call and kept after that. A
 * cached lesson plays at once; any other waits for its quality levels, and a request number
 * decides whether the answer still counts.
 */
#include "Controllers/Explore/Lesson/TLBannerLessonPlayer.h"

#include "Controllers/Explore/Lesson/TLDirectorySections.h"
#include "Controllers/Explore/Lesson/TLVideoLevelData.h"
#include "Controllers/Explore/Lesson/TLVideoPlayerController.h"

void TLBannerLessonPlayer::play(const std::shared_ptr<TLLessonData>& lesson, const QString& pageCourseId) {
    if (!lesson)
        return;
    if (!m_playerView && m_makeView)
        m_playerView = m_makeView();
    if (!m_playerView)
        return;
    m_playerView->setTitle(lesson->title);
    // Counted before the cached check, so starting a cached lesson also outdates a level request
    // still under way.
    const quint64 request = ++*m_request;
    const QString lessonId = lesson->internalBaseClassIdentifier;
    const QString courseId = lesson->courseId.isEmpty() ? pageCourseId : lesson->courseId;
    if (tl_directory::isLessonCached(lessonId, courseId)) {
        m_playerView->playVideoWithUrl(
            TLVideoPlayerController::cachedLessonAddress(lessonId, courseId, QString(), QString()));
        return;
    }
    const QString address = lesson->mediaUri;
    QPointer<TLVideoPlayerView> view(m_playerView);
    // A weak pointer, so a pending answer does not keep the counter alive: once the player is
    // gone, lock() gives null and the answer is dropped.
    std::weak_ptr<quint64> latest = m_request;
    TLVideoLevelData::requestVideoLevelsFromURL(
        address, [view, latest, request, address](std::optional<TLVideoLevelData::Levels> levels,
                                                  std::optional<os::Error>) {
            const std::shared_ptr<quint64> current = latest.lock();
            if (!view || !current || *current != request)
                return;
            const bool hasLevel = levels && !levels->isEmpty() && levels->last();
            view->playVideoWithUrl(hasLevel ? levels->last()->src : address);
        });
}
