// HTTP authentication: the authenticators that turn a challenge and a
// credential into an "Authorization" or "Proxy-Authorization" value (Basic,
// and Digest with MD5 / MD5-sess), and the credential getter that relays a
// question for a user name and password to the host application.
#ifndef HALVIC_PLATFORM_HTTPAUTH_H
#define HALVIC_PLATFORM_HTTPAUTH_H

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "msgqueue.h"
#include "refctl.h"
#include "threadctl.h"

class IHttpClient;
class IObserver;
class CThreadWrapper;

// One authenticator answers one challenge: its single step is used by the
// first GenerateCredentials; a second challenge to the same object means the
// credentials were refused.
class IAuthenticator : public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    ~IAuthenticator() override = default;

    // A new authenticator (no reference taken) for "Basic" or "Digest" (any
    // case), null for any other scheme.
    static IAuthenticator* GetAuthenticatorFromScheme(const std::string& inScheme);

    // The header value, empty when none can be made. The user name and the
    // password may be null.
    virtual std::string GenerateCredentials(IHttpClient* inChannel, const char* inChallenge, const char* inUserName,
                                            const char* inPassword) = 0;
    // The scheme may be sent before any challenge.
    virtual bool IsPreemptive() = 0;
    // No step left.
    virtual bool HaveAuthenticateComplete() = 0;
    // A first try without a user name is worth making (a connection-bound scheme).
    virtual bool IsConnectionBased() = 0;
    virtual const char* GetScheme() = 0;
    virtual int GetStepsDone() = 0;

protected:
    virtual std::string do_GenerateCredentials(IHttpClient* inChannel, const char* inChallenge,
                                               const char* inUserName, const char* inPassword) = 0;
};

// The step counting shared by the schemes.
class CAuthSteps : public IAuthenticator {
public:
    std::string GenerateCredentials(IHttpClient* inChannel, const char* inChallenge, const char* inUserName,
                                    const char* inPassword) override;
    bool HaveAuthenticateComplete() override { return m_nStepsLeft == 0; }
    int GetStepsDone() override { return m_nSteps - m_nStepsLeft; }

protected:
    int32_t m_nStepsLeft = 1;
    int32_t m_nSteps = 1;
};

class CBasicAuth : public CAuthSteps {
public:
    bool IsPreemptive() override { return true; }
    bool IsConnectionBased() override { return false; }
    const char* GetScheme() override { return "Basic"; }

protected:
    std::string do_GenerateCredentials(IHttpClient* inChannel, const char* inChallenge, const char* inUserName,
                                       const char* inPassword) override;
};

// RFC 2617 Digest with MD5 or MD5-sess and the quality of protection "auth".
class CDigestAuth : public CAuthSteps {
public:
    enum Algorithm { ALGO_MD5 = 0, ALGO_MD5_SESS = 1, ALGO_UNKNOWN = 2 };
    enum Qop { QOP_AUTH = 1, QOP_AUTH_INT = 2 };

    // What a Digest challenge carries.
    struct Challenge {
        std::string realm;
        std::string nonce;
        std::string opaque;
        int algorithm = ALGO_MD5;
        bool algorithmNamed = false;
        int qop = 0;  // QOP_* bits
    };

    bool IsPreemptive() override { return false; }
    bool IsConnectionBased() override { return false; }
    const char* GetScheme() override { return "Digest"; }

    // Parses the text after "Digest " of a challenge; false when it ends
    // inside a name, before a value or inside a quoted value.
    static bool ParseChallenge(const std::string& inChallenge, Challenge& outChallenge);
    // 16 lower-case hexadecimal digits from the system's cryptographic random
    // source; empty when that source fails.
    static std::string MakeClientNonce();

    uint32_t GetNonceCount() const { return m_nonceCount; }

protected:
    std::string do_GenerateCredentials(IHttpClient* inChannel, const char* inChallenge, const char* inUserName,
                                       const char* inPassword) override;

private:
    uint32_t m_nonceCount = 0;
};

// The scheme of a challenge: its text up to the first space (all of it when
// it has none).
std::string GetChallengeScheme(const std::string& inChallenge);

// ---- credential getter -------------------------------------------------------------

// Results of IGetAuthInfo::GetAuthInfo.
enum {
    AUTHINFO_KNOWN = 1,      // user name and password returned
    AUTHINFO_NONE = 2,       // nothing known (or the question was cancelled)
    AUTHINFO_LATER = 5,      // the answer comes later as "AuthInfoGetter"
};

