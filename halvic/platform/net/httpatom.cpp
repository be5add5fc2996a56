// The process-wide table of HTTP names.
#include "httpatom.h"

#include <strings.h>

#include <cstring>

#include "httpurl.h"
#include "logwrapper.h"

// Init skips the first three entries by index, so the scheme names must stay in front. The 85
// names fill the array exactly; a larger size without new names would leave null pointers at the
// end, and Init would hand them to the string compare.
const char* const CHttpAtomList::s_builtinNames[85] = {
    "http", "https", "file",
    "Accept", "Accept-Charset", "Accept-Encoding", "Accept-Language", "Accept-Ranges", "Age", "Allow",
    "Authentication", "Authorization", "Cache-Control", "Connection", "Content-Base", "Content-Encoding",
    "Content-Language", "Content-Length", "Content-Location", "Content-MD5", "Content-Range",
    "Content-Transfer-Encoding", "Content-Type", "Date", "Derived-From", "Etag", "Expect", "Expires", "From",
    "Forwarded", "Host", "If-Match", "If-Match-Any", "If-Modified-Since", "If-None-Match", "If-None-Match-Any",
    "If-Range", "If-Unmodified-Since", "Keep-Alive", "Last-Modified", "Link", "Location", "Max-Forwards",
    "Message-Id", "Mime", "Pragma", "Vary", "Proxy-Authenticate", "Proxy-Authorization", "Proxy-Connection",
    "Range", "Referer", "Retry-After", "Server", "TE", "Title", "Trailer", "Transfer-Encoding", "Upgrade", "URI",
    "User-Agent", "Version", "Warning", "WWW-Authenticate", "Set-Cookie", "Cookie", "Content-Disposition",
    "x-forwarded-for", "X-Real-IP", "sec-websocket-key", "websocketVersion", "origin", "sec-websocket-origin",
    "sec-websocket-protocol", "sec-websocket-extensions",
    "OPTIONS", "HEAD", "POST", "PUT", "GET", "INDEX", "DELETE", "TRACE", "CONNECT", "M-POST",
};

// Spellings that differ only in case count as one key, so looking up "content-type" finds the
// entry "Content-Type", and the atom carries the stored spelling.
bool CHttpAtomList::LessNoCase::operator()(const char* a, const char* b) const
{
    return strcasecmp(a, b) < 0;
}

CHttpAtomList::CHttpAtomList() = default;

CHttpAtomList::~CHttpAtomList()
{
    for (char* p : m_allocated)
        delete[] p;
}

CHttpAtomList* CHttpAtomList::Instance()
{
    return CSingletonT<CHttpAtomList>::Instance();
}

// Takes no lock of its own: ResolveAtom calls it with m_mutex held, which also guards m_bInited.
void CHttpAtomList::Init()
{
    if (m_bInited)
        return;
    // The scheme names are URL constants, not header names.
    for (size_t i = 3; i < sizeof(s_builtinNames) / sizeof(s_builtinNames[0]); ++i)
        m_atoms.insert(s_builtinNames[i]);
    m_bInited = true;
}

CHttpAtom CHttpAtomList::ResolveAtom(const std::string& inName, bool inCreate)
{
    std::string name = HttpTrimSpaces(inName);
    if (name.empty()) {
        UC_ASSERTE_AS(UC_AT("httputil", 65), false, "!strValue.empty()");
        return CHttpAtom();
    }
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    Init();
    auto it = m_atoms.find(name.c_str());
    if (it != m_atoms.end())
        return CHttpAtom(*it);
    if (!inCreate)
        return CHttpAtom();
    // Added names are freed only in the destructor, so this cap is what bounds the table's memory.
    if (m_allocated.size() >= kMaxCreatedAtoms) {
        UC_WARNING_TRACE("CHttpAtomList::ResolveAtom, table full, name ignored. size=" << (unsigned)m_allocated.size());
        return CHttpAtom();
    }
    // The set holds bare pointers, so a new name needs a copy that outlives the caller's string,
    // with one extra byte for the terminator. m_allocated records the copies apart from m_atoms,
    // because the built-in literals must not be deleted.
    char* copy = new char[name.size() + 1];
    std::memcpy(copy, name.c_str(), name.size() + 1);
    m_allocated.push_back(copy);
    m_atoms.insert(copy);
    return CHttpAtom(copy);
}

CHttpAtom HttpAtom(const char* inName)
{
    return CHttpAtomList::Instance()->ResolveAtom(inName, true);
}
