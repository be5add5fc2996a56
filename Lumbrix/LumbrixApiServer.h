#pragma once

#include <QString>
#include <optional>

// The session's client of the provider's service: it holds the class's
// access token, kind and playback id and builds the address of the page the
// room page view loads. One per session. Main thread.
class LumbrixApiServer {
public:
    const QString& access_token() const { return m_accessToken; }
    void setAccess_token(const QString& token) { m_accessToken = token; }
    bool isPlayback() const { return m_isPlayback; }
    void setIsPlayback(bool playback) { m_isPlayback = playback; }
    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    const QString& playbackID() const { return m_playbackID; }
    void setPlaybackID(const QString& playbackID) { m_playbackID = playbackID; }

    // The live room page or the playback page for the token, on the next
    // page host; nothing without a token.
    std::optional<QString> getApiWithAccessToken() const;

private:
    QString m_accessToken;
    bool m_isPlayback = false;
    int m_mode = 0;
    QString m_playbackID;
};
