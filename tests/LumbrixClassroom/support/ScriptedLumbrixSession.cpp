/*
 * Stands in for the class provider in screen tests, with no network or media behind it. A factory
 * makes the sessions and lends them its log and its answers by reference, so what a session was
 * asked can still be read after it has gone. Calls from the screen go into the log and are
 * answered at once from the prepared replies, or their callbacks wait until a test answers them.
 * In the other direction, a test fires events, singly or as script steps, into the callbacks the
 * screen registered with on(). After destroy() no event is delivered until the session is set up
 * and subscribed again.
 */
#include "tests/LumbrixClassroom/support/ScriptedLumbrixSession.h"

#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/View.h"
#include "tests/support/SourceTree.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPainter>
#include <gtest/gtest.h>
#include <thread>

QJsonValue lumbrixClassroomFixture(const QString& name) {
    const QString file = name.endsWith(QStringLiteral(".json")) ? name : name + QStringLiteral(".json");
    QFile input(tltest::sourceTreePath(QStringLiteral("tests/LumbrixClassroom/fixtures/") + file));
    // The failure is non-fatal, so the caller goes on with a null value; toObject() and toArray()
    // turn that into an empty container.
    if (!input.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no fixture " << file.toStdString();
        return {};
    }
    // Wrapped so that a fixture may hold any JSON value, a bare one included.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + input.readAll() + "]", &error);
    // The size test catches what the parser accepts after wrapping: an empty file becomes "[]"
    // with 0 values, and "1, 2" becomes "[1, 2]" with 2. In both cases the error string reports no
    // parse error.
    if (error.error != QJsonParseError::NoError || document.array().size() != 1) {
        ADD_FAILURE() << "fixture " << file.toStdString()
                      << " is not one JSON value: " << error.errorString().toStdString();
        return {};
    }
    return document.array().first();
}

// ---------------------------------------------------------------- log

void ScriptedLumbrixLog::record(const QString& name, QVariantList arguments) {
    m_calls.push_back({name, std::move(arguments)});
}

QStringList ScriptedLumbrixLog::names() const {
    QStringList names;
    for (const ScriptedLumbrixCall& call : m_calls)
        names << call.name;
    return names;
}

int ScriptedLumbrixLog::count(const QString& name) const { return static_cast<int>(argumentsOf(name).size()); }

std::vector<QVariantList> ScriptedLumbrixLog::argumentsOf(const QString& name) const {
    std::vector<QVariantList> found;
    for (const ScriptedLumbrixCall& call : m_calls)
        if (call.name == name)
            found.push_back(call.arguments);
    return found;
}

std::optional<QVariantList> ScriptedLumbrixLog::last(const QString& name) const {
    for (auto call = m_calls.rbegin(); call != m_calls.rend(); ++call)
        if (call->name == name)
            return call->arguments;
    // No value means the operation was never called; an empty list means it was called without
    // arguments, as play() is.
    return std::nullopt;
}

// Repeats are kept: an event subscribed twice is listed twice here, although the session holds
// just the later callback.
QStringList ScriptedLumbrixLog::registrations() const {
    QStringList names;
    for (const QVariantList& arguments : argumentsOf(QStringLiteral("on")))
        names << arguments.value(0).toString();
    return names;
}

QStringList ScriptedLumbrixLog::containers() const {
    static const std::map<QString, QString> kinds = {
        {QStringLiteral("configurePPTContainerView"), QStringLiteral("ppt")},
        {QStringLiteral("configureCameraContainerView"), QStringLiteral("camera")},
        {QStringLiteral("configureDesktopContainerView"), QStringLiteral("desktop")},
    };
    QStringList order;
    // One pass over the whole log keeps the order between the three kinds, which three
    // argumentsOf() lookups would lose. A container configured again is listed again.
    for (const ScriptedLumbrixCall& call : m_calls)
        if (const auto kind = kinds.find(call.name); kind != kinds.end())
            order << kind->second;
    return order;
}

int ScriptedLumbrixLog::indexOf(const QString& name) const {
    for (size_t i = 0; i < m_calls.size(); ++i)
        if (m_calls[i].name == name)
            return static_cast<int>(i);
    // An absent call compares as earlier than any recorded one, so a test of order should also
    // check that both calls were made.
    return -1;
}

