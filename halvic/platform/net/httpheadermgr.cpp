// Heads of HTTP messages: header pairs, request line and status line.
#include "httpheadermgr.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "httpurl.h"
#include "logwrapper.h"

namespace {

// A null atom matches no name, so callers need not test the atom first.
bool AtomIs(const CHttpAtom& inAtom, const char* inName)
{
    return inAtom && strcasecmp(inAtom.get(), inName) == 0;
}

}  // namespace

// Brings the object back to where ParseLine expects a first line again. CHttpParserBase relies on
// this to read the final answer with the same object after an interim one.
void CHttpHeaderMgr::Reset()
{
    m_haveAllHeaders = 0;
    m_bFirstLineParsed = 0;
    m_headers.clear();
    m_lineCount = 0;
}

// Headers that may hold a single value are listed here, compared without regard to case. Any other
// name counts as mergeable, unknown ones included, so SetHeader joins repeated values for it.
bool CHttpHeaderMgr::IsMergeable(const CHttpAtom& inAtom)
{
    static const char* const kSingle[] = {
        "Content-Type", "Accept-Charset", "Content-Length", "User-Agent", "Referer", "Host", "Authorization",
        "Proxy-Authorization", "If-Modified-Since", "If-Unmodified-Since", "From", "Location", "Max-Forwards",
        "Last-Modified", "Etag", "Expires",
    };
    for (const char* name : kSingle)
        if (AtomIs(inAtom, name))
            return false;
    return true;
}

// Adds to what is stored instead of simply overwriting it. Accept set to "a" and then to "b" ends
// as "a, b", while a second Host replaces the first. An empty or blank value removes the header,
// and a new name goes to the end of the list.
bool CHttpHeaderMgr::SetHeader(const CHttpAtom& inAtom, const std::string& inValue)
{
    std::string value = HttpTrimSpaces(inValue);
    for (auto it = m_headers.begin(); it != m_headers.end(); ++it) {
        if (it->first != inAtom)
            continue;
        if (value.empty()) {
            // Erasing invalidates the iterator, which is harmless only because the method returns
            // without another loop step.
            m_headers.erase(it);
        } else if (!IsMergeable(inAtom)) {
            it->second = value;
        } else if (AtomIs(inAtom, "Set-Cookie") || AtomIs(inAtom, "WWW-Authenticate") ||
                   AtomIs(inAtom, "Proxy-Authenticate")) {
            // These values can contain commas themselves, as in a cookie's expiry date, so a comma
            // could not separate them. Whoever reads such a value has to split it at the newline.
            it->second += "\n" + value;
        } else {
            it->second += ", " + value;
        }
        return true;
    }
    if (!value.empty())
        m_headers.emplace_back(inAtom, value);
    return true;
}

// Unlike SetHeader this never joins values: the new one takes the place of the old one even for
// mergeable names. An empty value removes the header here too.
void CHttpHeaderMgr::ReplaceHeader(const CHttpAtom& inAtom, const std::string& inValue)
{
    std::string value = HttpTrimSpaces(inValue);
    for (auto it = m_headers.begin(); it != m_headers.end(); ++it) {
        if (it->first == inAtom) {
            if (value.empty())
                m_headers.erase(it);
            else
                it->second = value;
            return;
        }
    }
    if (!value.empty())
        m_headers.emplace_back(inAtom, value);
}

bool CHttpHeaderMgr::RemoveHeader(const CHttpAtom& inAtom)
{
    for (auto it = m_headers.begin(); it != m_headers.end(); ++it) {
        if (it->first == inAtom) {
            m_headers.erase(it);
            return true;
        }
    }
    return false;
}

// When the header is missing, outValue keeps what it held before, so the return value has to be
// checked.
bool CHttpHeaderMgr::GetHeader(const CHttpAtom& inAtom, std::string& outValue) const
{
    for (const auto& pair : m_headers) {
        if (pair.first == inAtom) {
            outValue = pair.second;
            return true;
        }
    }
    return false;
}

bool CHttpHeaderMgr::HasHeader(const CHttpAtom& inAtom) const
{
    std::string ignored;
    return GetHeader(inAtom, ignored);
}

// A missing header gives -1, which PrepareContent reads as a length not announced. Text that does
// not start with a number gives 0, as atoi does.
int CHttpHeaderMgr::GetContentLength() const
{
    std::string value;
    if (!GetHeader(HttpAtom("Content-Length"), value))
        return -1;
    return atoi(value.c_str());
}

// Appends the pairs in the order they were first set. The empty line that ends a head is not
// written here.
void CHttpHeaderMgr::WriteHeaders(std::string& ioText) const
{
    for (const auto& pair : m_headers) {
        ioText += pair.first.c_str();
        ioText += ": ";
        ioText += pair.second;
        ioText += "\r\n";
    }
}

