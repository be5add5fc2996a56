// URL and proxy descriptor of the HTTP users.
#include "httpurl.h"

#include <strings.h>

#include <cstdlib>

#include "logredact.h"
#include "logwrapper.h"
#include "resultcode.h"

// Initialize stores one of these lower-case spellings in m_scheme whatever case the caller used,
// so later tests can be plain string comparisons.
const char* const CHttpUrl::s_schemeHttp = "http";
const char* const CHttpUrl::s_schemeHttps = "https";
const char* const CHttpUrl::s_schemeFile = "file";

// Trims blanks only; tabs and line ends stay. For "  a b ", b is 2 and e is 4, so three characters
// from index 2 remain: "a b".
std::string HttpTrimSpaces(const std::string& inText)
{
    size_t b = inText.find_first_not_of(' ');
    if (b == std::string::npos)
        return inText;
    size_t e = inText.find_last_not_of(' ');
    return inText.substr(b, e - b + 1);
}

namespace {

bool StartsWithNoCase(const std::string& text, size_t pos, const char* prefix)
{
    // The size subtraction is unsigned, so pos must not exceed text.size(); callers pass 0 or an
    // index that a search has found.
    size_t n = std::char_traits<char>::length(prefix);
    return text.size() - pos >= n && strncasecmp(text.c_str() + pos, prefix, n) == 0;
}

// Removes "." and ".." segments of an absolute path (the query kept apart).
std::string RemoveDotSegments(const std::string& inPath)
{
    std::string out;
    size_t i = 0;
    // Each pass takes one segment with its leading slash: "/a/b/../c" is read as "/a", "/b",
    // "/..", "/c" and comes out as "/a/c".
    while (i < inPath.size()) {
        size_t next = inPath.find('/', i + 1);
        std::string seg = inPath.substr(i, next == std::string::npos ? std::string::npos : next - i);
        if (seg == "/.") {
            // A dot segment at the end names a directory, so its slash is kept: "/a/." becomes
            // "/a/".
            if (next == std::string::npos)
                out += "/";
        } else if (seg == "/..") {
            // Drops the last segment written so far. At the root there is nothing to drop, so
            // "/../x" becomes "/x".
            size_t cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
            if (next == std::string::npos)
                out += "/";
        } else {
            out += seg;
        }
        if (next == std::string::npos)
            break;
        i = next;
    }
    return out.empty() ? "/" : out;
}

}  // namespace

uint16_t CHttpUrl::GetDefaultPort(const std::string& inScheme)
{
    if (inScheme == s_schemeHttp)
        return 80;
    if (inScheme == s_schemeHttps)
        return 443;
    // Zero means that the scheme has no default port, as with "file".
    return 0;
}

bool CHttpUrl::Initialize(const std::string& inUrl)
{
    size_t pos = inUrl.find_first_not_of(' ');
    if (pos == std::string::npos)
        return false;
    size_t rest;
    if (StartsWithNoCase(inUrl, pos, "http://")) {
        m_scheme = s_schemeHttp;
        rest = pos + 7;
    } else if (StartsWithNoCase(inUrl, pos, "https://")) {
        m_scheme = s_schemeHttps;
        rest = pos + 8;
    } else if (StartsWithNoCase(inUrl, pos, "file://")) {
        m_scheme = s_schemeFile;
        rest = pos + 7;
    } else {
        // An unknown scheme returns here before any member has been changed.
        UC_INFO_TRACE("CHttpUrl::Initialize,WRONG URL=" << UrlForLog(inUrl) << " this=" << static_cast<const void*>(this));
        return false;
    }
    m_fullUrl.clear();
    std::string remainder = inUrl.substr(rest);
    size_t slash = remainder.find('/');
    if (m_scheme == s_schemeFile) {
        m_path = slash == std::string::npos ? remainder : remainder.substr(slash);
        return true;
    }
    // "example.com:8080/a?b" is split into "example.com:8080" and "/a?b"; the query stays part of
    // m_path. Without a slash the whole remainder is the host part.
    if (!SetNameAndPort(remainder.substr(0, slash)))
        return false;
    m_path = slash == std::string::npos ? std::string("/") : remainder.substr(slash);
    return true;
}

bool CHttpUrl::SetNameAndPort(const std::string& inAddrAndPort)
{
    UC_INFO_TRACE("CHttpUrl::SetNameAndPort,inAddrAndPort=" << inAddrAndPort << " this=" << static_cast<const void*>(this));
    m_fullUrl.clear();
    size_t colon = inAddrAndPort.find(':');
    m_hostName = inAddrAndPort.substr(0, colon);
    uint16_t port = 0;
    if (colon != std::string::npos)
        port = static_cast<uint16_t>(atoi(inAddrAndPort.c_str() + colon + 1));
    // A missing port and a port that reads as 0 both end up as the default, so "host" and "host:"
    // give the same result.
    m_port = port != 0 ? port : GetDefaultPort();
    return !m_hostName.empty();
}

