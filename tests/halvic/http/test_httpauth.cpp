// The authenticators: Basic, Digest with MD5 and MD5-sess, the challenge
// parser, the step rule, and the credential getter without a host.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "http_proxy_test_support.h"
#include "httpauth.h"
#include "httpclient.h"
#include "util.h"

using namespace hvtest;

namespace {

// Gives 32 lower-case digits. Each snprintf writes two digits and a terminator; the last
// terminator lands in hex[32], hence the 33 bytes.
std::string Md5Hex(const std::string& inText)
{
    MD5Context ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, reinterpret_cast<const unsigned char*>(inText.data()), static_cast<unsigned>(inText.size()));
    MD5Final(&ctx);
    char hex[33];
    for (int i = 0; i < 16; ++i)
        snprintf(hex + 2 * i, 3, "%02x", ctx.digest[i]);
    return std::string(hex, 32);
}

// The parameters of a "Digest k=v, k2="v2"" value.
std::map<std::string, std::string> DigestParams(const std::string& inValue)
{
    std::map<std::string, std::string> params;
    // Starts at the blank after the scheme. For Digest a=1, b="x,y" the first round takes "1" up
    // to the comma, and the second takes "x,y" whole because a quoted value runs to its closing
    // quote.
    size_t pos = inValue.find(' ');
    while (pos != std::string::npos && pos < inValue.size()) {
        while (pos < inValue.size() && (inValue[pos] == ' ' || inValue[pos] == ','))
            ++pos;
        size_t eq = inValue.find('=', pos);
        if (eq == std::string::npos)
            break;
        std::string name = inValue.substr(pos, eq - pos);
        std::string value;
        if (inValue[eq + 1] == '"') {
            size_t close = inValue.find('"', eq + 2);
            value = inValue.substr(eq + 2, close - eq - 2);
            pos = close + 1;
        } else {
            size_t end = inValue.find(',', eq);
            value = inValue.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
            // For the last unquoted value this is npos, which ends the outer loop.
            pos = end;
        }
        params[name] = value;
    }
    return params;
}

// A client that serves as the channel (never opened): its URL and method.
class ChannelFixture : public ::testing::Test {
protected:
    // Digest hashes the method together with the path and query, so the expected responses below
    // are built from POST and /dir/file?x=1. A change here changes all of them.
    void SetUp() override
    {
        ASSERT_EQ(m_rig.Create("http://127.0.0.1:9/dir/file?x=1", 0), 0);
        m_rig.Run([&] { return m_rig.Client()->SetMethod("POST"); });
    }

    // The authenticator is called inside m_rig.Run, as SetMethod is in SetUp. The value comes out
    // through a captured reference, so this relies on Run having finished the lambda when it
    // returns.
    std::string Generate(IAuthenticator* inAuth, const char* inChallenge, const char* inUser, const char* inPassword)
    {
        std::string value;
        m_rig.Run([&] {
            value = inAuth->GenerateCredentials(m_rig.Client(), inChallenge, inUser, inPassword);
            return 0;
        });
        return value;
    }

    // Takes a fresh authenticator for each call, since one that has done its step answers with an
    // empty string. An unknown scheme is reported as a failure and also gives an empty string, so
    // no null pointer is used.
    std::string Once(const char* inScheme, const char* inChallenge, const char* inUser, const char* inPassword)
    {
        CSmartPointer<IAuthenticator> auth(IAuthenticator::GetAuthenticatorFromScheme(inScheme));
        EXPECT_TRUE(auth);
        return auth ? Generate(auth.Get(), inChallenge, inUser, inPassword) : std::string();
    }

    ProxyClientRig m_rig;
};

using HttpAuthBasic = ChannelFixture;
using HttpAuthDigest = ChannelFixture;

}  // namespace

