/*
 * Parses a ping reply and copies the root element's attributes into the caller's struct, which
 * stays untouched when the function returns false.
 */
#include "pinganswer.h"

#include <tinyxml.h>

#include "tinyxmlparse.h"

bool ParsePingAnswer(const std::string& inBody, PingAnswer& outAnswer)
{
    TiXmlDocument doc;
    const TiXmlElement* root = ParseXmlText(doc, inBody) ? doc.RootElement() : nullptr;
    if (!root || std::string(root->Value()) != "PingResult")
        return false;
    const auto read = [root](const char* inName, std::string& outValue) {
        // A missing attribute reads as null and leaves the caller's earlier value in place.
        if (const char* value = root->Attribute(inName))
            outValue = value;
    };
    read("result", outAnswer.result);
    read("reason", outAnswer.reason);
    read("idcid", outAnswer.idcid);
    read("connectsvr", outAnswer.connectsvr);
    read("topsvr", outAnswer.topsvr);
    read("forcehttp", outAnswer.forcehttp);
    return true;
}
