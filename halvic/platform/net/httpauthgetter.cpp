// The credential getter: questions go to the host application on the core's
// main thread and the answers come back to each asker on its own thread, so
// no thread ever blocks waiting for the user.
#include <algorithm>

#include "httpauth.h"
#include "logwrapper.h"
#include "observer.h"
#include "resultcode.h"
#include "threadmgr.h"
#include "threadwrapper.h"
#include "utiltemplate.h"

// Hands one answer to its asker on the asker's thread, unless the question
// was withdrawn meanwhile.
class CAuthInfoAnswerMsg : public IMsg {
public:
    // The message carries a ticket rather than the observer, so a question cancelled while the
    // message is queued can still be recognised when it runs.
    CAuthInfoAnswerMsg(CGetAuthInfoByUpperLayer* inGetter, uint32_t inTicket, const CAuthInfoAnswer& inAnswer)
        : m_getter(inGetter), m_ticket(inTicket), m_answer(inAnswer)
    {
    }
    int OnEventFire() override
    {
        // TakeDelivery removes the entry as it returns it, so an answer arrives at most once. It
        // gives null after a cancel or Reset, and the answer is then dropped. The observer is
        // called after the getter's lock is released, so it may call the getter again.
        IObserver* observer = m_getter->TakeDelivery(m_ticket);
        if (observer)
            observer->OnObserve(CGetAuthInfoByUpperLayer::kTopicAnswer, &m_answer);
        return RV_OK;
    }

private:
    CGetAuthInfoByUpperLayer* m_getter;
    uint32_t m_ticket;
    CAuthInfoAnswer m_answer;
};

int CAuthInfoGetterEvent::OnEventFire()
{
    // The host may have removed its observer since the event was posted.
    if (m_observer && CGetAuthInfoByUpperLayer::Instance()->IsHostObserver(m_observer))
        m_observer->OnObserve(m_topic, const_cast<char*>(m_text.c_str()));
    return RV_OK;
}

CGetAuthInfoByUpperLayer* CGetAuthInfoByUpperLayer::Instance()
{
    return CSingletonT<CGetAuthInfoByUpperLayer>::Instance();
}

CGetAuthInfoByUpperLayer::~CGetAuthInfoByUpperLayer() = default;

// The peer is the first line of the prompt: "a\nb" gives "a". A prompt without a line break is the
// peer as a whole. Stored credentials and the grouping of questions both use this key, so the
// first line must identify the peer.
std::string CGetAuthInfoByUpperLayer::PeerOfPrompt(const std::string& inPrompt)
{
    return inPrompt.substr(0, inPrompt.find('\n'));
}

bool CGetAuthInfoByUpperLayer::IsWaiting() const
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    return m_bWaiting;
}

bool CGetAuthInfoByUpperLayer::IsHostObserver(IObserver* inObserver) const
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    return inObserver && inObserver == m_pObserver;
}

// Returns at once in every case. AUTHINFO_KNOWN fills the outputs from the store, AUTHINFO_NONE
// leaves them untouched, and AUTHINFO_LATER means the answer will reach inObserver as a
// kTopicAnswer event on the calling thread.
int CGetAuthInfoByUpperLayer::GetAuthInfo(const std::string& inPrompt, int inMode, std::string& outUserName,
                                          std::string& outPassword, IObserver* inObserver)
{
    const std::string peer = PeerOfPrompt(inPrompt);
    CThreadManager* manager = CThreadManager::Instance();
    CThreadWrapper* current = manager ? manager->GetCurrentThread() : nullptr;
    bool showNow = false;
    {
        CMutexGuard<CMutexWrapper> guard(m_mutex);
        // Asking needs a registered host, an observer to answer, and a calling thread with a
        // message queue, because the answer is posted back there. Mode -1 forces the lookup in the
        // store. When asking is possible the store is not consulted, even if it holds an entry for
        // the peer.
        const bool canAsk = inMode != -1 && m_pObserver && inObserver && current && current->GetMsgQueue();
        if (!canAsk) {
            // Only what was entered for this very peer.
            auto it = m_stored.find(peer);
            if (it == m_stored.end() || it->second.userName.empty())
                return AUTHINFO_NONE;
            outUserName = it->second.userName;
            outPassword = it->second.password;
            return AUTHINFO_KNOWN;
        }
        // One question per asker: a new one replaces the old.
        m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                       [&](const Question& q) { return q.observer == inObserver; }),
                        m_pending.end());
        Question question;
        question.ticket = m_nextTicket++;
        question.peer = peer;
        question.prompt = inPrompt;
        question.observer = inObserver;
        question.thread = current;
        showNow = m_pending.empty();
        m_pending.push_back(question);
        m_bWaiting = true;
    }
    if (showNow)
        PostHostEvent(kTopicAsk, inPrompt);
    return AUTHINFO_LATER;
}