// Takes one line with its line end and moves through three states: first line, header lines, then
// complete at the empty line. False means the head is refused; a header line that cannot be split
// still gives true.
bool CHttpHeaderMgr::ParseLine(const std::string& inLine)
{
    if (m_haveAllHeaders) {
        UC_ASSERTE_AS(UC_AT("httpheader", 176), false, "!m_haveAllHeaders");
        return true;
    }
    // The size includes the line end, and the count includes the first line and the closing empty
    // one. A line refused for its size is not counted.
    if (inLine.size() > kMaxLineLength || ++m_lineCount > kMaxHeaderLines) {
        UC_ERROR_TRACE("CHttpHeaderMgr::ParseLine, head too large. length=" << (unsigned)inLine.size()
                       << " lines=" << (unsigned)m_lineCount << " this=" << static_cast<const void*>(this));
        return false;
    }
    std::string line;
    // A line without "\r\n" is logged but still taken whole, provided it has at least two bytes.
    // Anything shorter is refused.
    if (inLine.size() < 2 || inLine.compare(inLine.size() - 2, 2, "\r\n") != 0) {
        UC_ERROR_TRACE("CHttpHeaderMgr::ParseLine, not a line. line=" << inLine << " this=" << static_cast<const void*>(this));
        if (inLine.size() < 2)
            return false;
        line = inLine;
    } else {
        line = inLine.substr(0, inLine.size() - 2);
    }
    if (line.empty()) {
        if (!m_bFirstLineParsed) {
            UC_ERROR_TRACE("CHttpHeaderMgr::ParseLine, no first line!,inLine=" << inLine << " this=" << static_cast<const void*>(this));
            return false;
        }
        if (m_bCheckContentLength) {
            // A missing Content-Length gives -1, which turns into 4294967295 as an unsigned
            // number. With the check switched on, such a head is therefore refused under any lower
            // limit.
            uint32_t length = static_cast<uint32_t>(GetContentLength());
            if (length > m_maxContentLength) {
                UC_WARNING_TRACE("CHttpHeaderMgr::ParseLine, content too long! length=" << length << " max="
                                 << m_maxContentLength << " this=" << static_cast<const void*>(this));
                return false;
            }
        }
        m_haveAllHeaders = 1;
        return true;
    }
    if (!m_bFirstLineParsed) {
        if (!ParseFirstLine_t(line))
            return false;
        // Set only after the subclass accepted the line, so a refused first line never lets the
        // head go on to its header lines.
        m_bFirstLineParsed = 1;
        return true;
    }
    ParseHeaderLine(line);
    return true;
}

// Splits at the first colon, so "Host: a:80" becomes "Host" and " a:80", and SetHeader trims the
// blank. A space, a tab and an equals sign are tried in that order only when there is no colon.
void CHttpHeaderMgr::ParseHeaderLine(const std::string& inLine)
{
    size_t sep = inLine.find(':');
    if (sep == std::string::npos)
        sep = inLine.find(' ');
    if (sep == std::string::npos)
        sep = inLine.find('\t');
    if (sep == std::string::npos)
        sep = inLine.find('=');
    // Lines without a separator or without a name are dropped silently, and the rest of the head
    // is still read.
    if (sep == std::string::npos || sep == 0)
        return;
    CHttpAtom atom = CHttpAtomList::Instance()->ResolveAtom(inLine.substr(0, sep), true);
    if (atom)
        SetHeader(atom, inLine.substr(sep + 1));
}

// Each kind of head has its own first line, so a subclass has to override this; the base refuses
// every line.
bool CHttpHeaderMgr::ParseFirstLine_t(const std::string& /*inLine*/)
{
    UC_ASSERTE_AS(UC_AT("httpheader", 219), false, "!\"CHttpHeaderMgr::ParseFirstLine_t\"");
    return false;
}

void CHttpRequestHeaderMgr::Reset()
{
    CHttpHeaderMgr::Reset();
    m_method = CHttpAtom();
    m_version = 0;
    m_requestURI.clear();
}

// Accepts the listed methods in any case and leaves m_method as it was for all others.
bool CHttpRequestHeaderMgr::SetMethod(const CHttpAtom& inMethod)
{
    static const char* const kMethods[] = {"OPTIONS", "HEAD", "POST", "PUT", "GET",
                                           "INDEX", "DELETE", "TRACE", "CONNECT", "M-POST"};
    for (const char* name : kMethods) {
        if (AtomIs(inMethod, name)) {
            m_method = inMethod;
            return true;
        }
    }
    return false;
}

