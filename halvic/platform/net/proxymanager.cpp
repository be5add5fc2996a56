/*
 * Finds the HTTP proxy for a connection and collects credentials for it. CProxyManager asks its
 * getters in slot order; a getter that answers 1 has nothing, and its slot is passed over until
 * PrepareProxyInfo or Reset arms it again. The upper-layer getter holds proxy texts and turns them
 * into records through CProxyManager::CreateProxyInfo, so one lookup takes the manager's recursive
 * mutex twice on the same thread. Records live in m_proxies, where index 0 is a null placeholder;
 * m_cursor points at the current record, or equals the list size when there is none.
 */
#include "proxymanager.h"

#include <strings.h>

#include <algorithm>

#include "httpauth.h"
#include "logwrapper.h"
#include "proxyconnector.h"
#include "resultcode.h"
#include "utiltemplate.h"

// ---------------------------------------------------------------------------
// CGetProxyInfoFromUpperLayer

CGetProxyInfoFromUpperLayer* CGetProxyInfoFromUpperLayer::Instance()
{
    return CSingletonT<CGetProxyInfoFromUpperLayer>::Instance();
}

int CGetProxyInfoFromUpperLayer::StartUp(const std::string& /*inConfig*/)
{
    return RV_OK;
}

// The result 1 tells PrepareProxyInfo that this getter may be asked again; 0 would keep its slot
// exhausted.
int CGetProxyInfoFromUpperLayer::Reset(const std::string& /*inHost*/, uint16_t /*inPort*/)
{
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    for (std::string& text : m_texts)
        text.clear();
    m_current = 0;
    return 1;
}

// Walks the entries from m_current, lowest index first. Texts that are empty or give no record are
// stepped over until SetProxyText or Reset puts m_current back to 0. Returns 0 with a reference
// the caller must release, or 1 when no entry is left.
int CGetProxyInfoFromUpperLayer::GetProxyInfo(const std::string& /*inHost*/, uint16_t /*inPort*/,
                                              CHttpProxyInfo*& outInfo)
{
    outInfo = nullptr;
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    for (; m_current < kEntries; ++m_current) {
        if (m_texts[m_current].empty())
            continue;
        CHttpProxyInfo* info = nullptr;
        // The return value can't serve as the test here: CreateProxyInfo returns 0 when Init()
        // fails and 1 otherwise, even for an empty text. A non-null info is the sign of success.
        CProxyManager::Instance()->CreateProxyInfo(m_texts[m_current], m_types[m_current], info);
        if (info) {
            // The same entry answers again next time.
            outInfo = info;
            return 0;
        }
    }
    return 1;
}

int CGetProxyInfoFromUpperLayer::SetProxyText(int inIndex, const std::string& inText)
{
    if (inIndex < 0 || inIndex >= kEntries)
        return RV_ERROR_INVALID_ARG;
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    m_texts[inIndex] = inText;
    // The new text may sit before m_current, in an entry already stepped over, so the scan starts
    // again.
    m_current = 0;
    return RV_OK;
}

std::string CGetProxyInfoFromUpperLayer::GetProxyText(int inIndex) const
{
    if (inIndex < 0 || inIndex >= kEntries)
        return std::string();
    CMutexGuard<CMutexWrapper> guard(m_mutex);
    return m_texts[inIndex];
}

// ---------------------------------------------------------------------------
// CProxyManager

CProxyManager* CProxyManager::Instance()
{
    return CSingletonT<CProxyManager>::Instance();
}

CProxyManager::CProxyManager()
{
    RegisterProxyConnectorFactory();
    m_proxies.push_back(nullptr);
    m_cursor = m_proxies.size();
    InitGetterArray();
}

CProxyManager::~CProxyManager()
{
    ReleaseGetters();
    for (CHttpProxyInfo* info : m_proxies) {
        if (info)
            info->ReleaseReference();
    }
    m_proxies.clear();
    m_observers.clear();
}

// A slot that is empty or whose StartUp() fails ends up exhausted, so lookups skip it. The
// reference taken on the upper-layer singleton is the one ReleaseGetters gives back.
void CProxyManager::InitGetterArray()
{
    m_getters[0] = CGetProxyInfoFromUpperLayer::Instance();
    m_getters[0]->AddReference();
    for (int i = 0; i < kSlots; ++i) {
        m_exhausted[i] = false;
        if (!m_getters[i]) {
            m_exhausted[i] = true;
            continue;
        }
        int rv = m_getters[i]->StartUp(m_configs[i]);
        if (rv != 0) {
            UC_WARNING_TRACE("CProxyManager::InitGetterArray, StartUp() failed! i=" << i << " rv=" << rv);
            m_getters[i]->ReleaseReference();
            m_getters[i] = nullptr;
            m_exhausted[i] = true;
        }
    }
}

void CProxyManager::ReleaseGetters()
{
    for (IGetProxyInfo*& getter : m_getters) {
        if (getter)
            getter->ReleaseReference();
        getter = nullptr;
    }
}

