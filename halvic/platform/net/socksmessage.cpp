#include "socksmessage.h"

#include <cstring>

namespace socks {

namespace {

void AppendBytes(std::string& ioOut, const void* inData, size_t inLength)
{
    ioOut.append(static_cast<const char*>(inData), inLength);
}

}  // namespace

std::string BuildSocks4Connect(const CSocksDestination& inDest)
{
    std::string out;
    out.push_back(static_cast<char>(kVersion4));
    out.push_back(static_cast<char>(kCommandConnect));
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
    CSocksReply reply;
    if (inLength >= 8 && inData[0] == 0x00 && inData[1] == kGranted4) {
        reply.valid = true;
        reply.length = 8;
    }
    return reply;
}

CSocksReply ParseSocks5MethodReply(const uint8_t* inData, size_t inLength, bool inOfferedUserPassword)
{
    CSocksReply reply;
    if (inLength < 2 || inData[0] != kVersion5)
        return reply;
    const uint8_t method = inData[1];
    if (method == kMethodNone || (inOfferedUserPassword && method == kMethodUserPassword)) {
        reply.valid = true;
        reply.length = 2;
        reply.method = method;
    }
    return reply;
}

CSocksReply ParseSocks5AuthReply(const uint8_t* inData, size_t inLength)
{
    CSocksReply reply;
    if (inLength >= 2 && inData[0] == kUserPasswordVersion && inData[1] == 0x00) {
        reply.valid = true;
        reply.length = 2;
    }
    return reply;
}

CSocksReply ParseSocks5ConnectReply(const uint8_t* inData, size_t inLength)
{
    CSocksReply reply;
    if (inLength < 10 || inData[0] != kVersion5 || inData[1] != 0x00)
        return reply;
    size_t length = 10;
    if (inData[3] == kAddrIpv6)
        length = 22;
    else if (inData[3] == kAddrDomain)
        length = 7 + static_cast<size_t>(inData[4]);
    reply.valid = true;
    // A reply cut short keeps the bytes it has; nothing of it is handed on.
    reply.length = length < inLength ? length : inLength;
    return reply;
}

}  // namespace socks
