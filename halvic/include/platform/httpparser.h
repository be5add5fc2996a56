// The response parser of the HTTP client: collects the status line and
// header lines into a response header manager, decides how the body is
// framed (Content-Length, chunked coding, or the end of the connection),
// gathers the body and tells its owner when the response is complete.
// Blocks of any size may be fed; lengths from the peer are bounded before
// anything is kept.
#ifndef HALVIC_PLATFORM_HTTPPARSER_H
#define HALVIC_PLATFORM_HTTPPARSER_H

#include <cstdint>
#include <string>

#include "datapackage.h"
#include "httpheadermgr.h"
#include "refctl.h"
#include "resultcode.h"

// Decoder of a chunked body. The framing is checked byte by byte; decoded
// chunks are appended whole to the caller's body text.
class CHttpChunkedDecoderBase : public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    enum { STATE_SIZE = 0, STATE_DATA = 1, STATE_TRAILER = 2, STATE_DONE = 4 };
    // Largest chunk taken from a peer, and longest size or trailer line.
    static constexpr uint32_t kMaxChunkSize = 64u * 1024u * 1024u;
    static constexpr size_t kMaxLineLength = 4096;

    CHttpChunkedDecoderBase();
    ~CHttpChunkedDecoderBase() override = default;

    // True to go on, false when the framing is broken. Decoded bytes are
    // appended to ioBody; the whole input is always reported consumed.
    bool HandleChunkedContent(const char* inBuf, uint32_t inLength, std::string& ioBody, uint32_t& outConsumed);

    int GetState() const { return m_state; }
    const CHttpHeaderMgr& GetTrailers() const { return m_trailers; }

protected:
    // The last chunk (size 0) was read.
    virtual void OnChunkedComplete() = 0;

private:
    // Takes the next line (without CR LF) from the pending input; false when
    // none is complete yet.
    bool TakeLine(std::string& outLine);

    int m_state = STATE_SIZE;
    std::string m_line;
    uint32_t m_remaining = 0;
    uint8_t m_bCRSeen = 0;
    CHttpHeaderMgr m_trailers;
    std::string m_pending;
    size_t m_pendingPos = 0;
};

template <class ParserType>
class CHttpChunkedDataDecoder : public CHttpChunkedDecoderBase {
public:
    explicit CHttpChunkedDataDecoder(ParserType* inOwner) : m_owner(inOwner) {}

protected:
    void OnChunkedComplete() override { m_owner->OnChunkedComplete(); }

private:
    ParserType* m_owner;
};

class CHttpParserBase {
public:
    explicit CHttpParserBase(CHttpResponseHeaderMgr& inHeader);
    virtual ~CHttpParserBase();
    CHttpParserBase(const CHttpParserBase&) = delete;
    CHttpParserBase& operator=(const CHttpParserBase&) = delete;

    // 0 when the response is complete (or, in part-callback mode, when body
    // bytes may be taken), RV_ERROR_PARTIAL_DATA when more bytes are needed, RV_ERROR_FAILURE or RV_ERROR_OUT_OF_MEMORY
    // when the response is bad. Bytes beyond a declared Content-Length stay
    // unread in the package. Interim answers (1xx but 101) are read and
    // dropped: the response is the final one behind them.
    int Parse(CDataPackage& inData);
    // The body taken so far as a new package (null when empty); in
    // part-callback mode only the bytes since the previous call.
    int GetContent(CDataPackage*& outData);
    void Reset();

    // The peer closed: a body delimited by the end of the connection is then
    // complete. True when this response was such a body and now is complete.
    bool FinishAtClose();

    void SetNoContent(bool inSet) { m_bNoContent = inSet ? 1 : 0; }
    bool GetNoContent() const { return m_bNoContent != 0; }
    void SetPartCallback(bool inSet) { m_bPartCallback = inSet ? 1 : 0; }
    bool GetPartCallback() const { return m_bPartCallback != 0; }
    bool IsFinished() const { return m_finished != 0; }
    bool IsContentPrepared() const { return m_bContentPrepared != 0; }
    // Neither Content-Length nor chunked: the body runs to the end of the
    // connection.
    bool IsUntilClose() const { return m_bUntilClose != 0; }
    // Body bytes taken and not yet handed out.
    const std::string& GetBodyBuffer() const { return m_body; }
    void DiscardBody() { m_body.clear(); }
    uint32_t GetContentLength() const { return m_contentLength; }
    uint32_t GetContentRead() const { return m_contentRead; }
    const CHttpChunkedDecoderBase* GetChunkedDecoder() const { return m_pChunkedDecoder.Get(); }

    // Called by the chunked decoder when the last chunk was read. The
    // response is complete only after the trailer's final line break, so
    // that those bytes are not taken for the start of the next response.
    void OnChunkedComplete() {}

protected:
    // The owner is told that the response is complete.
    virtual void NotifyComplete() = 0;
    virtual CHttpChunkedDecoderBase* CreateChunkedDecoder() = 0;

private:
    int ParseHead(CDataPackage& inData);
    int HandleContent(CDataPackage& inData);
    int PrepareContent();
    void MarkFinished();

    CHttpResponseHeaderMgr& m_Header;
    std::string m_line;
    CSmartPointer<CHttpChunkedDecoderBase> m_pChunkedDecoder;
    uint8_t m_bContentPrepared = 0;
    uint8_t m_finished = 0;
    std::string m_body;
    uint32_t m_contentLength = 0;
    uint32_t m_contentRead = 0;
    uint8_t m_bNoContent = 0;
    uint8_t m_bPartCallback = 0;
    uint8_t m_bUntilClose = 0;
    uint8_t m_bCompleteNotified = 0;
};

// The parser of one client: OwnerType::OnResponseComplete() is called once
// per complete response.
template <class HeaderMgrType, class OwnerType>
class CHttpParserT : public CHttpParserBase {
public:
    CHttpParserT(HeaderMgrType& inHeader, OwnerType* inOwner) : CHttpParserBase(inHeader), m_owner(inOwner) {}
    ~CHttpParserT() override = default;

protected:
    void NotifyComplete() override
    {
        if (m_owner)
            m_owner->OnResponseComplete();
    }
    CHttpChunkedDecoderBase* CreateChunkedDecoder() override
    {
        return new CHttpChunkedDataDecoder<CHttpParserBase>(this);
    }

private:
    OwnerType* m_owner;
};

#endif
