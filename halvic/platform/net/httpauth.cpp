/*
 * Answers HTTP authentication challenges by building the value of a credentials header for the
 * Basic and Digest schemes. A caller takes the scheme word from the challenge, gets a matching
 * authenticator from the factory and calls GenerateCredentials, which counts the step and passes
 * the work to the scheme's do_GenerateCredentials. Digest also asks the HTTP client for its URL
 * and method, since both go into the hash, so these must be set before credentials are requested.
 * An empty string is the failure result throughout, and the caller has to check for it.
 */
#include "httpauth.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "cryptorandom.h"
#include "httpurl.h"
#include "ihttpclient.h"
#include "logwrapper.h"
#include "util.h"

namespace {

// Credentials never reach a log line in the clear.
const char* Masked(const char* inText)
{
    // Null and empty both give an empty string, so a log line still tells whether a name was
    // supplied.
    return inText && *inText ? "***" : "";
}

bool StartsWithNoCase(const char* inText, const char* inPrefix)
{
    size_t n = strlen(inPrefix);
    return strncasecmp(inText, inPrefix, n) == 0;
}

void Md5Raw(const std::string& inText, unsigned char outDigest[16])
{
    MD5Context ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, reinterpret_cast<const unsigned char*>(inText.data()), static_cast<unsigned>(inText.size()));
    MD5Final(&ctx);
    memcpy(outDigest, ctx.digest, 16);
}

// Writes two digits a byte, high half first: 0xAF becomes "af". The digits must stay lower case,
// because Digest hashes this text again and another case would give another response.
std::string ToHex(const unsigned char* inBytes, size_t inCount)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(inCount * 2);
    for (size_t i = 0; i < inCount; ++i) {
        out += kDigits[inBytes[i] >> 4];
        out += kDigits[inBytes[i] & 0x0F];
    }
    return out;
}

std::string Md5Hex(const std::string& inText)
{
    unsigned char digest[16];
    Md5Raw(inText, digest);
    return ToHex(digest, sizeof(digest));
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// ---------------------------------------------------------------------------

IAuthenticator* IAuthenticator::GetAuthenticatorFromScheme(const std::string& inScheme)
{
    // The scheme is compared without regard to case. The caller owns the new object; a scheme
    // other than these two gives null.
    if (strcasecmp(inScheme.c_str(), "Basic") == 0) {
        UC_INFO_TRACE("IAuthenticator::GetAuthenticatorFromScheme, Basic");
        return new CBasicAuth();
    }
    if (strcasecmp(inScheme.c_str(), "Digest") == 0) {
        UC_INFO_TRACE("IAuthenticator::GetAuthenticatorFromScheme, Digest");
        return new CDigestAuth();
    }
    return nullptr;
}

// "Digest realm=..." gives "Digest"; a challenge without a space is returned whole.
std::string GetChallengeScheme(const std::string& inChallenge)
{
    size_t space = inChallenge.find(' ');
    return space == std::string::npos ? inChallenge : inChallenge.substr(0, space);
}

// A step is used up even when the scheme returns an empty string, so a failed attempt also moves
// the authenticator towards completion. Once complete, further calls assert and return an empty
// string.
std::string CAuthSteps::GenerateCredentials(IHttpClient* inChannel, const char* inChallenge, const char* inUserName,
                                            const char* inPassword)
{
    if (HaveAuthenticateComplete()) {
        UC_ASSERTE_AS(UC_HERE, false, "!HaveAuthenticateComplete()");
        return std::string();
    }
    std::string value = do_GenerateCredentials(inChannel, inChallenge, inUserName, inPassword);
    --m_nStepsLeft;
    return value;
}

// ---------------------------------------------------------------------------
// Basic

std::string CBasicAuth::do_GenerateCredentials(IHttpClient* inChannel, const char* inChallenge,
                                               const char* inUserName, const char* inPassword)
{
    if (!inChannel || !inChallenge) {
        UC_ASSERTE_AS(UC_HERE, false, "aChannel && aChallenge");
        return std::string();
    }
    UC_INFO_TRACE("CBasicAuth::do_GenerateCredentials,Username=" << Masked(inUserName)
                  << " this=" << static_cast<const void*>(this));
    if (!inUserName || !*inUserName || !StartsWithNoCase(inChallenge, "Basic"))
        return std::string();
    // A null password counts as an empty one. User "a" with password "b" gives "a:b", which is
    // sent as "Basic YTpi".
    std::string plain = std::string(inUserName) + ":" + (inPassword ? inPassword : "");
    std::string encoded;
    Base64Encode(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), encoded);
    return "Basic " + encoded;
}

