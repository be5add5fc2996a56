/*
 * Keeps the audio session's category and active flag in memory, behind one replaceable
 * process-wide instance. The recording variant logs each change, then either returns an error or
 * hands on to the local one, which stores it. Both share the base's mutex.
 */
#include "os/audio/AudioSession.h"

namespace os {

namespace {
AudioSession& localSession() {
    // Built on the first call, which C++ makes thread-safe.
    static LocalAudioSession local;
    return local;
}

Error sessionError(const QString& what) {
    return Error(QStringLiteral("NSOSStatusErrorDomain"), -50, {{kLocalizedDescriptionKey, what}});
}
}  // namespace

AudioSession& AudioSession::current() { return CurrentInstance<AudioSession>::get(localSession); }

void AudioSession::setCurrent(AudioSession* session) { CurrentInstance<AudioSession>::install(session); }

QString audioSessionCategoryName(AudioSessionCategory category) {
    switch (category) {
    case AudioSessionCategory::Ambient:
        return QStringLiteral("ambient");
    case AudioSessionCategory::Playback:
        return QStringLiteral("playback");
    case AudioSessionCategory::PlayAndRecord:
        return QStringLiteral("playAndRecord");
    }
    // Reached only by a value outside the enumeration, which gives a null string.
    return {};
}

std::optional<Error> LocalAudioSession::setCategory(AudioSessionCategory category) {
    std::lock_guard lock(m_mutex);
    m_category = category;
    return std::nullopt;
}

std::optional<Error> LocalAudioSession::setActive(bool active, bool /*notifyOthers*/) {
    std::lock_guard lock(m_mutex);
    m_active = active;
    return std::nullopt;
}

AudioSessionCategory LocalAudioSession::category() const {
    std::lock_guard lock(m_mutex);
    return m_category;
}

bool LocalAudioSession::isActive() const {
    std::lock_guard lock(m_mutex);
    return m_active;
}

// The call is logged before the failure check, so refused calls appear too, and a refusal leaves
// the stored category as it was. The inner scope releases the mutex before the base method locks
// it again; std::mutex is not recursive, so holding it would deadlock.
std::optional<Error> RecordingAudioSession::setCategory(AudioSessionCategory category) {
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(QStringLiteral("category ") + audioSessionCategoryName(category));
        if (m_failsCategory)
            return sessionError(QStringLiteral("The category cannot be set"));
    }
    return LocalAudioSession::setCategory(category);
}

// Locks in the same two steps as setCategory(). Only activation can be made to fail, and
// notifyOthers shows in the log only for a deactivation: (true, true) is logged as "active".
std::optional<Error> RecordingAudioSession::setActive(bool active, bool notifyOthers) {
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(active ? QStringLiteral("active") : notifyOthers ? QStringLiteral("inactive notify")
                                                                        : QStringLiteral("inactive"));
        if (active && m_failsActivation)
            return sessionError(QStringLiteral("The session cannot be activated"));
    }
    return LocalAudioSession::setActive(active, notifyOthers);
}

QStringList RecordingAudioSession::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void RecordingAudioSession::setFailsCategory(bool fails) {
    std::lock_guard lock(m_mutex);
    m_failsCategory = fails;
}

void RecordingAudioSession::setFailsActivation(bool fails) {
    std::lock_guard lock(m_mutex);
    m_failsActivation = fails;
}

}  // namespace os
