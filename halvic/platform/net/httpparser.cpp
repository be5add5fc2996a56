// Response parser of the HTTP client: head lines, body framing, body.
#include "httpparser.h"

#include <strings.h>

#include <cstring>

#include "logwrapper.h"

// The head is kept by reference, so it must outlive the parser. Constructing the parser also
// resets it.
CHttpParserBase::CHttpParserBase(CHttpResponseHeaderMgr& inHeader) : m_Header(inHeader)
{
    Reset();
}

CHttpParserBase::~CHttpParserBase() = default;

// Prepares for the next answer. The settings m_bNoContent and m_bPartCallback are not touched and
// carry over to it.
void CHttpParserBase::Reset()
{
    m_Header.Reset();
    m_line.clear();
    m_body.clear();
    m_bContentPrepared = 0;
    m_finished = 0;
    m_contentLength = 0;
    m_contentRead = 0;
    m_bUntilClose = 0;
    m_bCompleteNotified = 0;
    m_pChunkedDecoder = nullptr;
}

// Can be called again with each new piece of data; m_line, m_Header and the counters remember how
// far it came. RV_ERROR_PARTIAL_DATA asks for more data and is not a failure.
int CHttpParserBase::Parse(CDataPackage& inData)
{
    if (m_Header.HaveAllHeaders())
        return HandleContent(inData);
    for (;;) {
        int rv = ParseHead(inData);
        if (rv != RV_OK)
            return rv;
        if (!m_Header.HaveAllHeaders())
            return RV_ERROR_PARTIAL_DATA;
        // An interim answer (100 Continue, 102, 103...) has no body and is
        // followed by the final one, asked for or not. 101 is final: the
        // connection speaks another protocol behind it.
        int status = m_Header.GetStatus();
        if (status < 100 || status >= 200 || status == 101)
            break;
        UC_INFO_TRACE("CHttpParserT::Parse, interim answer skipped, status=" << status
                      << " this=" << static_cast<const void*>(this));
        // Without this the finished interim head would swallow the lines of the next one. The loop
        // then goes on in the same package, whose read pointer already stands behind the interim
        // head.
        m_Header.Reset();
    }
    return HandleContent(inData);
}

// RV_OK does not mean that the head is complete, only that nothing was wrong with it, so Parse
// asks HaveAllHeaders afterwards. A line cut by a block or package border waits in m_line: "Conte"
// is kept until "nt-Length: 5\r\n" completes it.
int CHttpParserBase::ParseHead(CDataPackage& inData)
{
    if (m_Header.HaveAllHeaders())
        UC_ASSERTE_AS(UC_AT("parsehttpheader", 95), false, "!m_Header.HaveAllHeaders()");
    // Walk the chain block by block; only complete lines are consumed.
    for (CDataPackage* block = &inData; block; block = block->GetNext()) {
        const char* begin = block->GetReadPtr();
        uint32_t length = block->GetTopLevelLength();
        uint32_t taken = 0;
        while (taken < length) {
            const char* start = begin + taken;
            const void* lfPtr = memchr(start, '\n', length - taken);
            if (!lfPtr) {
                // Checked before appending, so that a server that never ends its line cannot make
                // m_line grow without bound.
                if (m_line.size() + (length - taken) > CHttpHeaderMgr::kMaxLineLength) {
                    UC_ERROR_TRACE("CHttpParserT::ParseHead, line too long. length="
                                   << (unsigned)(m_line.size() + (length - taken)) << " this=" << static_cast<const void*>(this));
                    return RV_ERROR_FAILURE;
                }
                m_line.append(start, length - taken);
                taken = length;
                break;
            }
            const char* lf = static_cast<const char*>(lfPtr);
            uint32_t lineLength = static_cast<uint32_t>(lf - start) + 1;
            // The carriage return may have ended the previous block.
            bool crBefore = lf > start ? lf[-1] == '\r' : (!m_line.empty() && m_line.back() == '\r');
            if (!crBefore) {
                UC_ERROR_TRACE("CHttpParserT::ParseHead, not \"\\r\\n\"!,pszBuf=" << std::string(start, length - taken)
                               << " this=" << static_cast<const void*>(this));
                return RV_ERROR_FAILURE;
            }
            if (m_line.size() + lineLength > CHttpHeaderMgr::kMaxLineLength + 2) {
                UC_ERROR_TRACE("CHttpParserT::ParseHead, line too long. length=" << (unsigned)(m_line.size() + lineLength)
                               << " this=" << static_cast<const void*>(this));
                return RV_ERROR_FAILURE;
            }
            m_line.append(start, lineLength);
            taken += lineLength;
            bool ok = m_Header.ParseLine(m_line);
            // Cleared before the result is looked at, so that no old text gets in front of the
            // next line.
            m_line.clear();
            if (!ok)
                return RV_ERROR_FAILURE;
            // What follows the empty line is body and has to stay unread in this block for
            // HandleContent.
            if (m_Header.HaveAllHeaders())
                break;
        }
        block->AdvanceTopLevelReadPtr(taken);
        if (m_Header.HaveAllHeaders())
            break;
    }
    return RV_OK;
}