// Withdraws both questions still waiting and answers already posted but not yet run. An asker
// should call it before its observer goes away, since the getter holds only a bare pointer.
void CGetAuthInfoByUpperLayer::CancelAuthInfo(IObserver* inObserver)
{
    if (!inObserver)
        return;
    const char* topic = nullptr;
    std::string text;
    {
        CMutexGuard<CMutexWrapper> guard(m_mutex);
        for (auto it = m_delivering.begin(); it != m_delivering.end();) {
            if (it->second == inObserver)
                it = m_delivering.erase(it);
            else
                ++it;
        }
        if (m_pending.empty())
            return;
        // Copied before the erase, which may remove the front element. With A and B waiting for
        // peer p1 and C for p2, cancelling A leaves p1 in front and posts nothing; cancelling B as
        // well brings p2 forward and posts its prompt.
        const std::string shownPeer = m_pending.front().peer;
        m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                       [&](const Question& q) { return q.observer == inObserver; }),
                        m_pending.end());
        m_bWaiting = !m_pending.empty();
        if (m_pending.empty()) {
            topic = kTopicWithdrawn;
        } else if (m_pending.front().peer != shownPeer) {
            // Nobody waits for the question on screen any more: show the next.
            topic = kTopicAsk;
            text = m_pending.front().prompt;
        }
    }
    if (topic)
        PostHostEvent(topic, text);
}

// The caller must hold m_mutex. Takes every question for the front question's peer, so one answer
// serves all its askers: peers p1, p2, p1 give two taken and leave p2. Taken questions move to
// m_delivering, where CancelAuthInfo can still reach them.
std::deque<CGetAuthInfoByUpperLayer::Question> CGetAuthInfoByUpperLayer::TakeFrontPeerLocked()
{
    std::deque<Question> taken;
    if (m_pending.empty())
        return taken;
    const std::string peer = m_pending.front().peer;
    std::deque<Question> rest;
    for (Question& q : m_pending)
        (q.peer == peer ? taken : rest).push_back(q);
    m_pending.swap(rest);
    for (const Question& q : taken)
        m_delivering[q.ticket] = q.observer;
    m_bWaiting = !m_pending.empty();
    return taken;
}

// The answer applies to the peer of the front question. Only a known result with a user name is
// stored.
int CGetAuthInfoByUpperLayer::AnswerAuthInfo(int inResult, const std::string& inUserName,
                                             const std::string& inPassword)
{
    std::deque<Question> answered;
    std::string nextPrompt;
    CAuthInfoAnswer answer;
    {
        CMutexGuard<CMutexWrapper> guard(m_mutex);
        if (m_pending.empty())
            return RV_ERROR_NOT_FOUND;
        const std::string peer = m_pending.front().peer;
        if (inResult == AUTHINFO_KNOWN && !inUserName.empty()) {
            answer.result = AUTHINFO_KNOWN;
            answer.userName = inUserName;
            answer.password = inPassword;
            m_stored[peer] = Credentials{inUserName, inPassword};
        } else {
            // A known result without a user name is useless to the askers and becomes
            // AUTHINFO_NONE; other results pass through unchanged.
            answer.result = inResult == AUTHINFO_KNOWN ? AUTHINFO_NONE : inResult;
        }
        answered = TakeFrontPeerLocked();
        if (!m_pending.empty())
            nextPrompt = m_pending.front().prompt;
    }
    // Both calls below take m_mutex themselves, so they come after the guarded block.
    Deliver(answered, answer);
    if (!nextPrompt.empty())
        PostHostEvent(kTopicAsk, nextPrompt);
    return RV_OK;
}