// Returns to the state after construction. The getters must be released before InitGetterArray
// fills slot 0 again, or the old reference would be lost. With m_authDialog null, the next
// GetAuthInfoFromDialog picks the default dialog.
void CProxyManager::Reset()
{
    CMutexGuard<CRecursiveMutexWrapper> guard(m_mutex);
    ReleaseGetters();
    for (CHttpProxyInfo* info : m_proxies) {
        if (info)
            info->ReleaseReference();
    }
    m_proxies.assign(1, nullptr);
    m_cursor = m_proxies.size();
    m_observers.clear();
    m_authDialog = nullptr;
    CGetProxyInfoFromUpperLayer::Instance()->Reset(std::string(), 0);
    InitGetterArray();
}

int CProxyManager::GetProxyInfo(const std::string& inHost, uint16_t inPort, CHttpProxyInfo*& outInfo)
{
    UC_INFO_TRACE("CProxyManager::GetProxyInfo,inHost=" << inHost << ", inPort=" << static_cast<unsigned>(inPort));
    outInfo = nullptr;
    CMutexGuard<CRecursiveMutexWrapper> guard(m_mutex);
    for (int i = 0; i < kSlots; ++i) {
        if (!m_getters[i] || m_exhausted[i])
            continue;
        int rv = m_getters[i]->GetProxyInfo(inHost, inPort, outInfo);
        // Any answer other than 1 ends the search, errors included, and goes to the caller
        // unchanged.
        if (rv != 1)
            return rv;
        m_exhausted[i] = true;
    }
    // With no getter left to answer, the record CreateProxyInfo last selected serves. The size
    // test must come first, since m_cursor equals the size when nothing is selected.
    if (m_cursor >= m_proxies.size() || !m_proxies[m_cursor])
        return 1;
    outInfo = m_proxies[m_cursor];
    outInfo->AddReference();
    return 0;
}

// Probes whether a getter still has an answer: RV_ERROR_FOUND if so, and the cursor then stands
// wherever CreateProxyInfo put it. When all slots have run dry, they are reset for another round
// and RV_OK is returned.
int CProxyManager::PrepareProxyInfo(const std::string& inHost, uint16_t inPort)
{
    CMutexGuard<CRecursiveMutexWrapper> guard(m_mutex);
    m_cursor = m_proxies.size();
    for (int i = 0; i < kSlots; ++i) {
        if (!m_getters[i] || m_exhausted[i])
            continue;
        CHttpProxyInfo* info = nullptr;
        int rv = m_getters[i]->GetProxyInfo(inHost, inPort, info);
        // Just the answer matters here, so the caller's reference is dropped; the list holds its
        // own.
        if (info)
            info->ReleaseReference();
        if (rv != 1)
            return RV_ERROR_FOUND;
        m_exhausted[i] = true;
    }
    for (int i = 0; i < kSlots; ++i)
        m_exhausted[i] = !m_getters[i] || m_getters[i]->Reset(inHost, inPort) == 0;
    return RV_OK;
}

// Equal records are kept once: a repeated text selects the stored record instead of growing the
// list. In a new manager the first text lands at index 1, and giving it again sets m_cursor to 1
// and adds nothing. The caller gets its own reference in outInfo, beside the one the list holds.
int CProxyManager::CreateProxyInfo(const std::string& inText, CHttpProxyInfo::PROXY_TYPE inType,
                                   CHttpProxyInfo*& outInfo)
{
    CMutexGuard<CRecursiveMutexWrapper> guard(m_mutex);
    outInfo = nullptr;
    if (inText.empty())
        return 1;
    CHttpProxyInfo* created = new CHttpProxyInfo();
    created->AddReference();
    if (created->Init(inText, inType) != RV_OK) {
        UC_ERROR_TRACE("CProxyManager::CreateProxyInfo, Init() failed!");
        created->ReleaseReference();
        return 0;
    }
    CHttpProxyInfo* found = nullptr;
    // Starts at 1 because index 0 is null and must not be dereferenced.
    for (size_t i = 1; i < m_proxies.size(); ++i) {
        if (*m_proxies[i] == *created) {
            found = m_proxies[i];
            m_cursor = i;
            break;
        }
    }
    if (found) {
        created->ReleaseReference();
    } else {
        m_proxies.push_back(created);  // the list keeps the creation reference
        m_cursor = m_proxies.size() - 1;
        found = created;
    }
    found->AddReference();
    outInfo = found;
    return 1;
}

// The pointer is stored without a reference, so an observer must remove itself before it dies. A
// second registration is refused, as it would bring a second call.
int CProxyManager::AddObserver(IObserver* inObserver)
{
    UC_ASSERTE_RETURN(inObserver, RV_ERROR_INVALID_ARG);
    CMutexGuard<CRecursiveMutexWrapper> guard(m_mutex);
    if (std::find(m_observers.begin(), m_observers.end(), inObserver) != m_observers.end())
        return RV_ERROR_FOUND;
    m_observers.push_back(inObserver);
    return RV_OK;
}

