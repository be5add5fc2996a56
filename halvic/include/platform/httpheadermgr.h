// Holders of the head of one HTTP message: the header lines as (atom, value)
// pairs in the order of first setting, and the request or status line.
// They parse lines handed to them and write heads; they do no I/O.
#ifndef HALVIC_PLATFORM_HTTPHEADERMGR_H
#define HALVIC_PLATFORM_HTTPHEADERMGR_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "httpatom.h"

class CHttpHeaderMgr {
public:
    // Longest head line and most header lines taken from a peer; a longer
    // line or more lines make the message bad before anything is kept.
    static constexpr size_t kMaxLineLength = 16384;
    static constexpr size_t kMaxHeaderLines = 256;

    CHttpHeaderMgr() = default;
    virtual ~CHttpHeaderMgr() = default;
    CHttpHeaderMgr(const CHttpHeaderMgr&) = default;
    CHttpHeaderMgr& operator=(const CHttpHeaderMgr&) = default;

    // Clears the head (the content-length check settings stay).
    virtual void Reset();

    // Takes one line with its line ending; false when the message is bad.
    bool ParseLine(const std::string& inLine);
    // "name: value" (or space, tab, "=" as separator); never fails, lines
    // without a name are ignored. Also used for chunked trailers.
    void ParseHeaderLine(const std::string& inLine);

    // An empty value removes the header; mergeable headers collect values.
    bool SetHeader(const CHttpAtom& inAtom, const std::string& inValue);
    // Sets the value in place (appended when absent), merging nothing.
    void ReplaceHeader(const CHttpAtom& inAtom, const std::string& inValue);
    // Removes the header; false when it was absent.
    bool RemoveHeader(const CHttpAtom& inAtom);
    bool GetHeader(const CHttpAtom& inAtom, std::string& outValue) const;
    bool HasHeader(const CHttpAtom& inAtom) const;
    // The Content-Length value as by atoi, -1 when absent.
    int GetContentLength() const;
    // Appends "name: value\r\n" for every header in order.
    void WriteHeaders(std::string& ioText) const;

    static bool IsMergeable(const CHttpAtom& inAtom);

    bool HaveAllHeaders() const { return m_haveAllHeaders != 0; }
    bool FirstLineParsed() const { return m_bFirstLineParsed != 0; }
    void SetCheckContentLength(bool inCheck) { m_bCheckContentLength = inCheck ? 1 : 0; }
    void SetMaxContentLength(uint32_t inMax) { m_maxContentLength = inMax; }
    uint32_t GetMaxContentLength() const { return m_maxContentLength; }
    const std::vector<std::pair<CHttpAtom, std::string>>& GetHeaders() const { return m_headers; }

protected:
    virtual bool ParseFirstLine_t(const std::string& inLine);

    uint8_t m_haveAllHeaders = 0;
    uint8_t m_bFirstLineParsed = 0;
    uint8_t m_bCheckContentLength = 0;
    uint32_t m_maxContentLength = 0x200000;
    std::vector<std::pair<CHttpAtom, std::string>> m_headers;
    size_t m_lineCount = 0;
};

class CHttpRequestHeaderMgr : public CHttpHeaderMgr {
public:
    CHttpRequestHeaderMgr() { Reset(); }
    ~CHttpRequestHeaderMgr() override = default;

    void Reset() override;

    // Only the ten method atoms are accepted.
    bool SetMethod(const CHttpAtom& inMethod);
    CHttpAtom GetMethod() const { return m_method; }
    void SetVersion(int inVersion) { m_version = inVersion; }
    int GetVersion() const { return m_version; }
    void SetRequestURI(const std::string& inTarget) { m_requestURI = inTarget; }
    const std::string& GetRequestURI() const { return m_requestURI; }

    // Request line and header lines, without the final blank line.
    std::string Flatten() const;

protected:
    bool ParseFirstLine_t(const std::string& inLine) override;

private:
    CHttpAtom m_method;
    int m_version = 0;
    std::string m_requestURI;
};

class CHttpResponseHeaderMgr : public CHttpHeaderMgr {
public:
    CHttpResponseHeaderMgr() { Reset(); }
    ~CHttpResponseHeaderMgr() override = default;

    void Reset() override;

    int GetVersion() const { return m_version; }
    int GetStatus() const { return m_status; }
    const std::string& GetReason() const { return m_reason; }
    // 0 for 204, 205 and 304; else the Content-Length (-1 when absent).
    int GetBodyLength() const;

protected:
    bool ParseFirstLine_t(const std::string& inLine) override;

private:
    int m_version = 0;
    int m_status = -1;
    std::string m_reason;
};

#endif