// The chosen object reports the scheme in its standard spelling, whatever case was asked for. A
// name must match as a whole: "Basic realm=x" makes nothing, and GetChallengeScheme is what cuts
// the first word from a challenge.
TEST(HttpAuth, SchemesAreChosenIgnoringCase)
{
    struct Case {
        const char* scheme;
        const char* made;  // null: none
    };
    const std::vector<Case> cases = {{"Basic", "Basic"}, {"basic", "Basic"},   {"DIGEST", "Digest"},
                                     {"Digest", "Digest"}, {"NTLM", nullptr}, {"", nullptr}, {"Basic realm=x", nullptr}};
    for (const Case& c : cases) {
        LogLines logs;
        CSmartPointer<IAuthenticator> auth(IAuthenticator::GetAuthenticatorFromScheme(c.scheme));
        if (!c.made) {
            EXPECT_FALSE(auth) << c.scheme;
            continue;
        }
        ASSERT_TRUE(auth) << c.scheme;
        EXPECT_STREQ(auth->GetScheme(), c.made);
        // Basic can be sent before any challenge, whereas Digest first needs the server's nonce.
        EXPECT_EQ(auth->IsPreemptive(), std::string(c.made) == "Basic");
        EXPECT_FALSE(auth->IsConnectionBased());
        EXPECT_FALSE(auth->HaveAuthenticateComplete());
        EXPECT_EQ(auth->GetStepsDone(), 0);
        EXPECT_TRUE(logs.Contains(std::string("INFO: IAuthenticator::GetAuthenticatorFromScheme, ") + c.made));
    }
    EXPECT_EQ(GetChallengeScheme("Basic realm=\"x\""), "Basic");
    EXPECT_EQ(GetChallengeScheme("Negotiate"), "Negotiate");
    EXPECT_EQ(GetChallengeScheme(""), "");
}

