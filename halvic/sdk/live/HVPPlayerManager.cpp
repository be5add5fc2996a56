/*
 * Drives a live class for the host app: it runs the pre-flight, creates the core player from the
 * reply, joins the class and forwards chat, questions, votes and media switches to the core. A
 * timer calls the core's heartbeat, and core callbacks arrive inside that call or inside other
 * core calls. A leave or teardown requested during a callback is therefore queued until
 * callbackDepth_ is back at zero. Each join takes a new generation number, which silences the late
 * answers of earlier ones. The playback helper, capture engine and microphone publisher are
 * released before the player.
 */
#include "halvic/sdk/live/HVPPlayerManager.h"

#include "halvic/sdk/diagnosis/HVPDiagnosisInfo.h"
#include "halvic/sdk/kit/HalvicKitLog.h"
#include "halvic/sdk/live/HVPAudioSendEngine.h"
#include "halvic/sdk/live/HVPBroadcastInitHelper.h"
#include "halvic/sdk/live/HVPQuickSpeakerSink.h"
#include "halvic/sdk/live/HVPRtmpSink.h"
#include "halvic/sdk/live/HVPVideoView.h"
#include "halvic/sdk/live/JXOpenALHelper.h"
#include "halvic/sdk/live/chat/DBManager.h"
#include "halvic/sdk/live/chat/HVPChatView.h"
#include "halvic/sdk/live/chat/HVPQaView.h"
#include "halvic/sdk/live/doc/HVPDocView.h"
#include "halvic/sdk/live/vote/HVPInvestigationView.h"

#include "os/audio/AudioSession.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"
#include "os/foundation/Timer.h"
#include "os/ui/Application.h"

#include "liveplayerwrapper.h"
#include "offlineplay.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <chrono>

#define HV_LOG(message) hvkit::log(__func__, __LINE__, message)

using Method = HVPPlayerManagerDelegate::Method;

