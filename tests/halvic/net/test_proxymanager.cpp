// The proxy manager: proxies from the host application's getter, the proxy
// list and cursor, observers waiting for settings, and the credential prompt
// asked of the host without blocking the asking thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heartbeat.h"
#include "httpauth.h"
#include "httpurl.h"
#include "proxy_auth_test_support.h"
#include "proxymanager.h"
#include "runtime_test_support.h"

using namespace hvtest;

namespace {

// The manager and both getters are singletons, so proxies, observers and remembered credentials
// would carry over from test to test. Resetting on both sides also shields tests outside this
// fixture.
class ProxyManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProxyAndCredentialState(); }
    void TearDown() override { ResetProxyAndCredentialState(); }

    CProxyManager* Manager() { return CProxyManager::Instance(); }
    CGetProxyInfoFromUpperLayer* Upper() { return CGetProxyInfoFromUpperLayer::Instance(); }
    CGetAuthInfoByUpperLayer* Getter() { return CGetAuthInfoByUpperLayer::Instance(); }

    // GetProxyInfo hands out a raw pointer with a reference the caller owns. The smart pointer
    // takes its own reference first and the raw one is given back after that, so the count cannot
    // reach zero in between. Without a proxy the pointer stays null and there is nothing to
    // release.
    CSmartPointer<CHttpProxyInfo> Ask(const std::string& inHost, uint16_t inPort, int& outRv)
    {
        CHttpProxyInfo* raw = nullptr;
        outRv = Manager()->GetProxyInfo(inHost, inPort, raw);
        CSmartPointer<CHttpProxyInfo> info(raw);
        if (raw)
            raw->ReleaseReference();
        return info;
    }

    // The descriptor is made directly and not through the manager, so it does not enter the proxy
    // list. EXPECT is used because an ASSERT cannot return from a function that has a result.
    CSmartPointer<CHttpProxyInfo> MakeInfo(const std::string& inText)
    {
        CSmartPointer<CHttpProxyInfo> info(new CHttpProxyInfo());
        EXPECT_EQ(info->Init(inText, CHttpProxyInfo::HTTP_PROXY), 0);
        return info;
    }

    // Pumps the main thread (the test's) until the observer saw n topics.
    static bool PumpUntil(const RecordingObserver& inObserver, int inCount)
    {
        // Events for the main thread are delivered from OPHeartBeat, so a plain wait on this
        // thread would block the very event it waits for. The count is a lower bound: more topics
        // than asked for also end the wait.
        return WaitUntil(
            [&] {
                OPHeartBeat();
                return inObserver.Count() >= inCount;
            },
            10000);
    }
};

const char* kDigestChallenge = "digest realm=\"Squid proxy\", nonce=\"abc\", qop=\"auth\"";

} // namespace

TEST_F(ProxyManagerTest, NoProxyKnownAnswersOne)
{
    LogLines logs;
    int rv = -1;
    CSmartPointer<CHttpProxyInfo> info = Ask("example", 80, rv);
    // The answer 1 means that no proxy is known, which is not an error; 0 comes with a descriptor.
    EXPECT_EQ(rv, 1);
    EXPECT_FALSE(info);
    EXPECT_TRUE(logs.Contains("INFO: CProxyManager::GetProxyInfo,inHost=example, inPort=80"));
    EXPECT_EQ(Manager()->PrepareProxyInfo("example", 80), 0);
}

TEST_F(ProxyManagerTest, HostProxyIsAnsweredEveryTimeAndStillOnOffer)
{
    ASSERT_EQ(Upper()->SetProxyText(0, " 127.0.0.1 :3128"), 0);
    int rv = -1;
    CSmartPointer<CHttpProxyInfo> first = Ask("a", 80, rv);
    ASSERT_EQ(rv, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetHostName(), "127.0.0.1");
    EXPECT_EQ(first->GetPort(), 3128);
    EXPECT_EQ(first->GetProxyType(), CHttpProxyInfo::HTTP_PROXY);
    CSmartPointer<CHttpProxyInfo> second = Ask("b", 8080, rv);
    EXPECT_EQ(rv, 0);
    // The same object and not just an equal one: asking again for another destination adds no
    // second entry to the list.
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_EQ(Manager()->GetProxyCount(), 1u);
    // Here the result reads the other way round from a plain success code: RV_ERROR_FOUND says
    // that a proxy is on offer, 0 that there is none.
    EXPECT_EQ(Manager()->PrepareProxyInfo("a", 80), RV_ERROR_FOUND);
}