// ---------------------------------------------------------------- answers

void ScriptedLumbrixAnswers::setReply(const QString& command, const QVariant& reply) {
    // A JSON null from a fixture arrives here as a null variant, so a fixture can withdraw a reply
    // that was set earlier.
    if (reply.isNull())
        m_replies.erase(command);
    else
        m_replies[command] = reply;
}

void ScriptedLumbrixAnswers::setNoReply(const QString& command) { m_replies.erase(command); }

void ScriptedLumbrixAnswers::loadReplies(const QString& fixture) {
    const QJsonObject replies = lumbrixClassroomFixture(fixture).toObject();
    // Merges into the replies already set: commands the fixture does not name keep theirs.
    for (auto reply = replies.begin(); reply != replies.end(); ++reply)
        setReply(reply.key(), reply.value().toVariant());
}

std::optional<QVariant> ScriptedLumbrixAnswers::replyTo(const QString& command) const {
    if (const auto reply = m_replies.find(command); reply != m_replies.end())
        return reply->second;
    return std::nullopt;
}

void ScriptedLumbrixAnswers::loadNetworkLists(const QString& fixture) {
    const QJsonObject lists = lumbrixClassroomFixture(fixture).toObject();
    // The key's presence decides, not its value. A null under "networkList" becomes an empty map,
    // which still counts as an answer and is delivered; only setNetworkList(std::nullopt) makes
    // callbacks wait again.
    if (lists.contains(QStringLiteral("networkList")))
        m_networkList = lists.value(QStringLiteral("networkList")).toObject().toVariantMap();
    if (lists.contains(QStringLiteral("networkLinesList")))
        m_networkLines = lists.value(QStringLiteral("networkLinesList")).toArray();
}

// ---------------------------------------------------------------- session

namespace {

// Wrapped as void*, so it is read back with value<void*>() and compared with the address of an
// os::View. The log does not keep the view alive, so the pointer is fit for comparing, not for use
// after the view may have gone.
QVariant viewArgument(os::View* view) { return QVariant::fromValue(static_cast<void*>(view)); }

// A picture that reads as what it stands for in a screenshot, in one
// colour that tests can sample.
QImage fixturePicture(const QColor& color, const QString& text) {
    QImage picture(320, 180, QImage::Format_ARGB32_Premultiplied);
    picture.fill(color);
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    // The one-pixel outline covers one pixel more than the given size: from x = 8 with width 303
    // it ends at x = 311, leaving 8 pixels of the 320 on the right, as on the left. Sample the
    // colour away from this outline and from the centred text.
    painter.drawRect(8, 8, picture.width() - 17, picture.height() - 17);
    painter.drawText(picture.rect(), Qt::AlignCenter, text);
    return picture;
}

}  // namespace

// Both references point into the factory, which therefore has to outlive the session.
ScriptedLumbrixSession::ScriptedLumbrixSession(ScriptedLumbrixSessions& owner)
    : m_log(owner.m_log), m_answers(owner.m_answers) {}

ScriptedLumbrixSession::~ScriptedLumbrixSession() = default;

QColor ScriptedLumbrixSession::slideColor() { return QColor(0x2e, 0x7d, 0x32); }

QColor ScriptedLumbrixSession::cameraColor() { return QColor(0x15, 0x65, 0xc0); }

void ScriptedLumbrixSession::setUp(const QString& token, const QVariantMap& parameters) {
    // The real set-up starts the network watch and the drivers: none here.
    m_token = token;
    m_parameters = parameters;
    // Lets fire() work again on a session that was destroyed and set up anew. Its subscribers were
    // dropped by destroy() and have to be registered again.
    m_scriptedDestroyed = false;
    m_log.record(QStringLiteral("setUp"), {token, parameters});
}

// Also true for an empty callback stored by on(), for which fire() still answers false.
bool ScriptedLumbrixSession::hasSubscriber(const QString& name) const { return m_subscribers.count(name) > 0; }

