// The parsed URL of an HTTP user and the proxy descriptor shared by the HTTP
// client, the proxy connectors and the proxy manager. Neither does I/O.
#ifndef HALVIC_PLATFORM_HTTPURL_H
#define HALVIC_PLATFORM_HTTPURL_H

#include <cstdint>
#include <string>

#include "refctl.h"
#include "threadctl.h"

class CHttpUrl : public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    static const char* const s_schemeHttp;   // "http"
    static const char* const s_schemeHttps;  // "https"
    static const char* const s_schemeFile;   // "file"

    CHttpUrl() = default;
    ~CHttpUrl() override = default;

    // "http://", "https://" or "file://" (any case) followed by the rest;
    // leading spaces are skipped. False for anything else.
    bool Initialize(const std::string& inUrl);
    // "host[:port]"; a missing or zero port gives the scheme's default. True
    // when the host name is not empty.
    bool SetNameAndPort(const std::string& inAddrAndPort);

    // Resolves a reference (absolute URL, "//host/..", "/path", "?query" or a
    // relative path) against this URL into a new URL text; empty when the
    // reference cannot be made into an http(s) URL.
    std::string ResolveReference(const std::string& inReference) const;

    const std::string& GetScheme() const { return m_scheme; }
    const std::string& GetHostName() const { return m_hostName; }
    uint16_t GetPort() const { return m_port; }
    const std::string& GetPath() const { return m_path; }
    void SetPath(const std::string& inPath);

    // Host alone when the port is the default one and inForcePort is false,
    // else "host:port".
    std::string GetNameAndPort(bool inForcePort) const;
    // scheme "://" name-and-port path ("/" at least).
    std::string GetUrl() const;
    // scheme "://" name-and-port.
    std::string GetBaseUrl() const;

    // 80 for "http", 443 for "https", 0 otherwise.
    static uint16_t GetDefaultPort(const std::string& inScheme);
    uint16_t GetDefaultPort() const { return GetDefaultPort(m_scheme); }

private:
    std::string m_scheme;
    std::string m_hostName;
    uint16_t m_port = 0;
    std::string m_path;
    mutable std::string m_fullUrl;  // cached until name, port or path change
};

class CHttpProxyInfo : public CReferenceControlT<CMutexWrapper> {
public:
    enum PROXY_TYPE { HTTP_PROXY = 1, HTTPS_PROXY = 2, SOCK4_PROXY = 3, SOCK5_PROXY = 4 };

    CHttpProxyInfo() = default;
    ~CHttpProxyInfo() override = default;

    // "host[:port]"; no ":" means port 0.
    int Init(const std::string& inHostAndPort, PROXY_TYPE inType);
    // RV_ERROR_INVALID_ARG for an empty host (after trimming); a zero port becomes 80 for
    // HTTP(S) proxies and 1080 for SOCKS ones; forgets the remembered scheme.
    int Init(const std::string& inHost, uint16_t inPort, PROXY_TYPE inType);

    const std::string& GetUserName() const { return m_userName; }
    const std::string& GetPassword() const { return m_password; }
    void SetUserName(const std::string& inName) { m_userName = inName; }
    void SetPassword(const std::string& inPassword) { m_password = inPassword; }
    void SetUserNameAndPassword(const std::string& inName, const std::string& inPassword)
    {
        m_userName = inName;
        m_password = inPassword;
    }
    void ClearCredentials()
    {
        m_userName.clear();
        m_password.clear();
    }
    const std::string& GetAuthScheme() const { return m_authScheme; }
    void SetAuthScheme(const std::string& inScheme) { m_authScheme = inScheme; }
    const std::string& GetHostName() const { return m_host; }
    uint16_t GetPort() const { return m_port; }
    PROXY_TYPE GetProxyType() const { return m_type; }

    // Same object, or byte-equal hosts and equal ports.
    bool operator==(const CHttpProxyInfo& inOther) const;
    bool operator!=(const CHttpProxyInfo& inOther) const { return !(*this == inOther); }

private:
    std::string m_userName;
    std::string m_password;
    std::string m_authScheme;
    std::string m_host;
    uint16_t m_port = 0;
    PROXY_TYPE m_type = HTTP_PROXY;
};

// Trims 0x20 spaces at both ends; a text made only of spaces is kept as is.
std::string HttpTrimSpaces(const std::string& inText);

#endif