// Decides once per answer how the body ends: no body, chunks, a known length or the close of the
// connection. Chunked coding wins over a Content-Length if both are present.
int CHttpParserBase::PrepareContent()
{
    m_bUntilClose = 0;
    if (m_bNoContent) {
        m_contentLength = 0;
    } else {
        int length = m_Header.GetBodyLength();
        std::string coding;
        int status = m_Header.GetStatus();
        bool chunked = m_Header.GetHeader(HttpAtom("Transfer-Encoding"), coding) &&
                       strcasecmp(coding.c_str(), "chunked") == 0;
        bool bodyless = (status >= 100 && status < 200) || status == 204 || status == 205 || status == 304;
        if (chunked && !bodyless) {
            if (m_pChunkedDecoder)
                UC_ASSERTE_AS(UC_AT("parsehttpheader", 143), false, "!m_pChunkedDecoder");
            CHttpChunkedDecoderBase* decoder = CreateChunkedDecoder();
            if (!decoder)
                return RV_ERROR_OUT_OF_MEMORY;
            m_pChunkedDecoder = decoder;
            // HandleContent does not use this number while a decoder is set; the decoder's state
            // tells when the body ends.
            m_contentLength = 0xFFFFFFFFu;
        } else if (length < 0) {
            // Without a length the body runs to the end of the connection,
            // unless the status has none.
            m_contentLength = 0;
            // Of the statuses without a body only the 1xx ones, such as 101, get into this branch,
            // because GetBodyLength already gives 0 for 204, 205 and 304.
            if (!bodyless)
                m_bUntilClose = 1;
        } else {
            m_contentLength = static_cast<uint32_t>(length);
        }
    }
    m_bContentPrepared = 1;
    return RV_OK;
}

// NotifyComplete runs once per answer, until Reset. The flag is set before the call, so a nested
// call does not notify again.
void CHttpParserBase::MarkFinished()
{
    m_finished = 1;
    if (!m_bCompleteNotified) {
        m_bCompleteNotified = 1;
        NotifyComplete();
    }
}

// Moves body bytes from the blocks into m_body and advances each read pointer by what was taken.
// Bytes behind the end of the body stay unread in the package.
int CHttpParserBase::HandleContent(CDataPackage& inData)
{
    if (!m_bContentPrepared) {
        int rv = PrepareContent();
        if (rv != RV_OK)
            return rv;
    }
    if (m_finished)
        return RV_OK;
    for (CDataPackage* block = &inData; block; block = block->GetNext()) {
        uint32_t length = block->GetTopLevelLength();
        if (length == 0)
            continue;
        if (m_pChunkedDecoder) {
            uint32_t consumed = 0;
            if (!m_pChunkedDecoder->HandleChunkedContent(block->GetReadPtr(), length, m_body, consumed))
                return RV_ERROR_FAILURE;
            // The decoder may take less than the block holds, so the pointer moves by its count
            // and not by the block length.
            block->AdvanceTopLevelReadPtr(consumed);
            if (m_pChunkedDecoder->GetState() == CHttpChunkedDecoderBase::STATE_DONE)
                break;
            continue;
        }
        if (m_contentLength == 0 && !m_bUntilClose)
            break;
        if (m_bUntilClose) {
            m_body.append(block->GetReadPtr(), length);
            block->AdvanceTopLevelReadPtr(length);
            continue;
        }
        // With a length of 10, 7 bytes read and a block of 5, missing is 3: three bytes are taken
        // and two stay in the block.
        uint32_t missing = m_contentLength - m_contentRead;
        if (length > missing) {
            UC_WARNING_TRACE("CHttpParserT::HandleContent, m_contentRead=" << (m_contentRead + length)
                             << " > m_contentLength=" << m_contentLength << " this=" << static_cast<const void*>(this));
            m_body.append(block->GetReadPtr(), missing);
            block->AdvanceTopLevelReadPtr(missing);
            m_contentRead = m_contentLength;
            break;
        }
        m_body.append(block->GetReadPtr(), length);
        block->AdvanceTopLevelReadPtr(length);
        m_contentRead += length;
    }
    // A body that runs to the close can never be complete here; FinishAtClose ends it.
    bool complete;
    if (m_pChunkedDecoder)
        complete = m_pChunkedDecoder->GetState() == CHttpChunkedDecoderBase::STATE_DONE;
    else if (m_bUntilClose)
        complete = false;
    else
        complete = m_contentLength == 0 || m_contentRead == m_contentLength;
    if (complete) {
        MarkFinished();
        return RV_OK;
    }
    // With part callbacks each piece may be fetched at once through GetContent. Without them the
    // caller is told to wait for the whole body.
    return m_bPartCallback ? RV_OK : RV_ERROR_PARTIAL_DATA;
}

// Call this when the connection has closed. True means that the close ended the body properly.
// False covers a body with a length or chunks that was cut off, as well as an answer already
// finished.
bool CHttpParserBase::FinishAtClose()
{
    if (!m_bUntilClose || m_finished || !m_Header.HaveAllHeaders())
        return false;
    MarkFinished();
    return true;
}

// The caller owns the package and has to destroy it. An empty body gives RV_OK with a null
// package, so both have to be checked.
int CHttpParserBase::GetContent(CDataPackage*& outData)
{
    outData = nullptr;
    if (!m_finished && !m_bPartCallback) {
        UC_ASSERTE_AS(UC_AT("parsehttpheader", 64), false, "m_finished || m_bPartCallback");
        return RV_ERROR_NOT_READY;
    }
    if (m_body.empty())
        return RV_OK;
    CDataPackage view(static_cast<uint32_t>(m_body.size()), m_body.data(), 0, static_cast<uint32_t>(m_body.size()));
    CDataPackage* package = view.DuplicatePackage();
    // A duplicate that came out too short counts as a failure, so the caller never gets a
    // truncated body. m_body is still there in that case.
    if (!package || package->GetPackageLength() != m_body.size()) {
        if (package)
            package->DestroyPackage();
        return RV_ERROR_OUT_OF_MEMORY;
    }
    // The next call then returns only what arrived since. Without part callbacks the body stays
    // and can be fetched again.
    if (m_bPartCallback)
        m_body.clear();
    outData = package;
    return RV_OK;
}