// The version is held as ten times its number, 11 for 1.1. It must be 10 or 11 before this is
// called, and Reset leaves it at 0.
std::string CHttpRequestHeaderMgr::Flatten() const
{
    std::string text = m_method.c_str();
    text += " ";
    text += m_requestURI;
    text += " HTTP/";
    if (m_version == 10)
        text += "1.0";
    else if (m_version == 11)
        text += "1.1";
    else
        UC_ASSERTE_AS(UC_AT("httpheader", 266), false, "FALSE");
    text += "\r\n";
    WriteHeaders(text);
    return text;
}

// Cuts at the first and the last space. In "GET /a HTTP/1.1" these are at 3 and 6, so the target
// is the two characters from 4, "/a". A target that contains spaces stays in one piece.
bool CHttpRequestHeaderMgr::ParseFirstLine_t(const std::string& inLine)
{
    size_t firstSpace = inLine.find(' ');
    CHttpAtom method;
    if (firstSpace != std::string::npos && firstSpace > 0)
        method = CHttpAtomList::Instance()->ResolveAtom(inLine.substr(0, firstSpace), true);
    size_t lastSpace = inLine.rfind(' ');
    // Equal positions mean that there is only one space, or none, and so no room for a target.
    if (!method || lastSpace == firstSpace) {
        UC_ERROR_TRACE("CHttpRequestHeaderMgr::ParseFirstLine_t, unknow method. line=" << inLine << " this=" << static_cast<const void*>(this));
        return false;
    }
    std::string target = inLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    if (target.empty()) {
        UC_ERROR_TRACE("CHttpRequestHeaderMgr::ParseFirstLine_t, unknow method. line=" << inLine << " this=" << static_cast<const void*>(this));
        return false;
    }
    m_method = method;
    // Makes ParseLine compare the announced length with the limit when the head ends.
    if (AtomIs(method, "POST"))
        m_bCheckContentLength = 1;
    m_requestURI = target;
    std::string version = inLine.substr(lastSpace + 1);
    if (strcasecmp(version.c_str(), "HTTP/1.1") == 0) {
        m_version = 11;
    } else if (strcasecmp(version.c_str(), "HTTP/1.0") == 0) {
        m_version = 10;
    } else {
        UC_ERROR_TRACE("CHttpRequestHeaderMgr::ParseFirstLine_t, unknow HTTP version. line=" << inLine << " this=" << static_cast<const void*>(this));
        // An unknown version is read as 1.0 here, whereas the response parser refuses the whole
        // head.
        m_version = 10;
    }
    return true;
}

void CHttpResponseHeaderMgr::Reset()
{
    CHttpHeaderMgr::Reset();
    m_version = 0;
    // -1 marks that no status line has been read yet.
    m_status = -1;
    m_reason.clear();
}

// These statuses have no body whatever the headers say. A 304 may still carry the Content-Length
// of the full answer, which would otherwise be waited for.
int CHttpResponseHeaderMgr::GetBodyLength() const
{
    if (m_status == 204 || m_status == 205 || m_status == 304)
        return 0;
    return GetContentLength();
}

// Reads "HTTP/1.1 200 OK", with the version at 5 and the status at 9, and also the short "HTTP 200
// OK", which has its status at 5 and counts as version 1.0.
bool CHttpResponseHeaderMgr::ParseFirstLine_t(const std::string& inLine)
{
    if (inLine.size() < 4 || strncasecmp(inLine.c_str(), "HTTP", 4) != 0) {
        UC_ERROR_TRACE("CHttpResponseHeaderMgr::ParseFirstLine_t, no HTTP ahead. line=" << inLine << " this=" << static_cast<const void*>(this));
        return false;
    }
    size_t statusStart;
    if (inLine.size() > 4 && inLine[4] == '/') {
        std::string version = inLine.substr(5, 3);
        if (version == "1.0") {
            m_version = 10;
        } else if (version == "1.1") {
            m_version = 11;
        } else {
            UC_ERROR_TRACE("CHttpResponseHeaderMgr::ParseFirstLine_t, unknow HTTP version. line=" << inLine.substr(5)
                           << " this=" << static_cast<const void*>(this));
            return false;
        }
        statusStart = 9;
    } else {
        m_version = 10;
        statusStart = 5;
    }
    // A bare "HTTP/1.1" has 8 characters while the status would start at 9. Pulling the start back
    // keeps the pointer inside the text, and the status becomes 0.
    if (statusStart > inLine.size())
        statusStart = inLine.size();
    m_status = atoi(inLine.c_str() + statusStart);
    size_t space = inLine.find(' ', statusStart);
    // Without a space behind the status, the reason is "OK" whatever the status is.
    m_reason = space == std::string::npos ? std::string("OK") : inLine.substr(space + 1);
    return true;
}