void ScriptedLumbrixSession::setPauseInBackground(bool pause) {
    m_log.record(QStringLiteral("setPauseInBackground"), {pause});
}

void ScriptedLumbrixSession::setDomainWhitelist(const QStringList& hosts) {
    m_log.record(QStringLiteral("setDomainWhitelist"), {hosts});
}

void ScriptedLumbrixSession::configurePPTContainerView(os::View* view) {
    // Recorded before the picture is drawn, so a call with a null view shows in the log too,
    // though nothing is added for it.
    m_log.record(QStringLiteral("configurePPTContainerView"), {viewArgument(view)});
    addPicture(view, kSlidePictureTag, slideColor());
}

void ScriptedLumbrixSession::configureCameraContainerView(os::View* view) {
    m_log.record(QStringLiteral("configureCameraContainerView"), {viewArgument(view)});
    addPicture(view, kCameraPictureTag, cameraColor());
}

void ScriptedLumbrixSession::configureDesktopContainerView(os::View* view) {
    // The desktop container is only recorded; no picture is drawn into it.
    m_log.record(QStringLiteral("configureDesktopContainerView"), {viewArgument(view)});
}

void ScriptedLumbrixSession::addPicture(os::View* container, int tag, const QColor& color) {
    if (!container)
        return;
    const bool slide = tag == kSlidePictureTag;
    // A reference to the member itself, so the assignment below updates what slidePicture() or
    // cameraPicture() returns.
    QPointer<os::ImageView>& picture = slide ? m_slidePicture : m_cameraPicture;
    // Configuring again moves the picture to the new container instead of leaving a second one
    // behind. If the old picture was deleted, the QPointer is null and there is nothing to remove.
    if (picture)
        picture->removeFromSuperview();
    picture =
        new os::ImageView(os::Image(fixturePicture(color, slide ? QStringLiteral("slide") : QStringLiteral("camera"))));
    picture->setTag(tag);
    picture->setContentMode(os::ContentMode::ScaleToFill);
    picture->setFrame(container->bounds());
    picture->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    container->addSubview(picture);
}

os::ImageView* ScriptedLumbrixSession::slidePicture() const { return m_slidePicture; }

os::ImageView* ScriptedLumbrixSession::cameraPicture() const { return m_cameraPicture; }

void ScriptedLumbrixSession::on(const QString& name, LumbrixEventCallback callback) {
    m_log.record(QStringLiteral("on"), {name});
    // One callback per event name: a later subscription replaces the earlier one.
    m_subscribers[name] = std::move(callback);
}

void ScriptedLumbrixSession::emitEvent(const QString& name, const QVariantMap& parameter,
                                       LumbrixEventCallback callback) {
    m_log.record(QStringLiteral("emitEvent"), {name, parameter});
    // Without a callback nothing waits, so the command is seen in the log but not in
    // pendingReplies().
    if (!callback)
        return;
    // The reply is delivered before emitEvent() returns. A reply set after the command was sent
    // does not release a callback already waiting; that takes answerPending().
    if (const auto reply = m_answers.replyTo(name))
        callback(*reply);
    else
        waitForReply(name, std::move(callback));
}

void ScriptedLumbrixSession::waitForReply(const QString& command, LumbrixEventCallback callback) {
    m_pending[command].push_back(std::move(callback));
}

int ScriptedLumbrixSession::pendingReplies(const QString& command) const {
    const auto waiting = m_pending.find(command);
    return waiting == m_pending.end() ? 0 : static_cast<int>(waiting->second.size());
}

bool ScriptedLumbrixSession::answerPending(const QString& command, const QVariant& reply) {
    const auto waiting = m_pending.find(command);
    if (waiting == m_pending.end() || waiting->second.empty())
        return false;
    // Taken out of the queue before it is called, because the callback may emit the same command
    // again or destroy the session, and either changes m_pending.
    LumbrixEventCallback callback = std::move(waiting->second.front());
    waiting->second.erase(waiting->second.begin());
    callback(reply);
    return true;
}