// ---------------------------------------------------------------------------
// Digest

bool CDigestAuth::ParseChallenge(const std::string& inChallenge, Challenge& out)
{
    // Starting from a fresh Challenge keeps values of an earlier parse from leaking into this one.
    // The seven characters cut off next are "Digest" and the space behind it; a challenge with
    // nothing after them parses as an empty list and succeeds.
    out = Challenge();
    const std::string text = inChallenge.size() > 7 ? inChallenge.substr(7) : std::string();
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        // Each round reads one name and value pair. Separators are skipped first, so stray or
        // trailing commas do no harm, and running out of text here is the only successful end.
        while (i < n && (text[i] == ',' || IsSpace(text[i])))
            ++i;
        if (i >= n)
            return true;
        size_t nameStart = i;
        while (i < n && !IsSpace(text[i]) && text[i] != '=')
            ++i;
        if (i >= n)
            return false;  // ends inside a name
        std::string name = text.substr(nameStart, i - nameStart);
        while (i < n && (IsSpace(text[i]) || text[i] == '='))
            ++i;
        if (i >= n)
            return false;  // no value
        std::string value;
        // A quoted value runs to the next quote, so commas and spaces inside it belong to the
        // value: qop="auth,auth-int" arrives as one value and is split further down. A bare value
        // ends at a space or comma.
        if (text[i] == '"') {
            size_t close = text.find('"', i + 1);
            if (close == std::string::npos)
                return false;  // unclosed quoted value
            value = text.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            size_t valueStart = i;
            while (i < n && !IsSpace(text[i]) && text[i] != ',')
                ++i;
            value = text.substr(valueStart, i - valueStart);
        }

        if (strcasecmp(name.c_str(), "qop") == 0) {
            // The value may list several tokens. Each known one sets its bit in out.qop, and
            // unknown tokens are passed over.
            size_t p = 0;
            while (p < value.size()) {
                while (p < value.size() && (IsSpace(value[p]) || value[p] == ','))
                    ++p;
                size_t start = p;
                while (p < value.size() && !IsSpace(value[p]) && value[p] != ',')
                    ++p;
                std::string token = value.substr(start, p - start);
                if (strcasecmp(token.c_str(), "auth") == 0)
                    out.qop |= QOP_AUTH;
                else if (strcasecmp(token.c_str(), "auth-int") == 0)
                    out.qop |= QOP_AUTH_INT;
            }
        } else if (strcasecmp(name.c_str(), "realm") == 0) {
            out.realm += value;
        } else if (strcasecmp(name.c_str(), "nonce") == 0) {
            out.nonce += value;
        } else if (strcasecmp(name.c_str(), "opaque") == 0) {
            out.opaque += value;
        } else if (strcasecmp(name.c_str(), "algorithm") == 0) {
            out.algorithmNamed = true;
            // Set to unknown first, so a named algorithm that is neither MD5 nor MD5-sess stays
            // unknown and do_GenerateCredentials refuses it.
            out.algorithm = ALGO_UNKNOWN;
            if (strcasecmp(value.c_str(), "MD5-sess") == 0)
                out.algorithm = ALGO_MD5_SESS;
            else if (strcasecmp(value.c_str(), "MD5") == 0)
                out.algorithm = ALGO_MD5;
        }
        // "domain" and anything else: ignored.
    }
}

// Eight random bytes become 16 hex digits. An empty result means the random source failed, and the
// caller then gives up rather than use a predictable value.
std::string CDigestAuth::MakeClientNonce()
{
    unsigned char bytes[8];
    if (!CryptoRandomBytes(bytes, sizeof(bytes)))
        return std::string();
    return ToHex(bytes, sizeof(bytes));
}

