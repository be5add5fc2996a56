#pragma once

#include "Lumbrix/LumbrixSDK.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace os {
class ImageView;
}

// A JSON file of tests/LumbrixClassroom/fixtures, by name with or without
// ".json". A missing or malformed file fails the calling test and answers
// null.
QJsonValue lumbrixClassroomFixture(const QString& name);

// One thing the screen asked of the session: the operation's name and its
// arguments in order (views as their os::View* in a QVariant, callbacks
// left out).
struct ScriptedLumbrixCall {
    QString name;
    QVariantList arguments;
};

// What every session made by one ScriptedLumbrixSessions did, kept after a
// session has gone (destroy() deletes it once control returns to the loop).
class ScriptedLumbrixLog {
public:
    const std::vector<ScriptedLumbrixCall>& calls() const { return m_calls; }
    // The names of all calls, in order ("setUp", "on", "play", ...).
    QStringList names() const;
    int count(const QString& name) const;
    // The arguments of every call of `name`, in order.
    std::vector<QVariantList> argumentsOf(const QString& name) const;
    // The arguments of the last call of `name`, or none.
    std::optional<QVariantList> last(const QString& name) const;
    // The event names passed to on(), in order.
    QStringList registrations() const;
    // "ppt", "camera", "desktop" as the containers were configured, in order.
    QStringList containers() const;
    // The index in calls() of the first call of `name`, or -1.
    int indexOf(const QString& name) const;
    void clear() { m_calls.clear(); }

    void record(const QString& name, QVariantList arguments = {});

private:
    std::vector<ScriptedLumbrixCall> m_calls;
};

// How the sessions answer: replies to emitEvent per command, the live line
// list of getNetworkList and the recorded line list of getNetworkLinesList.
class ScriptedLumbrixAnswers {
public:
    // A command without an entry, or with a null reply, is never answered
    // (its callback waits in pendingReplies()).
    void setReply(const QString& command, const QVariant& reply);
    void setNoReply(const QString& command);
    // Takes {"command": reply-or-null, ...} from a fixture.
    void loadReplies(const QString& fixture);
    std::optional<QVariant> replyTo(const QString& command) const;

    // The map getNetworkList calls back with; none leaves the callback
    // waiting in pendingReplies() under "getNetworkList".
    void setNetworkList(std::optional<QVariantMap> reply) { m_networkList = std::move(reply); }
    const std::optional<QVariantMap>& networkList() const { return m_networkList; }
    // What getNetworkLinesList answers (none, as in a live class, by default).
    void setNetworkLinesList(std::optional<QJsonArray> lines) { m_networkLines = std::move(lines); }
    const std::optional<QJsonArray>& networkLinesList() const { return m_networkLines; }
    // Takes {"networkList": {...}, "networkLinesList": [...]} from a fixture;
    // an absent key leaves its answer as it was.
    void loadNetworkLists(const QString& fixture);

private:
    std::map<QString, QVariant> m_replies;
    std::optional<QVariantMap> m_networkList;
    std::optional<QJsonArray> m_networkLines;
};

class ScriptedLumbrixSessions;

// A session that plays the provider for the screens' tests: it records
// what the screen asks (ScriptedLumbrixLog), delivers the events a test
// fires directly or from a JSON script, answers from ScriptedLumbrixAnswers
// and draws a fixture slide and a camera frame into the containers it is
// given (a picture child view in each). It loads nothing and opens no
// connection. Made only through ScriptedLumbrixSessions.
class ScriptedLumbrixSession : public LumbrixSDK {
public:
    ~ScriptedLumbrixSession() override;

    // The token and parameters of the last set-up (initWithAccessToken) and
    // the token of the last configureAccessToken.
    QString token() const { return m_token; }
    QVariantMap parameters() const { return m_parameters; }
    void setLiveMode(int mode) { m_scriptedLiveMode = mode; }
    bool isDestroyed() const { return m_scriptedDestroyed; }
    bool isExchanged() const { return m_exchanged; }
    bool hasSubscriber(const QString& name) const;

    // Calls the subscriber of `name` with `value` on this thread; false
    // when nothing subscribed it (or the session was destroyed).
    bool fire(const QString& name, const QVariant& value = {});
    // The same on a thread of its own, waited for: the subscriber runs off
    // the main thread, as a provider callback may.
    bool fireOnThread(const QString& name, const QVariant& value = {});