void CGetAuthInfoByUpperLayer::SetHostObserver(IObserver* inObserver)
{
    std::deque<Question> dropped;
    {
        CMutexGuard<CMutexWrapper> guard(m_mutex);
        m_pObserver = inObserver;
        if (!inObserver) {
            // Without a host nobody can answer, so every waiting asker is released with a default
            // answer. Each pass removes at least the front question, so the loop ends.
            while (!m_pending.empty()) {
                std::deque<Question> taken = TakeFrontPeerLocked();
                dropped.insert(dropped.end(), taken.begin(), taken.end());
            }
        }
    }
    if (!dropped.empty()) {
        CAuthInfoAnswer none;
        Deliver(dropped, none);
    }
}

// Askers are not told. Answer messages still queued find no ticket and do nothing, and
// m_nextTicket is left running so that an old ticket does not match a new question.
void CGetAuthInfoByUpperLayer::Reset()
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    m_stored.clear();
    m_pending.clear();
    m_delivering.clear();
    m_pObserver = nullptr;
    m_bWaiting = false;
}

void CGetAuthInfoByUpperLayer::Deliver(const std::deque<Question>& inQuestions, const CAuthInfoAnswer& inAnswer)
{
    for (const Question& q : inQuestions) {
        IMsgQueue* queue = q.thread ? q.thread->GetMsgQueue() : nullptr;
        int rv = queue ? queue->Post(new CAuthInfoAnswerMsg(this, q.ticket, inAnswer)) : RV_ERROR_NOT_AVAILABLE;
        if (rv != RV_OK) {
            UC_WARNING_TRACE("CGetAuthInfoByUpperLayer::Deliver, answer not posted! rv=" << rv
                             << " this=" << static_cast<const void*>(this));
            // No message will fetch this entry, so it is removed here instead of staying in
            // m_delivering.
            TakeDelivery(q.ticket);
        }
    }
}

IObserver* CGetAuthInfoByUpperLayer::TakeDelivery(uint32_t inTicket)
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    auto it = m_delivering.find(inTicket);
    if (it == m_delivering.end())
        return nullptr;
    IObserver* observer = it->second;
    m_delivering.erase(it);
    return observer;
}

void CGetAuthInfoByUpperLayer::PostHostEvent(const char* inTopic, const std::string& inText)
{
    // The host pointer is copied under the lock and checked again when the event runs. Without a
    // host or a main-thread queue the event is dropped silently.
    IObserver* host = nullptr;
    {
        CMutexGuard<CMutexWrapper> guard(m_mutex);
        host = m_pObserver;
    }
    CThreadManager* manager = CThreadManager::Instance();
    CThreadWrapper* mainThread = manager ? manager->GetMainThread() : nullptr;
    IMsgQueue* queue = mainThread ? mainThread->GetMsgQueue() : nullptr;
    if (!host || !queue)
        return;
    int rv = queue->Post(new CAuthInfoGetterEvent(host, inTopic, inText));
    if (rv != RV_OK)
        UC_WARNING_TRACE("CGetAuthInfoByUpperLayer::PostHostEvent, post failed! rv=" << rv
                         << " this=" << static_cast<const void*>(this));
}