// The value is the Base64 form of "user:password"; the realm has no part in it. An empty or null
// user name, or a challenge of another scheme, gives an empty string.
TEST_F(HttpAuthBasic, HeaderValues)
{
    struct Case {
        const char* challenge;
        const char* user;
        const char* password;
        const char* value;
    };
    const std::vector<Case> cases = {
        {"Basic realm=\"x\"", "Aladdin", "open sesame", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"basic realm=x", "Aladdin", "open sesame", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"Basic", "user", nullptr, "Basic dXNlcjo="},  // a null password still sends the colon
        {"Basic", "", "pw", ""},
        {"Basic", nullptr, "pw", ""},
        {"Digest realm=x", "user", "pw", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Once("Basic", c.challenge, c.user, c.password), c.value) << c.challenge;
}

TEST_F(HttpAuthBasic, OneStepOnlyAndNoNameInTheLog)
{
    LogLines logs;
    // The same object is used twice, which Once cannot do: the first call completes the single
    // step, and the second must give nothing and log an assertion.
    CSmartPointer<IAuthenticator> auth(IAuthenticator::GetAuthenticatorFromScheme("Basic"));
    EXPECT_NE(Generate(auth.Get(), "Basic", "secret-user", "secret-pass"), "");
    EXPECT_TRUE(auth->HaveAuthenticateComplete());
    EXPECT_EQ(auth->GetStepsDone(), 1);
    EXPECT_EQ(Generate(auth.Get(), "Basic", "secret-user", "secret-pass"), "");
    EXPECT_TRUE(logs.Contains("Assert failed: !HaveAuthenticateComplete()"));
    EXPECT_TRUE(logs.Contains("CBasicAuth::do_GenerateCredentials,Username=***"));
    // The capture spans both calls, so neither the accepted nor the refused one may log the name
    // or the password.
    EXPECT_TRUE(LinesWith(logs.Lines(), "secret-user").empty());
    EXPECT_TRUE(LinesWith(logs.Lines(), "secret-pass").empty());
}

// Both schemes share the check. The null channel is passed directly because Generate supplies the
// rig's client; the null challenge can go through Generate. Each call logs one assertion, which
// makes two.
TEST_F(HttpAuthBasic, MissingChannelOrChallengeIsAnAssertion)
{
    LogLines logs;
    CSmartPointer<IAuthenticator> basic(IAuthenticator::GetAuthenticatorFromScheme("Basic"));
    EXPECT_EQ(basic->GenerateCredentials(nullptr, "Basic", "u", "p"), "");
    CSmartPointer<IAuthenticator> digest(IAuthenticator::GetAuthenticatorFromScheme("Digest"));
    EXPECT_EQ(Generate(digest.Get(), nullptr, "u", "p"), "");
    EXPECT_EQ(logs.Count("Assert failed: aChannel && aChallenge"), 2);
}

// Without an algorithm and a quality of protection: the five parameters and
// the RFC 2069 response.
TEST_F(HttpAuthDigest, PlainChallenge)
{
    // The header is compared as a whole, which also proves that no algorithm, qop, nc or cnonce is
    // added when the challenge names none.
    std::string value = Once("Digest", "Digest realm=\"r e\", nonce=\"n1\"", "u", "p");
    // HA1 hashes user, realm and password; HA2 hashes method and URI with its query. The response
    // is the MD5 of HA1, nonce and HA2 joined by colons.
    const std::string ha1 = Md5Hex("u:r e:p");
    const std::string ha2 = Md5Hex("POST:/dir/file?x=1");
    EXPECT_EQ(value, "Digest username=\"u\", realm=\"r e\", nonce=\"n1\", uri=\"/dir/file?x=1\", response=\"" +
                         Md5Hex(ha1 + ":n1:" + ha2) + "\"");
}

// The server offers both auth and auth-int, and the answer must take auth. The algorithm is sent
// back in its standard spelling although the challenge wrote it in lower case.
TEST_F(HttpAuthDigest, SessionAlgorithmWithQualityOfProtection)
{
    std::string value = Once("Digest", "Digest realm=\"r\", nonce=\"n\", algorithm=md5-sess, qop=\"auth,auth-int\", "
                                       "opaque=\"op\", domain=\"/x\"",
                             "u", "p");
    std::map<std::string, std::string> params = DigestParams(value);
    EXPECT_EQ(params["algorithm"], "MD5-sess");
    EXPECT_EQ(params["qop"], "auth");
    EXPECT_EQ(params["nc"], "00000001");
    EXPECT_EQ(params["opaque"], "op");
    // The client nonce is random, so the expected response is computed from the one that was sent.
    const std::string cnonce = params["cnonce"];
    ASSERT_EQ(cnonce.size(), 16u);
    for (char c : cnonce)
        EXPECT_TRUE(isxdigit(static_cast<unsigned char>(c)) && !isupper(static_cast<unsigned char>(c))) << cnonce;
    // In the session variant the hash of user, realm and password is hashed again with both
    // nonces.
    const std::string ha1 = Md5Hex(Md5Hex("u:r:p") + ":n:" + cnonce);
    const std::string ha2 = Md5Hex("POST:/dir/file?x=1");
    // With a quality of protection the count, the client nonce and the word "auth" stand between
    // the nonce and HA2.
    EXPECT_EQ(params["response"], Md5Hex(ha1 + ":n:00000001:" + cnonce + ":auth:" + ha2));
    // The parameters in their order.
    EXPECT_LT(value.find("uri="), value.find("algorithm="));
    // An absent name would give npos and pass on the right-hand side, but the value checks above
    // have already shown that these names are present.
    EXPECT_LT(value.find("algorithm="), value.find("response="));
    EXPECT_LT(value.find("response="), value.find("opaque="));
    EXPECT_LT(value.find("opaque="), value.find("qop="));
    EXPECT_LT(value.find("nc="), value.find("cnonce="));
}

// When auth is not offered, the answer falls back to the short response formula and leaves out qop
// and cnonce. The algorithm still appears because this challenge names it, unlike in
// PlainChallenge.
TEST_F(HttpAuthDigest, OnlyAuthIntIsAnsweredWithoutQualityOfProtection)
{
    std::string value = Once("Digest", "Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\", algorithm=MD5", "u", "p");
    std::map<std::string, std::string> params = DigestParams(value);
    // Absence is checked with count, since operator[] would insert the missing key.
    EXPECT_EQ(params.count("qop"), 0u);
    EXPECT_EQ(params.count("cnonce"), 0u);
    EXPECT_EQ(params["algorithm"], "MD5");
    EXPECT_EQ(params["response"], Md5Hex(Md5Hex("u:r:p") + ":n:" + Md5Hex("POST:/dir/file?x=1")));
}

// All of these give an empty value. An open quote, a name without "=" and a "=" without a value
// fail in the parser. A quote in the user name would end the quoted parameter early, and a line
// break would start a new header line, so such names are refused and not escaped.
TEST_F(HttpAuthDigest, RefusedChallengesAndNames)
{
    struct Case {
        const char* challenge;
        const char* user;
        const char* log;  // null: no log expected
    };
    const std::vector<Case> cases = {
        {"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256", "u", "unsupported algorithm requested by Digest authentication"},
        {"Digest realm=\"r\", nonce=\"n", "u", "ParseChallenge() failed!"},
        {"Digest realm", "u", "ParseChallenge() failed!"},
        {"Digest realm=", "u", "ParseChallenge() failed!"},
        {"Basic realm=\"r\"", "u", nullptr},
        {"Digest realm=\"r\", nonce=\"n\"", "", nullptr},
        {"Digest realm=\"r\", nonce=\"n\"", "a\"b", "user name not usable in a header!"},
        {"Digest realm=\"r\", nonce=\"n\"", "a\r\nX-Evil: 1", "user name not usable in a header!"},
    };
    for (const Case& c : cases) {
        LogLines logs;
        EXPECT_EQ(Once("Digest", c.challenge, c.user, "p"), "") << c.challenge;
        if (c.log) {
            EXPECT_TRUE(logs.Contains(std::string("ERROR: CDigestAuth::")) && logs.Contains(c.log)) << c.challenge;
        }
    }
}

// The first challenge packs in what the parser tolerates: stray commas, blanks around "=", names
// in any case, a missing comma before nonce and an unknown parameter. A repeated realm is
// appended, so "a" and then "b" give "ab". The qop list may be separated by blanks as well as
// commas.
TEST(HttpAuth, DigestChallengeParser)
{
    CDigestAuth::Challenge parsed;
    ASSERT_TRUE(CDigestAuth::ParseChallenge("Digest  , realm=\"a\",realm=b nonce = \"n\" ,QOP=\"auth-int auth\", "
                                            "Algorithm=\"md5\", opaque=o, stale=false",
                                            parsed));
    EXPECT_EQ(parsed.realm, "ab");
    EXPECT_EQ(parsed.nonce, "n");
    EXPECT_EQ(parsed.opaque, "o");
    EXPECT_EQ(parsed.qop, CDigestAuth::QOP_AUTH | CDigestAuth::QOP_AUTH_INT);
    EXPECT_TRUE(parsed.algorithmNamed);
    EXPECT_EQ(parsed.algorithm, CDigestAuth::ALGO_MD5);
    // The result object is reused on purpose: the named algorithm and the two qop flags from
    // before must be gone. A challenge without parameters still parses.
    ASSERT_TRUE(CDigestAuth::ParseChallenge("Digest ", parsed));
    EXPECT_FALSE(parsed.algorithmNamed);
    EXPECT_EQ(parsed.qop, 0);
    // Names are compared by their full length.
    ASSERT_TRUE(CDigestAuth::ParseChallenge("Digest realmx=1, qopx=auth", parsed));
    EXPECT_EQ(parsed.realm, "");
    EXPECT_EQ(parsed.qop, 0);
}

// Sixteen hex digits carry 64 bits, so two equal nonces in a row would point to a source that is
// not random.
TEST(HttpAuth, ClientNoncesComeFromTheRandomSource)
{
    std::string a = CDigestAuth::MakeClientNonce();
    std::string b = CDigestAuth::MakeClientNonce();
    ASSERT_EQ(a.size(), 16u);
    EXPECT_NE(a, b);
    // All sixteen digits occur over many nonces.
    std::string seen;
    // This gives 3200 digits. With an even spread, the chance that one digit never occurs is
    // (15/16)^3200, which is practically zero.
    for (int i = 0; i < 200; ++i)
        seen += CDigestAuth::MakeClientNonce();
    for (char digit : std::string("0123456789abcdef"))
        EXPECT_NE(seen.find(digit), std::string::npos) << digit;
}

TEST(HttpAuth, GetterWithoutHostOrStoredNameAnswersTwoAtOnce)
{
    // Instance() is shared by the tests in this process, so a name stored earlier could otherwise
    // change the answer.
    ResetProxyAndCredentialState();
    std::string name = "keep";
    std::string password = "keep";
    RecordingObserver asker;
    EXPECT_EQ(CGetAuthInfoByUpperLayer::Instance()->GetAuthInfo("h:1\nr", 0, name, password, &asker), 2);
    EXPECT_EQ(CGetAuthInfoByUpperLayer::Instance()->GetAuthInfo("h:1\nr", -1, name, password, nullptr), 2);
    // The caller's name must stay as it was, and no prompt may be left pending, with or without an
    // observer.
    EXPECT_EQ(name, "keep");
    EXPECT_FALSE(CGetAuthInfoByUpperLayer::Instance()->IsWaiting());
    // The peer is the part of the prompt before the line feed; a prompt without one is returned
    // whole.
    EXPECT_EQ(CGetAuthInfoByUpperLayer::PeerOfPrompt("h:1\nrealm"), "h:1");
    EXPECT_EQ(CGetAuthInfoByUpperLayer::PeerOfPrompt("h:1"), "h:1");
}