    // A script: a JSON list of {"event": name, "value": payload} steps
    // (value optional), marks {"mark": name} between them, and a step may
    // say "thread": "other" to be fired by fireOnThread. Loading replaces
    // the steps not yet fired.
    void loadScript(const QString& fixture);
    void setScript(const QJsonArray& steps);
    // Fires the next step (passing marks); false when none is left.
    bool fireNext();
    // Fires every step left; answers how many fired.
    int fireAll();
    // Fires the steps up to the mark `mark` (the mark itself is passed);
    // answers how many fired; a mark that is not in the rest fails the test
    // and fires nothing.
    int fireUntil(const QString& mark);
    int stepsLeft() const;

    // Callbacks of emitEvent and getNetworkList not answered yet, by command.
    int pendingReplies(const QString& command) const;
    // Answers the oldest waiting callback of `command`; false when none.
    bool answerPending(const QString& command, const QVariant& reply);

    // The picture children drawn into the slide and the camera container
    // (they change containers with exchangePPTAndCameraContainer).
    os::ImageView* slidePicture() const;
    os::ImageView* cameraPicture() const;
    // The colours of the two fixture pictures, to tell them apart.
    static QColor slideColor();
    static QColor cameraColor();
    // The tags of the two picture children.
    static constexpr int kSlidePictureTag = 9101;
    static constexpr int kCameraPictureTag = 9102;

    // The recorded operations.
    void setPauseInBackground(bool pause) override;
    void setDomainWhitelist(const QStringList& hosts) override;
    void configurePPTContainerView(os::View* view) override;
    void configureCameraContainerView(os::View* view) override;
    void configureDesktopContainerView(os::View* view) override;
    void on(const QString& name, LumbrixEventCallback callback) override;
    void emitEvent(const QString& name, const QVariantMap& parameter, LumbrixEventCallback callback = {}) override;
    void exchangePPTAndCameraContainer() override;
    void configureAccessToken(const QString& token, const QString& playbackID = {}) override;
    void play() override;
    void pause() override;
    void setPlayDuration(double seconds) override;
    std::optional<QJsonArray> getNetworkLinesList() override;
    void setNetworkLine(const QVariant& line) override;
    void getNetworkList(LumbrixEventCallback callback) override;
    void lineSwitching(const QVariant& index) override;
    void setNetwork(const QString& operatorKey, const QString& sourceName, qint64 selectedIndex) override;
    void showCamera() override;
    void hideCamera() override;
    void destroy() override;
    int liveMode() const override { return m_scriptedLiveMode; }
    bool isPlayback() const override { return m_parameters.value(LumbrixIsPlayback).toBool(); }
    QString access_token() const override { return m_token; }

protected:
    void setUp(const QString& token, const QVariantMap& parameters) override;

private:
    friend class ScriptedLumbrixSessions;
    explicit ScriptedLumbrixSession(ScriptedLumbrixSessions& owner);
    bool fireStep(const QJsonObject& step);
    void addPicture(os::View* container, int tag, const QColor& color);
    void waitForReply(const QString& command, LumbrixEventCallback callback);

    ScriptedLumbrixLog& m_log;
    ScriptedLumbrixAnswers& m_answers;
    QString m_token;
    QVariantMap m_parameters;
    int m_scriptedLiveMode = 0;
    bool m_scriptedDestroyed = false;
    bool m_exchanged = false;
    std::map<QString, LumbrixEventCallback> m_subscribers;
    QJsonArray m_script;
    int m_nextStep = 0;
    std::map<QString, std::vector<LumbrixEventCallback>> m_pending;
    QPointer<os::ImageView> m_slidePicture;
    QPointer<os::ImageView> m_cameraPicture;
};

// Puts scripted sessions in place of the real one for its lifetime (a test
// or a fixture): LumbrixSDK::initWithAccessToken then makes a
// ScriptedLumbrixSession. Its log and answers are shared by every session
// it makes and outlive them; a session still alive at the end is deleted,
// so the next test starts without one.
class ScriptedLumbrixSessions : public LumbrixSessionFactory {
public:
    ScriptedLumbrixSessions();
    ~ScriptedLumbrixSessions() override;
    ScriptedLumbrixSessions(const ScriptedLumbrixSessions&) = delete;
    ScriptedLumbrixSessions& operator=(const ScriptedLumbrixSessions&) = delete;

    // The session now (none before the first entry and after it was deleted).
    ScriptedLumbrixSession* session() const { return m_session; }
    int sessionsMade() const { return m_made; }
    ScriptedLumbrixLog& log() { return m_log; }
    ScriptedLumbrixAnswers& answers() { return m_answers; }

    LumbrixSDK* makeSession() override;

private:
    friend class ScriptedLumbrixSession;
    ScriptedLumbrixLog m_log;
    ScriptedLumbrixAnswers m_answers;
    QPointer<ScriptedLumbrixSession> m_session;
    int m_made = 0;
    LumbrixSessionFactoryOverride m_override{*this};
};
