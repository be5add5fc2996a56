#pragma once

#include "os/foundation/CurrentInstance.h"
#include "os/foundation/Error.h"

#include <QStringList>

#include <mutex>
#include <optional>

namespace os {

enum class AudioSessionCategory { Ambient, Playback, PlayAndRecord };

// The app's audio session: what its sound is for (playing, or playing and
// recording) and whether it is active. The process uses one instance
// (AudioSession::current()); tests put a double in its place for a scope
// (AudioSessionOverride). Any thread.
class AudioSession {
public:
    virtual ~AudioSession() = default;
    virtual std::optional<Error> setCategory(AudioSessionCategory category) = 0;
    // `notifyOthers`: other audio hears of a deactivation.
    virtual std::optional<Error> setActive(bool active, bool notifyOthers = false) = 0;
    virtual AudioSessionCategory category() const = 0;
    virtual bool isActive() const = 0;

    static AudioSession& current();
    // The caller keeps ownership; null: the local session again.
    static void setCurrent(AudioSession* session);
};

using AudioSessionOverride = ScopedCurrentInstance<AudioSession>;

// The desktop's session: nothing else shares the sound device through it,
// so every change succeeds and is kept.
class LocalAudioSession : public AudioSession {
public:
    std::optional<Error> setCategory(AudioSessionCategory category) override;
    std::optional<Error> setActive(bool active, bool notifyOthers = false) override;
    AudioSessionCategory category() const override;
    bool isActive() const override;

protected:
    mutable std::mutex m_mutex;
    AudioSessionCategory m_category = AudioSessionCategory::Ambient;
    bool m_active = false;
};

// Test double: keeps the calls in order ("category playAndRecord",
// "active 1", "inactive notify") and fails those it is told to.
class RecordingAudioSession : public LocalAudioSession {
public:
    std::optional<Error> setCategory(AudioSessionCategory category) override;
    std::optional<Error> setActive(bool active, bool notifyOthers = false) override;
    QStringList calls() const;
    void setFailsCategory(bool fails);
    void setFailsActivation(bool fails);

private:
    QStringList m_calls;
    bool m_failsCategory = false;
    bool m_failsActivation = false;
};

QString audioSessionCategoryName(AudioSessionCategory category);

}  // namespace os