void ScriptedLumbrixSession::exchangePPTAndCameraContainer() {
    m_log.record(QStringLiteral("exchangePPTAndCameraContainer"));
    // Toggled even when the pictures cannot be swapped, so isExchanged() follows the number of
    // calls: true after one, false after two.
    m_exchanged = !m_exchanged;
    if (!m_slidePicture || !m_cameraPicture)
        return;
    // Both containers are read before either picture is removed, since removal loses the link to
    // the container.
    os::View* slideContainer = m_slidePicture->superview();
    os::View* cameraContainer = m_cameraPicture->superview();
    if (!slideContainer || !cameraContainer)
        return;
    m_slidePicture->removeFromSuperview();
    m_cameraPicture->removeFromSuperview();
    // Each picture takes the size of the container it moves into: with a 320x180 slide container
    // and a 120x90 camera container, the slide picture becomes 120x90.
    m_slidePicture->setFrame(cameraContainer->bounds());
    m_cameraPicture->setFrame(slideContainer->bounds());
    cameraContainer->addSubview(m_slidePicture);
    slideContainer->addSubview(m_cameraPicture);
}

void ScriptedLumbrixSession::configureAccessToken(const QString& token, const QString& playbackID) {
    m_log.record(QStringLiteral("configureAccessToken"), {token, playbackID});
    // Only the token changes; the playback ID is just logged, and isPlayback() still follows the
    // parameters of the last set-up.
    m_token = token;
}

void ScriptedLumbrixSession::play() { m_log.record(QStringLiteral("play")); }

void ScriptedLumbrixSession::pause() { m_log.record(QStringLiteral("pause")); }

void ScriptedLumbrixSession::setPlayDuration(double seconds) {
    m_log.record(QStringLiteral("setPlayDuration"), {seconds});
}

std::optional<QJsonArray> ScriptedLumbrixSession::getNetworkLinesList() {
    m_log.record(QStringLiteral("getNetworkLinesList"));
    return m_answers.networkLinesList();
}

void ScriptedLumbrixSession::setNetworkLine(const QVariant& line) {
    m_log.record(QStringLiteral("setNetworkLine"), {line});
}

void ScriptedLumbrixSession::getNetworkList(LumbrixEventCallback callback) {
    m_log.record(QStringLiteral("getNetworkList"));
    if (!callback)
        return;
    if (const std::optional<QVariantMap>& reply = m_answers.networkList())
        callback(*reply);
    else
        waitForReply(QStringLiteral("getNetworkList"), std::move(callback));
}

void ScriptedLumbrixSession::lineSwitching(const QVariant& index) {
    m_log.record(QStringLiteral("lineSwitching"), {index});
}

void ScriptedLumbrixSession::setNetwork(const QString& operatorKey, const QString& sourceName, qint64 selectedIndex) {
    m_log.record(QStringLiteral("setNetwork"), {operatorKey, sourceName, selectedIndex});
}

void ScriptedLumbrixSession::showCamera() { m_log.record(QStringLiteral("showCamera")); }

void ScriptedLumbrixSession::hideCamera() { m_log.record(QStringLiteral("hideCamera")); }

void ScriptedLumbrixSession::destroy() {
    m_log.record(QStringLiteral("destroy"));
    m_scriptedDestroyed = true;
    // Waiting callbacks are dropped without being called, so pendingReplies() falls to 0 and
    // answerPending() answers false afterwards.
    m_subscribers.clear();
    m_pending.clear();
    LumbrixSDK::destroy();
}

bool ScriptedLumbrixSession::fire(const QString& name, const QVariant& value) {
    const auto subscriber = m_subscribers.find(name);
    if (m_scriptedDestroyed || subscriber == m_subscribers.end() || !subscriber->second)
        return false;
    // A copy: the subscriber may subscribe again under its own name.
    const LumbrixEventCallback callback = subscriber->second;
    // The copy also outlasts a destroy() made from inside the callback, which empties
    // m_subscribers.
    callback(value);
    return true;
}

bool ScriptedLumbrixSession::fireOnThread(const QString& name, const QVariant& value) {
    const auto subscriber = m_subscribers.find(name);
    if (m_scriptedDestroyed || subscriber == m_subscribers.end() || !subscriber->second)
        return false;
    const LumbrixEventCallback callback = subscriber->second;
    std::thread provider([&callback, &value] { callback(value); });
    // The join keeps the callback and value captured by reference alive for the whole call. It
    // also blocks the calling thread, so a subscriber must not wait for work on that thread, or
    // neither would go on.
    provider.join();
    return true;
}

