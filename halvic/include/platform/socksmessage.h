// The byte layouts of the SOCKS 4 and SOCKS 5 handshakes the SOCKS proxy
// connector speaks: requests built from the destination, replies judged once
// all their bytes are there (a reply may come in several pieces).
#ifndef HALVIC_PLATFORM_SOCKSMESSAGE_H
#define HALVIC_PLATFORM_SOCKSMESSAGE_H

#include <cstddef>
#include <cstdint>
#include <string>

// Where a SOCKS request sends the proxy: an IPv4 address, or (SOCKS 5 only) a
// host name the proxy resolves itself. Address and port in network order.
struct CSocksDestination {
    bool byName = false;
    uint32_t ipNetOrder = 0;
    std::string hostName;
    uint16_t portNetOrder = 0;
};

namespace socks {

constexpr uint8_t kVersion4 = 0x04;
constexpr uint8_t kVersion5 = 0x05;
constexpr uint8_t kCommandConnect = 0x01;
constexpr uint8_t kMethodNone = 0x00;
constexpr uint8_t kMethodUserPassword = 0x02;
constexpr uint8_t kMethodRefused = 0xFF;
constexpr uint8_t kAddrIpv4 = 0x01;
constexpr uint8_t kAddrDomain = 0x03;
constexpr uint8_t kAddrIpv6 = 0x04;
constexpr uint8_t kGranted4 = 0x5A;
constexpr uint8_t kUserPasswordVersion = 0x01;
// The user id the SOCKS 4 request carries.
constexpr const char* kSocks4UserId = "wbk";

// 12 bytes: version 4, connect, port, IPv4 address, "wbk", 0.
std::string BuildSocks4Connect(const CSocksDestination& inDest);
// 3 bytes (version 5, one method, no authentication); with credentials the
// user name and password method is offered as a second one (4 bytes).
std::string BuildSocks5Greeting(bool inOfferUserPassword);
// The user name and password sub-negotiation; empty when a field is longer
// than 255 bytes.
std::string BuildSocks5UserPassword(const std::string& inUser, const std::string& inPassword);
// 10 bytes for an IPv4 destination; 7 plus the name's length for a name
// (empty when the name is empty or longer than 255 bytes).
std::string BuildSocks5Connect(const CSocksDestination& inDest);

// The judgement of the bytes received so far for one reply.
struct CSocksReply {
    // More bytes are needed before the reply can be judged (at least this
    // many; a reply is never longer than 262 bytes); valid stays false
    // until then.
    size_t missing = 0;
    bool valid = false;
    // For valid replies: the bytes the reply takes; what follows belongs to
    // the tunnel.
    size_t length = 0;
    // Method replies: the method the proxy chose.
    uint8_t method = kMethodRefused;
};

// 8 bytes, byte 0 is 0, byte 1 is 0x5A.
CSocksReply ParseSocks4Reply(const uint8_t* inData, size_t inLength);
// 2 bytes, version 5 and a method this side offered.
CSocksReply ParseSocks5MethodReply(const uint8_t* inData, size_t inLength, bool inOfferedUserPassword);
// 2 bytes, sub-negotiation version 1, status 0.
CSocksReply ParseSocks5AuthReply(const uint8_t* inData, size_t inLength);
// Version 5, status 0; the length follows the bound address's type (IPv4 10,
// IPv6 22, a name 7 plus its length, any other type 10).
CSocksReply ParseSocks5ConnectReply(const uint8_t* inData, size_t inLength);

}  // namespace socks

#endif
