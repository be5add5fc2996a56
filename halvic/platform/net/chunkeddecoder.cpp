// Decoder of chunked transfer coding.
#include <cstring>

#include "httpparser.h"
#include "logwrapper.h"

// Reserving only avoids early reallocations; both strings can still grow beyond these sizes.
CHttpChunkedDecoderBase::CHttpChunkedDecoderBase()
{
    m_line.reserve(2024);
    m_pending.reserve(16200);
}

// Takes the next line out of m_pending without its LF or CRLF. With no LF yet it returns false and
// moves nothing, so the same bytes are searched again once more have arrived.
bool CHttpChunkedDecoderBase::TakeLine(std::string& outLine)
{
    size_t lf = m_pending.find('\n', m_pendingPos);
    if (lf == std::string::npos)
        return false;
    size_t end = lf;
    // The bound keeps the check for CR inside this line: for an empty line the byte before LF
    // belongs to what was decoded earlier.
    if (end > m_pendingPos && m_pending[end - 1] == '\r')
        --end;
    outLine.assign(m_pending, m_pendingPos, end - m_pendingPos);
    m_pendingPos = lf + 1;
    return true;
}

namespace {

// Hexadecimal chunk size at the start of the text (spaces before it
// allowed); false when there is no digit or the value does not fit.
bool ReadChunkSize(const std::string& inText, uint32_t& outSize)
{
    // Reading stops at the first character that is no hex digit, so "1A " gives 1 * 16 + 10 = 26.
    size_t i = 0;
    while (i < inText.size() && (inText[i] == ' ' || inText[i] == '\t'))
        ++i;
    uint64_t value = 0;
    size_t digits = 0;
    for (; i < inText.size(); ++i) {
        char c = inText[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        value = value * 16 + static_cast<uint64_t>(d);
        // Checked after every digit, so the 64-bit value cannot overflow however long the text is.
        // "FFFFFFFF" passes, "100000000" fails, and outSize is left alone on failure.
        if (value > 0xFFFFFFFFull)
            return false;
        ++digits;
    }
    if (digits == 0)
        return false;
    outSize = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

// Decodes as far as the bytes allow and keeps its place in m_state between calls, so the input may
// be split anywhere. For "5\r\nhello\r\n0\r\n\r\n" the state goes from SIZE to DATA, appends
// "hello", takes CR and LF, returns to SIZE, reads 0, enters TRAILER, and the empty line leads to
// DONE. False means malformed or oversized input.
bool CHttpChunkedDecoderBase::HandleChunkedContent(const char* inBuf, uint32_t inLength, std::string& ioBody,
                                                   uint32_t& outConsumed)
{
    outConsumed = 0;
    if (inLength == 0)
        return true;
    if (!inBuf) {
        UC_ASSERTE_AS(UC_AT("httpchunkeddatadecoder", 30), false, "inBuf");
        return false;
    }
    // The whole input counts as consumed, because bytes that cannot be decoded yet are held in
    // m_pending; the caller must not pass them in again.
    outConsumed = inLength;
    // Drop what was decoded already before taking new bytes.
    if (m_pendingPos > 0) {
        m_pending.erase(0, m_pendingPos);
        m_pendingPos = 0;
    }
    if (m_state == STATE_DONE)
        return true;
    m_pending.append(inBuf, inLength);

    while (m_pendingPos < m_pending.size()) {
        if (m_state == STATE_SIZE || m_state == STATE_TRAILER) {
            std::string line;
            if (!TakeLine(line)) {
                // A size or trailer line longer than any sound one.
                if (m_pending.size() - m_pendingPos > kMaxLineLength) {
                    UC_ERROR_TRACE("CHttpChunkedDataDecoder::HandleChunkedContent, line too long. length="
                                   << (unsigned)(m_pending.size() - m_pendingPos));
                    return false;
                }
                break;
            }
            if (line.size() > kMaxLineLength) {
                UC_ERROR_TRACE("CHttpChunkedDataDecoder::HandleChunkedContent, line too long. length=" << (unsigned)line.size());
                return false;
            }
            m_line += line;
            size_t lead = m_line.find_first_not_of(' ');
            m_line.erase(0, lead == std::string::npos ? m_line.size() : lead);
            if (m_state == STATE_SIZE) {
                // A chunk extension after ';' is ignored: "1a;name=x" is read as "1a". Without a
                // ';' the whole line is taken.
                std::string sizeText = m_line.substr(0, m_line.find(';'));
                uint32_t size = 0;
                if (!sizeText.empty() && !ReadChunkSize(sizeText, size)) {
                    UC_ERROR_TRACE("CHttpChunkedDataDecoder::HandleChunkedContent, sscanf() failed! str=" << m_line);
                    return false;
                }
                // A chunk is buffered whole before it reaches the body, so this limit also bounds
                // the memory that m_pending needs.
                if (size > kMaxChunkSize) {
                    UC_ERROR_TRACE("CHttpChunkedDataDecoder::HandleChunkedContent, chunk too large. size=" << size);
                    return false;
                }
                if (size == 0) {
                    m_state = STATE_TRAILER;
                    // Called at the zero-size chunk, when the body is complete but the trailer
                    // lines have not been read yet.
                    OnChunkedComplete();
                } else {
                    m_state = STATE_DATA;
                    m_remaining = size;
                }
                m_line.clear();
                m_bCRSeen = 0;
            } else {
                // An empty line ends the trailers and with them the message; other lines are
                // stored as headers in m_trailers.
                if (m_line.empty()) {
                    m_state = STATE_DONE;
                } else {
                    m_trailers.ParseHeaderLine(m_line);
                    m_line.clear();
                }
            }
        } else if (m_state == STATE_DATA) {
            size_t available = m_pending.size() - m_pendingPos;
            if (m_remaining > 0) {
                // The body grows by whole chunks only. With 26 bytes due and 10 here, ioBody stays
                // as it is and the 10 wait in m_pending for the next call.
                if (available < m_remaining)
                    break;
                ioBody.append(m_pending, m_pendingPos, m_remaining);
                m_pendingPos += m_remaining;
                m_remaining = 0;
                continue;
            }
            // The CRLF after the data is checked byte by byte, and m_bCRSeen remembers the CR,
            // since one buffer may end with it and the next begin with the LF.
            if (!m_bCRSeen) {
                if (m_pending[m_pendingPos] != '\r') {
                    UC_ERROR_TRACE("CHttpChunkedDataDecoder::HandleChunkedContent,*inBuf != '" << '\r' << "', inBuf="
                                   << m_pending.substr(m_pendingPos, 64));
                    return false;
                }
                ++m_pendingPos;
                m_bCRSeen = 1;
                continue;
            }
            if (m_pending[m_pendingPos] != '\n') {
                UC_ERROR_TRACE("CHttpChunkedDataDecoder::HandleChunkedContent,*inBuf != '" << '\n' << "', inBuf="
                               << m_pending.substr(m_pendingPos, 64));
                return false;
            }
            ++m_pendingPos;
            m_state = STATE_SIZE;
        } else if (m_state == STATE_DONE) {
            break;
        } else {
            UC_ASSERTE_AS(UC_AT("httpchunkeddatadecoder", 170), false, "FALSE");
            return false;
        }
    }
    // When bytes are left over, m_pendingPos keeps marking where they start, and the next call
    // erases what lies before it.
    if (m_pendingPos >= m_pending.size()) {
        m_pending.clear();
        m_pendingPos = 0;
    }
    return true;
}