TEST_F(ProxyManagerTest, HttpsEntryIsUsedWhenTheHttpEntryIsInvalid)
{
    LogLines logs;
    // Without a host the text cannot be parsed, so entry 0 fails with a log line and the manager
    // goes on to entry 1. The entry's index decides the proxy type, and a text without a port gets
    // 80.
    Upper()->SetProxyText(0, ":8080");  // no host
    Upper()->SetProxyText(1, "localhost");
    int rv = -1;
    CSmartPointer<CHttpProxyInfo> info = Ask("a", 80, rv);
    ASSERT_EQ(rv, 0);
    EXPECT_TRUE(logs.Contains("ERROR: CProxyManager::CreateProxyInfo, Init() failed!"));
    EXPECT_EQ(info->GetHostName(), "localhost");
    EXPECT_EQ(info->GetPort(), 80);
    EXPECT_EQ(info->GetProxyType(), CHttpProxyInfo::HTTPS_PROXY);
}

// Once every getter is used up, PrepareProxyInfo rewinds them; the host's
// getter forgets its texts on that rewind.
TEST_F(ProxyManagerTest, RewoundGettersOfferNothingAfterTheHostTextsWereCleared)
{
    // A text without a host yields no proxy, yet asking for it uses the getter up, which is the
    // state the rewind needs.
    Upper()->SetProxyText(0, ":1");
    int rv = -1;
    Ask("a", 80, rv);
    EXPECT_EQ(rv, 1);
    EXPECT_EQ(Manager()->PrepareProxyInfo("a", 80), 0);
    EXPECT_EQ(Upper()->GetProxyText(0), "");
    Ask("a", 80, rv);
    EXPECT_EQ(rv, 1);
}

TEST_F(ProxyManagerTest, EqualProxiesAreOneEntryAndTheCursorFollowsTheLast)
{
    CHttpProxyInfo* a = nullptr;
    CHttpProxyInfo* b = nullptr;
    CHttpProxyInfo* c = nullptr;
    // The return value alone does not say whether there is a proxy: 1 also comes back for an empty
    // text, with a null pointer, and 0 means that the text was invalid.
    EXPECT_EQ(Manager()->CreateProxyInfo("p:8080", CHttpProxyInfo::HTTP_PROXY, a), 1);
    EXPECT_EQ(Manager()->CreateProxyInfo("q:8080", CHttpProxyInfo::HTTP_PROXY, c), 1);
    // Equality goes by the trimmed host and the port: " p :8080" finds the entry for "p:8080"
    // although the type asked for differs. Finding it also moves the cursor back from q to p.
    EXPECT_EQ(Manager()->CreateProxyInfo(" p :8080", CHttpProxyInfo::HTTPS_PROXY, b), 1);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(Manager()->GetProxyCount(), 2u);
    // Every getter is used up: the proxy at the cursor (the last found) is answered.
    int rv = -1;
    CSmartPointer<CHttpProxyInfo> info = Ask("x", 80, rv);
    EXPECT_EQ(rv, 0);
    EXPECT_EQ(info.Get(), a);

    // Starts out non-null to show that the call clears the output. Only the pointer is copied, so
    // the reference held through a is not affected.
    CHttpProxyInfo* none = a;
    EXPECT_EQ(Manager()->CreateProxyInfo("", CHttpProxyInfo::HTTP_PROXY, none), 1);
    EXPECT_EQ(none, nullptr);
    CHttpProxyInfo* bad = nullptr;
    EXPECT_EQ(Manager()->CreateProxyInfo(":80", CHttpProxyInfo::HTTP_PROXY, bad), 0);
    EXPECT_EQ(bad, nullptr);
    // Each call that returned a descriptor added a reference, also when it found an existing
    // entry. The entry for p is therefore released twice, through a and through b.
    a->ReleaseReference();
    b->ReleaseReference();
    c->ReleaseReference();
}