namespace {

// Fifty heartbeats a second. A single one is logged as slow only beyond 100 ms, the length of five
// intervals.
constexpr auto kHeartbeat = std::chrono::milliseconds(20);

// A pre-flight code as a join result.
int64_t joinResultOf(unsigned code)
{
    // Login result 5, for example, becomes pre-flight code 4 in the helper and is reported to the
    // delegate as 22. A code not listed gives 5.
    switch (code) {
    case 1: return 3;
    case 2: return 20;
    case 3: return 21;
    case 4: return 22;
    case 5: return 23;
    case 6: return 24;
    case 8: return 18;
    case 9: return 4;
    case 10: return 19;
    default: return 5;
    }
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Stricter than HVPJoinParam's own rule, under which an empty text counts as set.
bool nonEmpty(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// Text for an XML attribute value or element content.
QString xmlEscaped(const QString& value)
{
    QString out;
    out.reserve(value.size());
    // Each character of the input is looked at once, so the ampersands of inserted entities are
    // not escaped a second time.
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

HVPPlayerManager& HVPPlayerManager::sharedManager()
{
    // This instance is never deleted, so its destructor does not run at exit when other static
    // objects may already be gone.
    static HVPPlayerManager* manager = new HVPPlayerManager;  // lives as long as the process
    return *manager;
}

HVPPlayerManager::HVPPlayerManager()
{
    enableBackgroundMode();
    // Dropping the playback helper when the app becomes active makes the next playAudio build a
    // fresh one. The callback holds a bare this, so the destructor has to remove the observer.
    becameActiveToken_ = os::NotificationCenter::defaultCenter().addObserver(
        os::Application::didBecomeActiveNotification, [this](const os::Notification&) { resetAudioHelper(); }, this);
}

HVPPlayerManager::~HVPPlayerManager()
{
    resetAudioHelper();
    os::NotificationCenter::defaultCenter().removeObserver(becameActiveToken_);
}

void HVPPlayerManager::resetForTesting()
{
    HVPPlayerManager& m = sharedManager();
    // Calls the immediate form, so the teardown is not queued even when a callback is in progress.
    m.invalidateNow();
    m.deferred_.clear();
    m.isCancel_ = false;
    m.idcArray_.clear();
    m.delegate_.clear();
    m.docView_.clear();
    m.chatView_.clear();
    m.qaView_.clear();
    m.videoView_.clear();
    m.investigationView_.clear();
    m.selfUserInfo_ = {};
    ++m.joinGeneration_;  // pre-flights still running end unheard
}

// -- Join ------------------------------------------------------------------

bool HVPPlayerManager::joinWithParam(const HVPJoinParam& param)
{
    // Undoes the mark left by an earlier leave, which would otherwise make preflightCompleted
    // ignore this join.
    isCancel_ = false;
    // The file is deleted before the parameters are checked, so a call that is then refused has
    // removed it as well.
    DBManager::shareDMManager().deleteDBFile();
    // Needs a domain, a nickname and at least one of room number and class id. The helper would
    // send an absent nickname as an empty one; here it ends the join.
    if (!(nonEmpty(param.roomNumber) || nonEmpty(param.webcastID)) || !nonEmpty(param.domain) ||
        !nonEmpty(param.nickName)) {
        HV_LOG(QStringLiteral("参数未填完整"));
        return false;
    }
    // Both handlers carry this number by value. If join 1 answers after join 2 has begun, 1 no
    // longer equals the current 2 and the answer is dropped.
    const uint64_t generation = ++joinGeneration_;
    auto helper = HVPBroadcastInitHelper::initWithJoinParam(param);
    helper->errorHander = [this, generation](unsigned code) { preflightFailed(generation, code); };
    helper->completionHandler = [this, generation](const QVariantMap& reply) { preflightCompleted(generation, reply); };
    // True means only that a request went out; the outcome reaches the delegate later. On false no
    // handler runs, so no join result is reported.
    return helper->startFetching();
}

// Announces one result through both delegate methods. The second also carries the IDC, which the
// callers here leave absent.
void HVPPlayerManager::reportJoinResult(int64_t result, const std::optional<QString>& idc)
{
    tell(Method::didReceiveSelfJoinResult, [&](auto& d) { d.didReceiveSelfJoinResult(*this, result); });
    tell(Method::didReceiveSelfJoinResultCurrentIDC, [&](auto& d) { d.didReceiveSelfJoinResult(*this, result, idc); });
}

void HVPPlayerManager::preflightFailed(uint64_t generation, unsigned code)
{
    if (generation != joinGeneration_)
        return;  // an earlier join's late answer
    HV_LOG(QStringLiteral("error:%1").arg(code));
    reportJoinResult(joinResultOf(code), std::nullopt);
}

void HVPPlayerManager::preflightCompleted(uint64_t generation, const QVariantMap& reply)
{
    // A leave made during the pre-flight set isCancel_, so the late reply ends here before a
    // player is created.
    if (isCancel_ || generation != joinGeneration_)
        return;
    // The list is rebuilt for each reply; one without an array leaves it empty.
    idcArray_.clear();
    for (const QVariant& element : reply.value(QStringLiteral("array")).toList()) {
        const QVariantMap idc = element.toMap();
        idcArray_.append({{QStringLiteral("idcKey"), idc.value(QStringLiteral("code"))},
                          {QStringLiteral("idcName"), idc.value(QStringLiteral("name"))},
                          {QStringLiteral("idcDescription"), idc.value(QStringLiteral("description"))}});
    }
    // Fields missing from the reply raise no error: they read as 0, false or an empty text.
    const int64_t siteID = reply.value(QStringLiteral("siteId")).toLongLong();
    const int64_t userID = reply.value(QStringLiteral("userId")).toLongLong();
    const bool httpMode = reply.value(QStringLiteral("httpMode")).toBool();
    const QString nickName = reply.value(QStringLiteral("nickName")).toString();
    const int serviceType = reply.value(QStringLiteral("servicetype")).toInt();
    const QString webcastID = reply.value(QStringLiteral("webcastId")).toString();
    const QString subject = reply.value(QStringLiteral("webcastSubject")).toString();
    tell(Method::didReceiveSubjectInfo, [&](auto& d) { d.didReceiveSubjectInfo(*this, subject); });
    const QString albServer = normaliseAlbServer(reply.value(QStringLiteral("ablServer")).toString());

    // Common mode: the class keeps playing while the user scrolls. An earlier
    // join's heartbeat stops here.
    if (timer_)
        timer_->cancel();
    timer_ = os::Timer::schedule(kHeartbeat, kHeartbeat, true, [this] { heartBeat(); }, nullptr,
                                 os::RunLoopMode::Common);

    OPInit(1, 0, serviceType, 0, 1);
    const QString cacheFolder = os::paths::cachesDir() + QStringLiteral("/HalvicCaches");
    // A folder that cannot be created is only logged, and the join goes on.
    if (!QFileInfo(cacheFolder).isDir() && !QDir().mkpath(cacheFolder))
        qInfo().noquote() << QStringLiteral("Create Audio Directory Failed.");
    // The temporary strings, and with them these pointers, are valid only until the call returns.
    rtmpPlayer_ = OPCreateLivePlayer(siteID, userID, utf8(nickName).c_str(), utf8(albServer).c_str(),
                                     utf8(cacheFolder).c_str(), 0);
    if (!rtmpPlayer_) {
        HV_LOG(QStringLiteral("rtmpPlayer is NULL"));
        reportJoinResult(1, std::nullopt);
        return;
    }
    // Created before Join because the core is given a bare pointer to it. The manager owns the
    // sink and keeps it until invalidateNow.
    rtmpSink_ = std::make_unique<HVPRtmpSink>(*this);
    const int joined = rtmpPlayer_->Join(rtmpSink_.get(), serviceType, utf8(webcastID), utf8(subject), "",
                                         httpMode ? 1 : 0, 0);
    HV_LOG(QStringLiteral("rtmpPlayer Join return %1").arg(joined));
    // These values later identify the user in the vote XML that convertFromInvestigation writes.
    selfUserInfo_ = {};
    selfUserInfo_.userID = userID;
    selfUserInfo_.userName = nickName;
    HV_LOG(QStringLiteral("selfUserInfo, userID:%1  userName:%2").arg(userID).arg(nickName));
    enableBackgroundMode();
    // A join the core refused at once gets no callback: say so here.
    if (joined != 0)
        reportJoinResult(joined, std::nullopt);
}

// An empty address stays empty instead of turning into a bare scheme.
QString HVPPlayerManager::normaliseAlbServer(const QString& ablServer)
{
    // Anything with a scheme ("http://", "https://") goes to the core as it
    // stands: the core speaks verified TLS. A bare "host:port" gains "http://".
    if (ablServer.isEmpty() || ablServer.contains(QLatin1String("://")))
        return ablServer;
    return QStringLiteral("http://") + ablServer;
}

// -- Heartbeat, leave and teardown ------------------------------------------

void HVPPlayerManager::heartBeat()
{
    // A steady clock, so a change of the system time cannot distort the measured duration.
    const auto start = std::chrono::steady_clock::now();
    ++callbackDepth_;  // everything the core calls now is inside it
    OPHeartBeat();
    --callbackDepth_;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (took.count() > 100)
        HV_LOG(QStringLiteral(" OPHeartBeat too long: %1 ").arg(QString::asprintf("%f", took.count())));
    // The depth has been lowered again, so steps queued by callbacks of this heartbeat run now
    // instead of waiting for the main queue.
    runDeferred();
}

HVPPlayerManager::CallbackScope::CallbackScope(HVPPlayerManager& manager) : manager_(manager)
{
    // A count and not a flag: a scope opened during a heartbeat takes the depth from 1 to 2 and
    // back to 1, so leave and invalidate still queue until the heartbeat is over.
    ++manager_.callbackDepth_;
}

HVPPlayerManager::CallbackScope::~CallbackScope() { --manager_.callbackDepth_; }

void HVPPlayerManager::defer(std::function<void()> step)
{
    deferred_.push_back(std::move(step));
    // One posted run serves all steps queued before it. If a heartbeat drains the queue first, the
    // posted run finds it empty and does nothing.
    if (!deferredPosted_) {
        // Outside a heartbeat the callback came from another core call: the
        // main queue runs the steps once it has returned.
        deferredPosted_ = true;
        os::dispatchMain([this] { runDeferred(); });
    }
}

void HVPPlayerManager::runDeferred()
{
    // A core call is still on the stack, so the steps stay queued for a later run.
    if (callbackDepth_ > 0)
        return;
    // Cleared before the steps run, so a step that defers another one can post a new run.
    deferredPosted_ = false;
    while (!deferred_.empty()) {
        // The step is taken out of the queue before it is called, because it may add to the queue
        // itself. Steps run in the order they were queued, and the loop also picks up those added
        // meanwhile.
        std::function<void()> step = std::move(deferred_.front());
        deferred_.erase(deferred_.begin());
        step();
    }
}

bool HVPPlayerManager::leave()
{
    // Inside a callback the core's answer is not known yet, so the return value says only whether
    // a player exists. isCancel_ is set at once and does not wait for the queued step, so a
    // pre-flight still running is already cancelled.
    if (callbackDepth_ > 0) {
        isCancel_ = true;
        const bool hasPlayer = rtmpPlayer_ != nullptr;
        defer([this] { leaveNow(); });
        return hasPlayer;
    }
    return leaveNow();
}

bool HVPPlayerManager::leaveNow()
{
    isCancel_ = true;
    resetAudioHelper();
    // Without a player the result is 1, which makes the return value false. The player itself is
    // kept; invalidateNow destroys it.
    const int result = rtmpPlayer_ ? rtmpPlayer_->Leave(0) : 1;
    HV_LOG(QString::number(result));
    return result == 0;
}

void HVPPlayerManager::invalidate()
{
    // Destroying the player while one of its callbacks is running would pull it away from under
    // the core's own call.
    if (callbackDepth_ > 0) {
        defer([this] { invalidateNow(); });
        return;
    }
    invalidateNow();
}

void HVPPlayerManager::invalidateNow()
{
    rtmpSink_.reset();
    resetAudioHelper();
    // The order matters. Stopping the engine joins the capture thread, which sends to the
    // publisher, so it comes before the publisher is deactivated; the speaker sink is freed only
    // after the publisher that was given its pointer. Each pointer is cleared after use, so a
    // second call finds nothing left to release.
    if (audioSendEngine_) {
        audioSendEngine_->stop();
        audioSendEngine_ = nullptr;
    }
    if (rtmpPublisher_) {
        OPDeactivateMicrophone(rtmpPublisher_);
        rtmpPublisher_ = nullptr;
    }
    quickSpeakerSink_.reset();
    if (rtmpPlayer_) {
        OPDestroyLivePlayer(rtmpPlayer_);
        rtmpPlayer_ = nullptr;
    }
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
}

void HVPPlayerManager::reconnect() { OPNetChange(); }

// -- Class operations --------------------------------------------------------

template <class Call>
bool HVPPlayerManager::callCore(const char* operation, int line, bool logResult, Call&& call)
{
    // Without a player the operation fails and nothing is logged. The core answers 0 for success,
    // which becomes true here. The caller passes its own name and line because __func__ and
    // __LINE__ would name this template instead.
    if (!rtmpPlayer_)
        return false;
    const int result = call(*rtmpPlayer_);
    if (logResult)
        hvkit::log(operation, line, QString::number(result));
    return result == 0;
}

// toHtmlEscaped also converts double quotes, and the replace turns those back. A quote entity
// typed by the user survives as text, because its ampersand has been escaped already and no longer
// matches.
QString HVPPlayerManager::wrapRichText(const QString& text)
{
    // The user's own angle brackets and ampersands stay text, never markup.
    return QStringLiteral("<SPAN style=\"FONT-SIZE: 10pt; FONT-WEIGHT: normal; COLOR: #000000; FONT-STYLE: normal\">") +
           text.toHtmlEscaped().replace(QLatin1String("&quot;"), QLatin1String("\"")) + QStringLiteral("</SPAN>");
}

bool HVPPlayerManager::chatWithAll(HVPChatMessage& message)
{
    // Only a null text is refused; an empty one is sent.
    if (message.text.isNull())
        return false;
    // The generated markup is written back into the caller's message, so it holds what was sent.
    // Markup that is already set goes out unchanged.
    if (message.richText.isNull())
        message.richText = wrapRichText(message.text);
    return callCore(__func__, __LINE__, true,
                    [&](CLivePlayerWrapper& p) { return p.ChatToAll(utf8(message.text), utf8(message.richText)); });
}

bool HVPPlayerManager::chatWithUser(uint32_t chatID, HVPChatMessage& message)
{
    if (message.text.isNull())
        return false;
    if (message.richText.isNull())
        message.richText = wrapRichText(message.text);
    return callCore(__func__, __LINE__, true,
                    [&](CLivePlayerWrapper& p) { return p.Chat(utf8(message.text), utf8(message.richText), chatID); });
}

bool HVPPlayerManager::askQuestion(const QString& questionID, const QString& content)
{
    return callCore(__func__, __LINE__, true,
                    [&](CLivePlayerWrapper& p) { return p.Question(utf8(questionID), utf8(content)); });
}

bool HVPPlayerManager::submitInvestigation(const HVPInvestigation& investigation)
{
    return callCore(__func__, __LINE__, true,
                    [&](CLivePlayerWrapper& p) { return p.VoteSubmit(utf8(convertFromInvestigation(investigation))); });
}

bool HVPPlayerManager::replyRollCall(bool answer)
{
    return callCore(__func__, __LINE__, true, [&](CLivePlayerWrapper& p) { return p.HandleRollCall(answer ? 1 : 0); });
}

bool HVPPlayerManager::handup(bool raised)
{
    return callCore(__func__, __LINE__, false, [&](CLivePlayerWrapper& p) { return p.HandUp(raised ? 1 : 0); });
}

void HVPPlayerManager::acceptMediaInvitation(bool accept, int64_t type)
{
    // The core's answer is dropped, so a caller does not learn of a failure.
    callCore(__func__, __LINE__, false,
             [&](CLivePlayerWrapper& p) { return p.HandleInvite(static_cast<int>(type), accept ? 1 : 0); });
}

bool HVPPlayerManager::enableAudio(bool enabled)
{
    if (!rtmpPlayer_)
        HV_LOG(QStringLiteral("rtmpPlayer is NULL"));
    // The core call closes the audio, so the flag is inverted: enabling passes 0, disabling passes
    // 1. enableVideo works the same way.
    return callCore(__func__, __LINE__, true, [&](CLivePlayerWrapper& p) { return p.CloseAudio(enabled ? 0 : 1); });
}

bool HVPPlayerManager::enableVideo(bool enabled)
{
    if (!rtmpPlayer_)
        HV_LOG(QStringLiteral("rtmpPlayer is NULL"));
    return callCore(__func__, __LINE__, true, [&](CLivePlayerWrapper& p) { return p.CloseVideo(enabled ? 0 : 1); });
}

bool HVPPlayerManager::switchRate(int64_t rate)
{
    if (!rtmpPlayer_)
        HV_LOG(QStringLiteral("rtmpPlayer is NULL"));
    return callCore(__func__, __LINE__, true,
                    [&](CLivePlayerWrapper& p) { return p.SwitchRate(static_cast<int>(rate)); });
}

bool HVPPlayerManager::setCurrentIDC(const QString& key)
{
    return callCore(__func__, __LINE__, false, [&](CLivePlayerWrapper& p) { return p.SetIdcId(utf8(key)); });
}

QString HVPPlayerManager::convertFromInvestigation(const HVPInvestigation& vote) const
{
    const QString userID = QString::number(selfUserInfo_.userID);
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>");
    // All eight values go through a single arg call, which fills the places in one pass. With
    // chained calls a user name containing "%5" would be taken for a placeholder and corrupt the
    // message.
    xml += QStringLiteral("<module name=\"vote\" siteid=\"%1\" confid=\"%2\" userid=\"%3\" username=\"%4\" live=\"%5\" "
                          "ver=\"%6\"><command id=\"%7\" type=\"submit\" userid = \"%8\">")
               .arg(xmlEscaped(vote.siteID), xmlEscaped(vote.configID), userID, xmlEscaped(selfUserInfo_.userName),
                    xmlEscaped(vote.live), xmlEscaped(vote.ver), xmlEscaped(vote.ID), userID);
    for (const auto& question : vote.questions) {
        // An essay is sent as one item with index 0 whose content is the answer.
        if (question->questionType == hvkit::xml::kVoteEssay) {
            xml += QStringLiteral("<question id=\"%1\"><item idx=\"0\">%2</item></question>")
                       .arg(xmlEscaped(question->ID), xmlEscaped(question->essayAnswer));
            continue;
        }
        xml += QStringLiteral("<question id=\"%1\">").arg(xmlEscaped(question->ID));
        // The index sent is the option's zero-based position in the whole list, not among the
        // selected ones: with the first and third options selected the items carry 0 and 2.
        for (qsizetype i = 0; i < question->options.size(); ++i) {
            if (!question->options[i]->isSelected)
                continue;
            xml += QStringLiteral("<item idx=\"%1\" id=\"%2\"/>").arg(i).arg(xmlEscaped(question->options[i]->ID));
            // A single-choice question sends just the first selected option, even if more are
            // marked.
            if (question->questionType == hvkit::xml::kVoteSingle)
                break;
        }
        // A question with nothing selected is still sent, as an element without items.
        xml += QStringLiteral("</question>");
    }
    xml += QStringLiteral("</command></module>");
    return xml;
}

// -- Audio ------------------------------------------------------------------

void HVPPlayerManager::playAudio(const uint8_t* data, uint32_t length)
{
    // Built on the first audio data, and again on the first data after resetAudioHelper has
    // dropped it.
    if (!audioHelper_) {
        audioHelper_ = std::make_unique<JXOpenALHelper>();
        audioHelper_->initOpenAL();
        HV_LOG(QStringLiteral("create audioHelper"));
    }
    audioHelper_->insertPCMDataToQueue(data, length);
}

int32_t HVPPlayerManager::audioQueueLength() const { return audioHelper_ ? audioHelper_->queueLength() : 0; }

void HVPPlayerManager::resetAudioHelper()
{
    if (audioHelper_) {
        audioHelper_->clean();
        audioHelper_.reset();
    }
}

void HVPPlayerManager::closeMicrophone()
{
    // Capture stops (its thread joined) before its publisher goes.
    if (audioSendEngine_) {
        audioSendEngine_->stop();
        audioSendEngine_ = nullptr;
    }
    if (rtmpPublisher_) {
        OPDeactivateMicrophone(rtmpPublisher_);
        rtmpPublisher_ = nullptr;
    }
    // Only the queued audio is discarded; the helper stays for further playback.
    if (audioHelper_)
        audioHelper_->cleanQueuedBuffers();
    quickSpeakerSink_.reset();
}

void HVPPlayerManager::activateMicrophone(bool open)
{
    if (!open) {
        closeMicrophone();
        return;
    }
    // The sink marks an earlier activation, including one that got no publisher and left the sink
    // behind. Closing first releases all of it before new objects take its place.
    if (quickSpeakerSink_)
        closeMicrophone();
    enableBackgroundMode();
    if (audioHelper_)
        audioHelper_->cleanQueuedBuffers();
    // The core receives a bare pointer to this sink, so it must exist before the call and stay
    // until the publisher is deactivated.
    quickSpeakerSink_ = std::make_unique<HVPQuickSpeakerSink>(*this);
    rtmpPublisher_ = OPActivateMicrophone(quickSpeakerSink_.get(), 0, 1);
    if (!rtmpPublisher_) {
        HV_LOG(QStringLiteral("no publisher: the microphone stays off"));
        return;
    }
    audioSendEngine_ = &HVPAudioSendEngine::shareAuidoSendEngine();
    // Set before start, which refuses to capture without a sender.
    audioSendEngine_->setAudioDataSender(rtmpPublisher_);
    audioSendEngine_->start();
}

void HVPPlayerManager::setLogLevel(int64_t level)
{
    // Levels outside 0 to 3 are ignored and the current one stays.
    if (level >= 0 && level <= 3)
        SetLogLevel(static_cast<int>(level));
}

void HVPPlayerManager::redirectLogToFile()
{
    HVPDiagnosisInfo::shareInstance().redirectNSlogToDocumentFolder();
}

void HVPPlayerManager::uploadLog()
{
    HVPDiagnosisInfo::shareInstance().ReportDiagonse();
}

void HVPPlayerManager::enableBackgroundMode()
{
    os::AudioSession& session = os::AudioSession::current();
    // Once the category is in place, repeated calls return here and do not activate the session
    // again.
    if (session.category() == os::AudioSessionCategory::PlayAndRecord)
        return;
    // An error is only logged, and activation is attempted even when the category could not be
    // set.
    if (const auto error = session.setCategory(os::AudioSessionCategory::PlayAndRecord))
        qInfo().noquote() << QStringLiteral("AVAudioSession error setting category:%1").arg(error->localizedDescription());
    if (const auto error = session.setActive(true))
        qInfo().noquote() << QStringLiteral("AVAudioSession error activating: %1").arg(error->localizedDescription());
    else
        qInfo().noquote() << QStringLiteral("audioSession active");
}

// -- Views ------------------------------------------------------------------

void HVPPlayerManager::setChatView(HVPChatView* view)
{
    // Passing null clears just the manager's link; the previous view is not told. The question and
    // investigation views are handled the same way.
    chatView_ = view;
    if (view)
        view->setPlayerManager(this);
}

void HVPPlayerManager::setQaView(HVPQaView* view)
{
    qaView_ = view;
    if (view)
        view->setPlayerManager(this);
}

void HVPPlayerManager::setInvestigationView(HVPInvestigationView* view)
{
    investigationView_ = view;
    if (view)
        view->setPlayerManager(this);
}

// Unlike the other views set here, this one is given no link back to the manager.
void HVPPlayerManager::setDocView(HVPDocView* view) { docView_ = view; }

// setDocView accepts only HVPDocView pointers, which is what makes the static_cast valid.
HVPDocView* HVPPlayerManager::docView() const { return static_cast<HVPDocView*>(docView_.data()); }