int CProxyManager::RemoveObserver(IObserver* inObserver)
{
    UC_ASSERTE_RETURN(inObserver, RV_ERROR_INVALID_ARG);
    CMutexGuard<CRecursiveMutexWrapper> guard(m_mutex);
    auto it = std::find(m_observers.begin(), m_observers.end(), inObserver);
    if (it == m_observers.end())
        return RV_ERROR_NOT_FOUND;
    m_observers.erase(it);
    return RV_OK;
}

void CProxyManager::OnObserve(const char* inTopic, void* /*inData*/)
{
    UC_ASSERTE_AS(UC_HERE, inTopic && std::string(inTopic) == kTopicGetterFile,
                    "!strcmp(inTopic, \"HttpProxyInfoGetterFile\")");
    // Works on a copy, since RemoveObserver changes m_observers during the loop, and calls the
    // observers without the mutex so that they may register again or block.
    std::vector<IObserver*> observers;
    {
        CMutexGuard<CRecursiveMutexWrapper> guard(m_mutex);
        observers = m_observers;
    }
    for (IObserver* observer : observers) {
        // Told once, and only while still registered.
        if (RemoveObserver(observer) == RV_OK)
            observer->OnObserve(kTopicProxyManager, nullptr);
    }
}

// Builds the text shown to the user: host and port, a line break, then the realm if the challenge
// names one. For Basic realm="Office" the key is at 6, the value starts at 13 and the closing
// quote is at 19, so six characters are taken. A missing closing quote takes the rest of the
// string.
std::string CProxyManager::MakePrompt(const std::string& inChallenge, const CHttpProxyInfo& inProxyInfo)
{
    std::string prompt = inProxyInfo.GetHostName() + ":" + std::to_string(inProxyInfo.GetPort()) + "\n";
    size_t pos = inChallenge.find("realm=");
    if (pos == std::string::npos)
        return prompt;
    pos += 6;
    size_t end;
    if (pos < inChallenge.size() && inChallenge[pos] == '"') {
        ++pos;
        end = inChallenge.find('"', pos);
    } else {
        end = inChallenge.find(' ', pos);
    }
    if (end == std::string::npos)
        end = inChallenge.size();
    return prompt + inChallenge.substr(pos, end - pos);
}

IGetAuthInfo* CProxyManager::GetAuthInfoDialog()
{
    CMutexGuard<CRecursiveMutexWrapper> guard(m_mutex);
    return m_authDialog;
}

// Returns the dialog's own code, or 4 when no dialog could be asked: no proxy record, a scheme
// other than Basic or Digest, or no dialog object. Credentials are stored in the record for code 1
// alone.
int CProxyManager::GetAuthInfoFromDialog(const std::string& inChallenge, CHttpProxyInfo* inProxyInfo,
                                         IObserver* inObserver)
{
    UC_ASSERTE_RETURN(inProxyInfo, 4);
    std::string scheme = GetChallengeScheme(inChallenge);
    if (strcasecmp(scheme.c_str(), "Basic") != 0 && strcasecmp(scheme.c_str(), "Digest") != 0) {
        UC_ASSERTE_AS(UC_HERE, false, "FALSE");
        return 4;
    }
    std::string prompt = MakePrompt(inChallenge, *inProxyInfo);

    // The mutex covers just the choice of dialog. GetAuthInfo runs without it, so a slow answer
    // does not hold up lookups on other threads.
    IGetAuthInfo* dialog = nullptr;
    {
        CMutexGuard<CRecursiveMutexWrapper> guard(m_mutex);
        if (!m_authDialog)
            m_authDialog = CGetAuthInfoByUpperLayer::Instance();
        dialog = m_authDialog;
    }
    if (!dialog) {
        UC_ERROR_TRACE("CProxyManager::GetAuthInfoFromDialog, can't init dialog.");
        return 4;
    }

    std::string userName;
    std::string password;
    int rv = dialog->GetAuthInfo(prompt, 0, userName, password, inObserver);
    switch (rv) {
    case 3:
        UC_WARNING_TRACE("CProxyManager::GetAuthInfoFromDialog, user interepted the dialog.");
        break;
    case 2:
        UC_WARNING_TRACE("CProxyManager::GetAuthInfoFromDialog, user canneled the dialog.");
        break;
    case 1:
        UC_INFO_TRACE("CProxyManager::GetAuthInfoFromDialog, user inputted the name and password.");
        inProxyInfo->SetUserNameAndPassword(userName, password);
        break;
    default:
        break;
    }
    return rv;
}

size_t CProxyManager::GetProxyCount()
{
    CMutexGuard<CRecursiveMutexWrapper> guard(m_mutex);
    // With two records the list holds three pointers, the null one included, and the answer is 2.
    return m_proxies.size() - 1;
}

size_t CProxyManager::GetObserverCount()
{
    CMutexGuard<CRecursiveMutexWrapper> guard(m_mutex);
    return m_observers.size();
}