std::string CDigestAuth::do_GenerateCredentials(IHttpClient* inChannel, const char* inChallenge,
                                                const char* inUserName, const char* inPassword)
{
    if (!inChannel || !inChallenge) {
        UC_ASSERTE_AS(UC_HERE, false, "aChannel && aChallenge");
        return std::string();
    }
    UC_INFO_TRACE("CDigestAuth::do_GenerateCredentials, Username=" << Masked(inUserName)
                  << " this=" << static_cast<const void*>(this));
    if (!inUserName || !*inUserName || !StartsWithNoCase(inChallenge, "Digest"))
        return std::string();
    // The name goes into a quoted parameter: a quote or a line break would
    // let it write header text of its own.
    if (strpbrk(inUserName, "\"\r\n")) {
        UC_ERROR_TRACE("CDigestAuth::do_GenerateCredentials, user name not usable in a header!"
                       << " this=" << static_cast<const void*>(this));
        return std::string();
    }

    CHttpUrl* url = nullptr;
    std::string method;
    if (inChannel->GetUrl(url) != RV_OK || !url)
        return std::string();
    CSmartPointer<CHttpUrl> urlHolder(url);
    url->ReleaseReference();  // the holder keeps the reference GetUrl gave
    if (inChannel->GetMethod(method) != RV_OK)
        return std::string();
    // The same string is hashed into ha2 and written into the uri parameter. The two must stay
    // identical, or the server computes a different response.
    const std::string uri = url->GetPath();

    Challenge challenge;
    if (!ParseChallenge(inChallenge, challenge)) {
        UC_ERROR_TRACE("CDigestAuth::::do_GenerateCredentials, ParseChallenge() failed!"
                       << " this=" << static_cast<const void*>(this));
        return std::string();
    }
    const bool withQop = (challenge.qop & QOP_AUTH) != 0;
    if (challenge.algorithm != ALGO_MD5 && challenge.algorithm != ALGO_MD5_SESS) {
        UC_ERROR_TRACE("CDigestAuth::::do_GenerateCredentials, unsupported algorithm requested by Digest authentication"
                       << " this=" << static_cast<const void*>(this));
        return std::string();
    }

    // Every attempt that gets this far raises the count. Eight hex digits and the terminator fill
    // the nine bytes: a count of 1 gives "00000001".
    ++m_nonceCount;
    char nc[9];
    snprintf(nc, sizeof(nc), "%08x", m_nonceCount);
    const std::string cnonce = MakeClientNonce();
    if (cnonce.empty()) {
        UC_ERROR_TRACE("CDigestAuth::::do_GenerateCredentials, no random source!"
                       << " this=" << static_cast<const void*>(this));
        return std::string();
    }

    const std::string password = inPassword ? inPassword : "";
    // With MD5-sess the first hash is hashed once more together with the nonce and client nonce,
    // so ha1 then depends on this attempt's random value.
    std::string ha1 = Md5Hex(std::string(inUserName) + ":" + challenge.realm + ":" + password);
    if (challenge.algorithm == ALGO_MD5_SESS)
        ha1 = Md5Hex(ha1 + ":" + challenge.nonce + ":" + cnonce);
    const std::string ha2 = Md5Hex(method + ":" + uri);
    // The signed text is ha1:nonce:ha2 without qop, and ha1:nonce:nc:cnonce:auth:ha2 with it. The
    // header built below must carry the same nc and cnonce, since the server needs them to repeat
    // the hash.
    std::string toSign = ha1 + ":" + challenge.nonce + ":";
    if (withQop)
        toSign += std::string(nc) + ":" + cnonce + ":auth:";
    toSign += ha2;
    const std::string response = Md5Hex(toSign);

    std::string value = "Digest username=\"" + std::string(inUserName) + "\", realm=\"" + challenge.realm +
                        "\", nonce=\"" + challenge.nonce + "\", uri=\"" + uri + "\"";
    // The algorithm is echoed only when the challenge named one.
    if (challenge.algorithmNamed)
        value += std::string(", algorithm=") + (challenge.algorithm == ALGO_MD5_SESS ? "MD5-sess" : "MD5");
    value += ", response=\"" + response + "\"";
    if (!challenge.opaque.empty())
        value += ", opaque=\"" + challenge.opaque + "\"";
    if (withQop)
        value += std::string(", qop=auth, nc=") + nc + ", cnonce=\"" + cnonce + "\"";
    return value;
}