void CHttpUrl::SetPath(const std::string& inPath)
{
    m_path = inPath;
    // GetUrl rebuilds its text only when m_fullUrl is empty, so any change to scheme, host, port
    // or path has to clear it.
    m_fullUrl.clear();
}

std::string CHttpUrl::GetNameAndPort(bool inForcePort) const
{
    if (!inForcePort && m_port == GetDefaultPort())
        return m_hostName;
    return m_hostName + ":" + std::to_string(m_port);
}

std::string CHttpUrl::GetBaseUrl() const
{
    return m_scheme + "://" + GetNameAndPort(false);
}

std::string CHttpUrl::GetUrl() const
{
    if (m_fullUrl.empty()) {
        std::string url = GetBaseUrl();
        if (m_path.empty())
            url += "/";
        else {
            // SetPath stores its text unchecked, so the separating slash may have to be added
            // here.
            if (m_path[0] != '/')
                url += "/";
            url += m_path;
        }
        m_fullUrl = url;
    }
    return m_fullUrl;
}

// Turns a reference, such as a redirect target, into an absolute URL with this URL as the base. An
// empty result means that the reference is not to be followed.
std::string CHttpUrl::ResolveReference(const std::string& inReference) const
{
    std::string ref = HttpTrimSpaces(inReference);
    // A line break inside the reference would otherwise be carried into the returned URL.
    if (ref.empty() || ref.find_first_of("\r\n") != std::string::npos)
        return std::string();
    if (StartsWithNoCase(ref, 0, "http://") || StartsWithNoCase(ref, 0, "https://"))
        return ref;
    // Any other scheme is not followed.
    size_t colon = ref.find(':');
    size_t firstDelim = ref.find_first_of("/?#");
    // A colon ahead of any delimiter ends a scheme: "ftp:x" is refused, while "/a?t=1:2" passes
    // because its slash comes first.
    if (colon != std::string::npos && (firstDelim == std::string::npos || colon < firstDelim))
        return std::string();
    if (m_scheme != s_schemeHttp && m_scheme != s_schemeHttps)
        return std::string();
    // A reference with its own host borrows only the scheme from the base.
    if (ref.compare(0, 2, "//") == 0)
        return m_scheme + ":" + ref;
    std::string path = m_path.empty() ? std::string("/") : m_path;
    size_t query = path.find_first_of("?#");
    std::string pathOnly = path.substr(0, query);
    std::string merged;
    if (ref[0] == '/') {
        merged = ref;
    } else if (ref[0] == '?') {
        // A bare query replaces the old one: "/a/b?x" with "?q" gives "/a/b?q".
        merged = pathOnly + ref;
    } else if (ref[0] == '#') {
        // A bare fragment keeps the query: "/a/b?x#y" with "#f" gives "/a/b?x#f".
        merged = path.substr(0, path.find('#')) + ref;
    } else {
        // A relative path replaces what follows the last slash: "/a/b?x" with "c" gives "/a/c".
        // The search runs on pathOnly, so slashes in the query do not count.
        size_t lastSlash = pathOnly.rfind('/');
        merged = (lastSlash == std::string::npos ? std::string("/") : pathOnly.substr(0, lastSlash + 1)) + ref;
    }
    // Query and fragment are set aside first, so that dots and slashes in them are not taken for
    // path segments.
    size_t q = merged.find_first_of("?#");
    std::string mergedPath = RemoveDotSegments(merged.substr(0, q));
    if (q != std::string::npos)
        mergedPath += merged.substr(q);
    return GetBaseUrl() + mergedPath;
}

int CHttpProxyInfo::Init(const std::string& inHostAndPort, PROXY_TYPE inType)
{
    size_t colon = inHostAndPort.find(':');
    uint16_t port = 0;
    if (colon != std::string::npos)
        port = static_cast<uint16_t>(atoi(inHostAndPort.c_str() + colon + 1));
    // Port 0 tells the other overload to choose the default for the proxy type.
    return Init(inHostAndPort.substr(0, colon), port, inType);
}

int CHttpProxyInfo::Init(const std::string& inHost, uint16_t inPort, PROXY_TYPE inType)
{
    m_host = HttpTrimSpaces(inHost);
    if (m_host.empty())
        return RV_ERROR_INVALID_ARG;
    m_type = inType;
    if (inPort == 0)
        inPort = (inType == SOCK4_PROXY || inType == SOCK5_PROXY) ? 1080 : 80;
    m_port = inPort;
    m_authScheme.clear();
    return RV_OK;
}

// Compares host and port only; the proxy type and m_authScheme play no part.
bool CHttpProxyInfo::operator==(const CHttpProxyInfo& inOther) const
{
    return this == &inOther || (m_host == inOther.m_host && m_port == inOther.m_port);
}