TEST_F(ProxyManagerTest, ObserverRegistrationRules)
{
    LogLines logs;
    RecordingObserver first;
    RecordingObserver second;
    EXPECT_EQ(Manager()->AddObserver(nullptr), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(Manager()->RemoveObserver(nullptr), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(logs.Count("Assert failed: inObserver"), 2);
    EXPECT_EQ(Manager()->AddObserver(&first), 0);
    EXPECT_EQ(Manager()->AddObserver(&first), RV_ERROR_FOUND);
    EXPECT_EQ(Manager()->AddObserver(&second), 0);
    EXPECT_EQ(Manager()->RemoveObserver(&second), 0);
    EXPECT_EQ(Manager()->RemoveObserver(&second), RV_ERROR_NOT_FOUND);
    // Only the first observer is left: the repeated add was refused without a second entry, and
    // the second observer was taken out again.
    EXPECT_EQ(Manager()->GetObserverCount(), 1u);
}

TEST_F(ProxyManagerTest, ObserversAreToldOnceAndDropped)
{
    RecordingObserver first;
    RecordingObserver second;
    Manager()->AddObserver(&first);
    Manager()->AddObserver(&second);
    // An observer that removes another while being told: that one hears nothing.
    first.m_onObserve = [&](const Observation&) { Manager()->RemoveObserver(&second); };
    // The list is emptied by telling it, so an observer that wants the next change has to register
    // again. The repeated call below therefore leaves the count at 1.
    Manager()->OnObserve(CProxyManager::kTopicGetterFile, nullptr);
    ASSERT_EQ(first.Count(), 1);
    EXPECT_EQ(first.At(0).topic, "HttpProxyManager");
    EXPECT_FALSE(first.At(0).hasData);
    EXPECT_EQ(second.Count(), 0);
    EXPECT_EQ(Manager()->GetObserverCount(), 0u);
    Manager()->OnObserve(CProxyManager::kTopicGetterFile, nullptr);
    EXPECT_EQ(first.Count(), 1);

    LogLines logs;
    Manager()->OnObserve("Other", nullptr);
    EXPECT_TRUE(logs.Contains("Assert failed:"));
}

TEST_F(ProxyManagerTest, PromptIsHostPortAndRealm)
{
    CSmartPointer<CHttpProxyInfo> info = MakeInfo("proxy.local:3128");
    struct Case {
        const char* challenge;
        const char* prompt;
    };
    // The realm ends at the closing quote, or at a blank when it is not quoted, or at the end of
    // the text when neither comes: "Basic realm=\"open" gives "open". Without a realm the second
    // line is empty, but the line break stays.
    const std::vector<Case> cases = {
        {"Basic realm=\"Squid proxy\"", "proxy.local:3128\nSquid proxy"},
        {"Digest realm=inner nonce=\"x\"", "proxy.local:3128\ninner"},
        {"Basic realm=end", "proxy.local:3128\nend"},
        {"Basic", "proxy.local:3128\n"},
        {"Basic realm=\"open", "proxy.local:3128\nopen"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CProxyManager::MakePrompt(c.challenge, *info), c.prompt) << c.challenge;
}

TEST_F(ProxyManagerTest, DialogRefusesOtherSchemesAndMissingDescriptors)
{
    RecordingObserver host;
    Getter()->SetHostObserver(&host);
    RecordingObserver asker;
    CSmartPointer<CHttpProxyInfo> info = MakeInfo("127.0.0.1:3128");
    LogLines logs;
    // The answer 4 covers each request that cannot be put to a user, be it the scheme or the
    // missing descriptor. It is given before a getter is chosen, so GetAuthInfoDialog is still
    // null at the end.
    EXPECT_EQ(Manager()->GetAuthInfoFromDialog("NTLM", info.Get(), &asker), 4);
    EXPECT_EQ(Manager()->GetAuthInfoFromDialog("Negotiate abc", info.Get(), &asker), 4);
    EXPECT_EQ(Manager()->GetAuthInfoFromDialog("Basic realm=x", nullptr, &asker), 4);
    EXPECT_TRUE(logs.Contains("Assert failed: FALSE"));
    EXPECT_TRUE(logs.Contains("Assert failed: inProxyInfo"));
    // Gives an event posted by mistake the chance to arrive before the host's count is checked.
    for (int i = 0; i < 3; ++i)
        OPHeartBeat();
    EXPECT_EQ(host.Count(), 0);
    EXPECT_EQ(Manager()->GetAuthInfoDialog(), nullptr);
}

TEST_F(ProxyManagerTest, WithoutAHostNothingIsKnownAndTheDialogCountsAsCancelled)
{
    CSmartPointer<CHttpProxyInfo> info = MakeInfo("127.0.0.1:3128");
    RecordingObserver asker;
    LogLines logs;
    // No host is set, so nobody can be asked and the answer is 2 at once, the same as for a user
    // who cancels. Unlike a refused scheme, this leaves the getter selected.
    EXPECT_EQ(Manager()->GetAuthInfoFromDialog(kDigestChallenge, info.Get(), &asker), 2);
    EXPECT_TRUE(logs.Contains("WARN: CProxyManager::GetAuthInfoFromDialog, user canneled the dialog."));
    EXPECT_EQ(Manager()->GetAuthInfoDialog(), static_cast<IGetAuthInfo*>(Getter()));
    EXPECT_EQ(info->GetUserName(), "");
}

// The asking thread is not blocked: it gets 5 at once, the host is asked on
// the main thread, answers later from a third thread, and the answer reaches
// the asker on its own thread.
TEST_F(ProxyManagerTest, HostIsAskedOnTheMainThreadAndAnswersTheAskerLater)
{
    RecordingObserver host;
    Getter()->SetHostObserver(&host);
    TaskThread asking(true);
    RecordingObserver asker;
    CSmartPointer<CHttpProxyInfo> info = MakeInfo("127.0.0.1:3128");
    LogLines logs;

    int rv = asking.Run([&] { return Manager()->GetAuthInfoFromDialog(kDigestChallenge, info.Get(), &asker); });
    EXPECT_EQ(rv, 5);
    // The question counts as pending as soon as it is posted, before the main thread has delivered
    // it to the host.
    EXPECT_TRUE(Getter()->IsWaiting());
    ASSERT_TRUE(PumpUntil(host, 1));
    EXPECT_EQ(host.At(0).topic, "HttpAuthInfoGetterByUpperLayer_g");
    EXPECT_EQ(host.At(0).text, "127.0.0.1:3128\nSquid proxy");
    EXPECT_TRUE(CThreadWrapper::IsCurrentThread(host.At(0).thread));

    TaskThread answering(false);
    // A result of 1 comes with a name and a password, 2 means that the user gave none.
    answering.Run([&] { return Getter()->AnswerAuthInfo(1, "alice", "s3cret"); });
    ASSERT_TRUE(asker.WaitCount(1));
    Observation answer = asker.At(0);
    EXPECT_EQ(answer.topic, "AuthInfoGetter");
    EXPECT_EQ(answer.answer.result, 1);
    EXPECT_EQ(answer.answer.userName, "alice");
    EXPECT_EQ(answer.answer.password, "s3cret");
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(answer.thread, asking.Get()->GetId()));
    EXPECT_FALSE(Getter()->IsWaiting());
    // The first answer settled the question, so a late second one finds nothing to belong to and
    // must not replace what was remembered.
    EXPECT_EQ(Getter()->AnswerAuthInfo(1, "x", "y"), RV_ERROR_NOT_FOUND);

    // Remembered for that proxy only.
    std::string name;
    std::string password;
    EXPECT_EQ(Getter()->GetAuthInfo("127.0.0.1:3128\nother realm", -1, name, password, nullptr), 1);
    EXPECT_EQ(name, "alice");
    EXPECT_EQ(password, "s3cret");
    // Cleared so that the check after the next call can tell a miss from the name left by the hit
    // above.
    name.clear();
    EXPECT_EQ(Getter()->GetAuthInfo("127.0.0.1:3129\nSquid proxy", -1, name, password, nullptr), 2);
    EXPECT_EQ(name, "");
    CSmartPointer<CHttpProxyInfo> other = MakeInfo("127.0.0.2:3128");
    // With no host to ask, a 1 can only come from memory: the unknown proxy gets 2, the remembered
    // one gets 1 and has its descriptor filled in.
    Getter()->SetHostObserver(nullptr);
    EXPECT_EQ(Manager()->GetAuthInfoFromDialog("Basic realm=x", other.Get(), &asker), 2);
    EXPECT_EQ(Manager()->GetAuthInfoFromDialog("Basic realm=x", info.Get(), &asker), 1);
    EXPECT_EQ(info->GetUserName(), "alice");
    EXPECT_EQ(info->GetPassword(), "s3cret");
    EXPECT_TRUE(logs.Contains("INFO: CProxyManager::GetAuthInfoFromDialog, user inputted the name and password."));
    // Neither the name nor the password may appear in a log line, not even in the one that reports
    // the input.
    for (const std::string& line : logs.Lines()) {
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        EXPECT_EQ(line.find("alice"), std::string::npos) << line;
    }
}

TEST_F(ProxyManagerTest, CancelledAnswerAndWithdrawnQuestion)
{
    RecordingObserver host;
    Getter()->SetHostObserver(&host);
    TaskThread asking(true);
    RecordingObserver first;
    RecordingObserver second;
    CSmartPointer<CHttpProxyInfo> info = MakeInfo("127.0.0.1:3128");

    // Two askers for the same proxy share one question on screen.
    asking.Run([&] {
        EXPECT_EQ(Manager()->GetAuthInfoFromDialog("Basic realm=r", info.Get(), &first), 5);
        EXPECT_EQ(Manager()->GetAuthInfoFromDialog("Basic realm=r", info.Get(), &second), 5);
        return 0;
    });
    ASSERT_TRUE(PumpUntil(host, 1));
    // The first asker goes away: it never hears an answer.
    asking.Run([&] {
        // The question itself stays open, because the second asker still waits for it.
        Getter()->CancelAuthInfo(&first);
        return 0;
    });
    EXPECT_EQ(Getter()->AnswerAuthInfo(2, "", ""), 0);
    ASSERT_TRUE(second.WaitCount(1));
    EXPECT_EQ(second.At(0).answer.result, 2);
    // Gives the asking thread another turn, so that an answer wrongly sent to the first asker
    // would show in its count.
    asking.Kick();
    EXPECT_EQ(first.Count(), 0);
    // One question served both askers, and the host was not told that one of them left.
    EXPECT_EQ(host.Count(), 1);

    // A question withdrawn by its only asker is withdrawn from the host.
    asking.Run([&] { return Manager()->GetAuthInfoFromDialog("Basic realm=r", info.Get(), &first); });
    ASSERT_TRUE(PumpUntil(host, 2));
    asking.Run([&] {
        Getter()->CancelAuthInfo(&first);
        return 0;
    });
    // The third topic is the withdrawal. It carries no text, since only one question is on screen
    // at a time.
    ASSERT_TRUE(PumpUntil(host, 3));
    EXPECT_EQ(host.At(2).topic, "HttpAuthInfoGetterByUpperLayer_i");
    EXPECT_EQ(host.At(2).text, "");
    EXPECT_FALSE(Getter()->IsWaiting());
}

TEST_F(ProxyManagerTest, QuestionsForAnotherProxyWaitTheirTurn)
{
    RecordingObserver host;
    Getter()->SetHostObserver(&host);
    TaskThread asking(true);
    RecordingObserver first;
    RecordingObserver second;
    CSmartPointer<CHttpProxyInfo> a = MakeInfo("127.0.0.1:3128");
    CSmartPointer<CHttpProxyInfo> b = MakeInfo("127.0.0.2:3128");
    // Both questions are posted in one go, but the prompts differ in their host, so they cannot
    // share an answer as two askers for one proxy do.
    asking.Run([&] {
        Manager()->GetAuthInfoFromDialog("Basic realm=A", a.Get(), &first);
        Manager()->GetAuthInfoFromDialog("Basic realm=B", b.Get(), &second);
        return 0;
    });
    ASSERT_TRUE(PumpUntil(host, 1));
    EXPECT_EQ(host.At(0).text, "127.0.0.1:3128\nA");
    // The answer names no proxy: it belongs to the question on screen, here A. Settling it is what
    // brings B up.
    EXPECT_EQ(Getter()->AnswerAuthInfo(1, "ann", "pa"), 0);
    ASSERT_TRUE(first.WaitCount(1));
    ASSERT_TRUE(PumpUntil(host, 2));
    EXPECT_EQ(host.At(1).text, "127.0.0.2:3128\nB");
    asking.Kick();
    // The answer to A must not reach the asker of B, even though it is given while both are
    // waiting.
    EXPECT_EQ(second.Count(), 0);
    EXPECT_EQ(Getter()->AnswerAuthInfo(1, "bob", "pb"), 0);
    ASSERT_TRUE(second.WaitCount(1));
    EXPECT_EQ(second.At(0).answer.userName, "bob");
    EXPECT_EQ(first.At(0).answer.userName, "ann");
}

TEST_F(ProxyManagerTest, RemovingTheHostAnswersPendingQuestionsWithNothing)
{
    RecordingObserver host;
    Getter()->SetHostObserver(&host);
    TaskThread asking(true);
    RecordingObserver asker;
    CSmartPointer<CHttpProxyInfo> info = MakeInfo("127.0.0.1:3128");
    asking.Run([&] { return Manager()->GetAuthInfoFromDialog("Basic realm=r", info.Get(), &asker); });
    // The main thread has not been pumped yet, so the host is removed while the event with the
    // question is still on its way. The asker must get its answer all the same, or it would wait
    // forever.
    Getter()->SetHostObserver(nullptr);
    ASSERT_TRUE(asker.WaitCount(1));
    EXPECT_EQ(asker.At(0).answer.result, 2);
    // The event posted before the host went away reaches nobody.
    for (int i = 0; i < 3; ++i)
        OPHeartBeat();
    EXPECT_EQ(host.Count(), 0);
}
