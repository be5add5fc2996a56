// The core's single source of proxy settings: asks its proxy-information
// getters which proxy to use for a host and port, keeps every proxy it has
// handed out, lets callers wait for settings as observers, and asks the host
// application for proxy credentials.
#ifndef HALVIC_PLATFORM_PROXYMANAGER_H
#define HALVIC_PLATFORM_PROXYMANAGER_H

#include <cstdint>
#include <string>
#include <vector>

#include "httpurl.h"
#include "observer.h"
#include "refctl.h"
#include "threadctl.h"

class IGetAuthInfo;

// A source of proxies.
class IGetProxyInfo : public IReferenceControl {
public:
    // 0 when the getter is usable.
    virtual int StartUp(const std::string& inConfig) = 0;
    // Non-zero when the getter will offer its proxies again.
    virtual int Reset(const std::string& inHost, uint16_t inPort) = 0;
    // 0 with a proxy (a reference for the caller), 1 when it has nothing
    // (more) to offer, 2 when the answer comes later.
    virtual int GetProxyInfo(const std::string& inHost, uint16_t inPort, CHttpProxyInfo*& outInfo) = 0;

protected:
    ~IGetProxyInfo() override = default;
};

// The getter fed by the host application: an HTTP proxy text (entry 0) and an
// HTTPS proxy text (entry 1), "host:port" each. A process-wide singleton.
class CGetProxyInfoFromUpperLayer : public IGetProxyInfo {
public:
    CGetProxyInfoFromUpperLayer() = default;
    ~CGetProxyInfoFromUpperLayer() override = default;

    static CGetProxyInfoFromUpperLayer* Instance();

    // The singleton lives until exit: references are not counted.
    uint32_t AddReference() override { return 1; }
    uint32_t ReleaseReference() override { return 1; }

    int StartUp(const std::string& inConfig) override;
    int Reset(const std::string& inHost, uint16_t inPort) override;
    int GetProxyInfo(const std::string& inHost, uint16_t inPort, CHttpProxyInfo*& outInfo) override;

    // How the host supplies its proxies: entry 0 (HTTP proxy) or 1 (HTTPS
    // proxy); an empty text clears the entry. The current entry goes back to 0.
    // RV_ERROR_INVALID_ARG for another index.
    int SetProxyText(int inIndex, const std::string& inText);
    std::string GetProxyText(int inIndex) const;

private:
    static constexpr int kEntries = 2;
    mutable CMutexWrapper m_mutex;
    std::string m_texts[kEntries];
    const CHttpProxyInfo::PROXY_TYPE m_types[kEntries] = {CHttpProxyInfo::HTTP_PROXY, CHttpProxyInfo::HTTPS_PROXY};
    int m_current = 0;
};

class CProxyManager : public IObserver {
public:
    static constexpr const char* kTopicProxyManager = "HttpProxyManager";
    static constexpr const char* kTopicGetterFile = "HttpProxyInfoGetterFile";
    static constexpr int kSlots = 3;

    CProxyManager();
    ~CProxyManager() override;
    CProxyManager(const CProxyManager&) = delete;
    CProxyManager& operator=(const CProxyManager&) = delete;

    // CSingletonT<CProxyManager>::Instance().
    static CProxyManager* Instance();

    // 0 with a proxy (a reference for the caller), 1 when there is none, 2
    // when the caller should register as an observer and wait; other codes
    // of the getters pass through.
    int GetProxyInfo(const std::string& inHost, uint16_t inPort, CHttpProxyInfo*& outInfo);
    // RV_ERROR_FOUND while some getter still offers a proxy; 0 once the getters were
    // rewound to offer their proxies again.
    int PrepareProxyInfo(const std::string& inHost, uint16_t inPort);
    // For the getters: 1 with the proxy (null for an empty text), 0 when the
    // text is not a valid proxy. Equal proxies (host and port) are one entry.
    int CreateProxyInfo(const std::string& inText, CHttpProxyInfo::PROXY_TYPE inType, CHttpProxyInfo*& outInfo);

    // Waiting for "HttpProxyManager": 0; RV_ERROR_FOUND when already registered,
    // RV_ERROR_INVALID_ARG for null; removal RV_ERROR_NOT_FOUND when absent.
    int AddObserver(IObserver* inObserver);
    int RemoveObserver(IObserver* inObserver);

    // 1 the user entered a name and password (stored in the proxy info), 2
    // cancelled, 3 interrupted, 4 not possible, 5 the answer comes later as
    // "AuthInfoGetter" to the observer (on its thread).
    int GetAuthInfoFromDialog(const std::string& inChallenge, CHttpProxyInfo* inProxyInfo, IObserver* inObserver);
    // The credential getter in use, null before the first question.
    IGetAuthInfo* GetAuthInfoDialog();

    // The manager as observer of its getters ("HttpProxyInfoGetterFile").
    void OnObserve(const char* inTopic, void* inData) override;

    // Back to the state after construction (tests, school change).
    void Reset();

    // The prompt shown for a challenge: "<host>:<port>\n<realm>".
    static std::string MakePrompt(const std::string& inChallenge, const CHttpProxyInfo& inProxyInfo);

    // Inspection (tests).
    size_t GetProxyCount();  // distinct proxies handed out, the null entry excluded
    size_t GetObserverCount();

private:
    void InitGetterArray();
    void ReleaseGetters();

    std::string m_configs[kSlots];
    IGetProxyInfo* m_getters[kSlots] = {};
    bool m_exhausted[kSlots] = {};
    CRecursiveMutexWrapper m_mutex;
    std::vector<CHttpProxyInfo*> m_proxies;  // entry 0 is null: "no proxy"
    size_t m_cursor = 0;                     // m_proxies.size() is "past the end"
    std::vector<IObserver*> m_observers;
    IGetAuthInfo* m_authDialog = nullptr;
};

#endif