// The record of the "AuthInfoGetter" notification (valid during the call).
struct CAuthInfoAnswer {
    int result = AUTHINFO_NONE;  // AUTHINFO_KNOWN with a user name, else another code
    std::string userName;
    std::string password;
};

class IGetAuthInfo {
public:
    // The prompt is "<host>:<port>\n<realm>"; its first line names the peer
    // the credentials are for, and stored credentials are only ever answered
    // to that same peer. Mode -1 answers from the stored credentials alone.
    // Mode 0 asks the host application: with an observer the question is
    // asked without blocking (AUTHINFO_LATER, then "AuthInfoGetter" on the
    // asking thread); without an observer, or with no host installed, only
    // the stored credentials of that peer are answered.
    virtual int GetAuthInfo(const std::string& inPrompt, int inMode, std::string& outUserName,
                            std::string& outPassword, IObserver* inObserver) = 0;
    // Drops the observer's pending question: no answer reaches it afterwards.
    virtual void CancelAuthInfo(IObserver* inObserver) = 0;
    virtual ~IGetAuthInfo() = default;
};

// Relays questions to the host application on the core's main thread. The
// host installs an observer that gets "HttpAuthInfoGetterByUpperLayer_g"
// with the prompt text (a const char*) when a question is to be shown, and
// "HttpAuthInfoGetterByUpperLayer_i" with an empty text when the question
// was withdrawn; it answers with AnswerAuthInfo from any thread, at any time.
class CGetAuthInfoByUpperLayer : public IGetAuthInfo {
public:
    static constexpr const char* kTopicAsk = "HttpAuthInfoGetterByUpperLayer_g";
    static constexpr const char* kTopicWithdrawn = "HttpAuthInfoGetterByUpperLayer_i";
    static constexpr const char* kTopicAnswer = "AuthInfoGetter";

    CGetAuthInfoByUpperLayer() = default;
    ~CGetAuthInfoByUpperLayer() override;

    static CGetAuthInfoByUpperLayer* Instance();

    int GetAuthInfo(const std::string& inPrompt, int inMode, std::string& outUserName, std::string& outPassword,
                    IObserver* inObserver) override;
    void CancelAuthInfo(IObserver* inObserver) override;

    // The host's observer (null removes it). Questions pending when it is
    // removed are answered AUTHINFO_NONE.
    void SetHostObserver(IObserver* inObserver);
    // The host's answer to the question shown last: AUTHINFO_KNOWN with a
    // user name and password (remembered for that peer), anything else for a
    // cancelled dialog. Every asker waiting for that peer gets the answer on
    // its own thread. RV_ERROR_NOT_FOUND when no question is pending.
    int AnswerAuthInfo(int inResult, const std::string& inUserName, const std::string& inPassword);
    // Forgets remembered credentials and pending questions (tests, logout).
    void Reset();

    // The peer part of a prompt (its first line).
    static std::string PeerOfPrompt(const std::string& inPrompt);
    bool IsWaiting() const;
    bool IsHostObserver(IObserver* inObserver) const;

private:
    struct Question {
        uint32_t ticket = 0;
        std::string peer;
        std::string prompt;
        IObserver* observer = nullptr;
        CThreadWrapper* thread = nullptr;
    };
    struct Credentials {
        std::string userName;
        std::string password;
    };
    friend class CAuthInfoAnswerMsg;

    // Posts the host event to the main thread.
    void PostHostEvent(const char* inTopic, const std::string& inText);
    // Sends the answer to each asker's thread; call without the lock.
    void Deliver(const std::deque<Question>& inQuestions, const CAuthInfoAnswer& inAnswer);
    // The observer still waiting for the ticket's answer (forgotten now), or null.
    IObserver* TakeDelivery(uint32_t inTicket);
    // Removes the questions of the front question's peer; the lock is held.
    std::deque<Question> TakeFrontPeerLocked();

    mutable CMutexWrapper m_mutex;
    std::map<std::string, Credentials> m_stored;  // by peer
    std::deque<Question> m_pending;                // oldest first; m_pending.front() is shown
    std::map<uint32_t, IObserver*> m_delivering;   // answered, message not fired yet
    IObserver* m_pObserver = nullptr;
    uint32_t m_nextTicket = 1;
    bool m_bWaiting = false;
};

// Runs the host's OnObserve on the main thread.
class CAuthInfoGetterEvent : public IMsg {
public:
    CAuthInfoGetterEvent(IObserver* inObserver, const char* inTopic, const std::string& inText)
        : m_observer(inObserver), m_topic(inTopic), m_text(inText)
    {
    }
    int OnEventFire() override;

private:
    IObserver* m_observer;
    const char* m_topic;
    std::string m_text;
};

#endif
