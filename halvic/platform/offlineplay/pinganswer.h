// The service's answer to the live player's ping: a PingResult element
// whose attributes say whether to join and through which servers.
#ifndef HALVIC_OFFLINEPLAY_PINGANSWER_H
#define HALVIC_OFFLINEPLAY_PINGANSWER_H

#include <string>

struct PingAnswer {
    std::string result;
    std::string reason;
    std::string idcid;
    std::string connectsvr;
    std::string topsvr;
    std::string forcehttp;
};

// False when the body is not a PingResult element.
bool ParsePingAnswer(const std::string& inBody, PingAnswer& outAnswer);

#endif