void ScriptedLumbrixSession::loadScript(const QString& fixture) {
    const QJsonValue script = lumbrixClassroomFixture(fixture);
    if (!script.isArray())
        ADD_FAILURE() << "script " << fixture.toStdString() << " is not a list";
    // A script that is not a list becomes an empty one, which also discards the steps left from
    // the script before.
    setScript(script.toArray());
}

void ScriptedLumbrixSession::setScript(const QJsonArray& steps) {
    m_script = steps;
    m_nextStep = 0;
}

int ScriptedLumbrixSession::stepsLeft() const {
    int left = 0;
    // Marks are not counted: with an event, a mark and an event still ahead, the answer is 2.
    for (int i = m_nextStep; i < m_script.size(); ++i)
        left += m_script.at(i).toObject().contains(QStringLiteral("event")) ? 1 : 0;
    return left;
}

bool ScriptedLumbrixSession::fireStep(const QJsonObject& step) {
    const QString name = step.value(QStringLiteral("event")).toString();
    const QVariant value = step.value(QStringLiteral("value")).toVariant();
    // Only "other" selects a separate thread; any other value, or none, fires on the calling
    // thread.
    const bool fired = step.value(QStringLiteral("thread")).toString() == QStringLiteral("other")
                           ? fireOnThread(name, value)
                           : fire(name, value);
    if (!fired)
        ADD_FAILURE() << "nothing subscribed the scripted event " << name.toStdString();
    return fired;
}

bool ScriptedLumbrixSession::fireNext() {
    while (m_nextStep < m_script.size()) {
        // The position moves on before the step is fired, so a subscriber that itself advances the
        // script does not fire this step twice.
        const QJsonObject step = m_script.at(m_nextStep++).toObject();
        if (step.contains(QStringLiteral("event"))) {
            // The result is ignored on purpose of counting: an event nobody subscribed fails the
            // test inside fireStep() but is still used up and counted as fired.
            fireStep(step);
            return true;
        }
    }
    return false;
}

int ScriptedLumbrixSession::fireAll() {
    int fired = 0;
    while (fireNext())
        ++fired;
    return fired;
}

int ScriptedLumbrixSession::fireUntil(const QString& mark) {
    int end = -1;
    // The mark is looked for before anything is fired, from the current position on, so a mark
    // already passed is not found. The first match wins when a name is repeated.
    for (int i = m_nextStep; i < m_script.size() && end < 0; ++i)
        if (m_script.at(i).toObject().value(QStringLiteral("mark")).toString() == mark)
            end = i;
    if (end < 0) {
        ADD_FAILURE() << "no mark " << mark.toStdString() << " in the rest of the script";
        return 0;
    }
    int fired = 0;
    while (m_nextStep < end) {
        const QJsonObject step = m_script.at(m_nextStep++).toObject();
        if (step.contains(QStringLiteral("event"))) {
            fireStep(step);
            ++fired;
        }
    }
    // For the steps a, b, mark, c from the start, end is 2: a and b are fired, 2 is returned and
    // the next step is c at index 3. A step holding both the mark and an event is passed without
    // firing its event.
    m_nextStep = end + 1;
    return fired;
}

// ---------------------------------------------------------------- factory

ScriptedLumbrixSessions::ScriptedLumbrixSessions() = default;

// Runs before the log and the answers are destroyed, so the session's references still hold while
// it is deleted. If the session has already gone, the pointer is null and the delete does nothing.
ScriptedLumbrixSessions::~ScriptedLumbrixSessions() {
    // Deleting it clears the process's session slot as well.
    delete m_session.data();
}

LumbrixSDK* ScriptedLumbrixSessions::makeSession() {
    auto* session = new ScriptedLumbrixSession(*this);
    // A weak pointer to the newest session: session() turns null once that one is deleted, while
    // the count of sessions made stays.
    m_session = session;
    ++m_made;
    return session;
}
