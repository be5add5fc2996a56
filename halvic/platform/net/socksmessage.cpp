/*
 * Builds SOCKS 4 and 5 requests as byte strings and judges the replies, with no socket access of
 * its own. The caller passes a parser the bytes received so far: a non-zero missing asks for more,
 * valid means accepted, and a whole reply with neither is a refusal. For SOCKS 5 the greeting
 * comes first, then user and password if that method was chosen, then the connect request.
 */
#include "socksmessage.h"

#include <cstring>

namespace socks {

namespace {

void AppendBytes(std::string& ioOut, const void* inData, size_t inLength)
{
    ioOut.append(static_cast<const char*>(inData), inLength);
}

// A reply of the given length, judged once all its bytes are there.
CSocksReply JudgeWhole(size_t inLength, size_t inReplyLength, bool inAccepted)
{
    CSocksReply reply;
    if (inLength < inReplyLength) {
        reply.missing = inReplyLength - inLength;
    } else if (inAccepted) {
        reply.valid = true;
        reply.length = inReplyLength;
    }
    return reply;
}

// The connect reply's length, known once the bound address's type (byte 3)
// and, for a name, its length (byte 4) are there; 0 before.
size_t Socks5ConnectReplyLength(const uint8_t* inData, size_t inLength)
{
    if (inLength < 4)
        return 0;
    // 22 is 4 leading bytes, a 16-byte address and a 2-byte port.
    if (inData[3] == kAddrIpv6)
        return 22;
    // Any other type is measured as IPv4: 4 + 4 + 2.
    if (inData[3] != kAddrDomain)
        return 10;
    // 7 is 4 leading bytes, the length byte and the port; an 11-byte name makes 18.
    return inLength < 5 ? 0 : 7 + static_cast<size_t>(inData[4]);
}

}  // namespace

std::string BuildSocks4Connect(const CSocksDestination& inDest)
{
    std::string out;
    out.push_back(static_cast<char>(kVersion4));
    out.push_back(static_cast<char>(kCommandConnect));
    // Port and address are already in network order, so their bytes are copied as they lie in
    // memory. SOCKS 4 puts the port first, SOCKS 5 puts it last.
    AppendBytes(out, &inDest.portNetOrder, 2);
    AppendBytes(out, &inDest.ipNetOrder, 4);
    out += kSocks4UserId;
    out.push_back('\0');
    return out;
}

std::string BuildSocks5Greeting(bool inOfferUserPassword)
{
    std::string out;
    out.push_back(static_cast<char>(kVersion5));
    out.push_back(static_cast<char>(inOfferUserPassword ? 2 : 1));
    out.push_back(static_cast<char>(kMethodNone));
    if (inOfferUserPassword)
        out.push_back(static_cast<char>(kMethodUserPassword));
    return out;
}

std::string BuildSocks5UserPassword(const std::string& inUser, const std::string& inPassword)
{
    // Each length travels in one byte, where 256 would become 0; an empty result tells the caller
    // it can't be sent.
    if (inUser.size() > 255 || inPassword.size() > 255)
        return std::string();
    std::string out;
    out.push_back(static_cast<char>(kUserPasswordVersion));
    out.push_back(static_cast<char>(inUser.size()));
    out += inUser;
    out.push_back(static_cast<char>(inPassword.size()));
    out += inPassword;
    return out;
}

std::string BuildSocks5Connect(const CSocksDestination& inDest)
{
    std::string out;
    out.push_back(static_cast<char>(kVersion5));
    out.push_back(static_cast<char>(kCommandConnect));
    out.push_back('\0');
    if (inDest.byName) {
        if (inDest.hostName.empty() || inDest.hostName.size() > 255)
            return std::string();
        out.push_back(static_cast<char>(kAddrDomain));
        out.push_back(static_cast<char>(inDest.hostName.size()));
        out += inDest.hostName;
    } else {
        out.push_back(static_cast<char>(kAddrIpv4));
        AppendBytes(out, &inDest.ipNetOrder, 4);
    }
    AppendBytes(out, &inDest.portNetOrder, 2);
    return out;
}

CSocksReply ParseSocks4Reply(const uint8_t* inData, size_t inLength)
{
    return JudgeWhole(inLength, 8, inLength >= 8 && inData[0] == 0x00 && inData[1] == kGranted4);
}

CSocksReply ParseSocks5MethodReply(const uint8_t* inData, size_t inLength, bool inOfferedUserPassword)
{
    // User and password counts as accepted only if the greeting offered it.
    const bool accepted = inLength >= 2 && inData[0] == kVersion5 &&
                          (inData[1] == kMethodNone || (inOfferedUserPassword && inData[1] == kMethodUserPassword));
    CSocksReply reply = JudgeWhole(inLength, 2, accepted);
    if (reply.valid)
        reply.method = inData[1];
    return reply;
}

CSocksReply ParseSocks5AuthReply(const uint8_t* inData, size_t inLength)
{
    return JudgeWhole(inLength, 2, inLength >= 2 && inData[0] == kUserPasswordVersion && inData[1] == 0x00);
}

CSocksReply ParseSocks5ConnectReply(const uint8_t* inData, size_t inLength)
{
    const size_t length = Socks5ConnectReplyLength(inData, inLength);
    if (length == 0) {
        // The shortest reply is 7 bytes (a bound name of no bytes).
        CSocksReply reply;
        // The length is unknown for at most 4 bytes, so this can't wrap. It asks for no more than
        // the shortest reply holds, which keeps tunnelled data behind the reply unread. After 4
        // bytes it asks for 3; if byte 4 then gives an 11-byte name, the next call asks for 11
        // more.
        reply.missing = 7 - inLength;
        return reply;
    }
    // A known length implies at least 4 bytes, so both reads are in range.
    return JudgeWhole(inLength, length, inData[0] == kVersion5 && inData[1] == 0x00);
}

}  // namespace socks
