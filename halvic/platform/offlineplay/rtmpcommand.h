// Commands and replies the live player sends into the room over RTMP: a
// name, a transaction id, the AMF0 form (type 20) or the AMF3 form (type 17,
// a zero byte first) and the argument values, built and sent in one call.
#ifndef HALVIC_OFFLINEPLAY_RTMPCOMMAND_H
#define HALVIC_OFFLINEPLAY_RTMPCOMMAND_H

#include <cstdint>
#include <initializer_list>
#include <string>

class IUCRtmpCliSession;

enum class RtmpForm { kAmf0, kAmf3 };

// One argument value: null, undefined, a number, a string or a boolean.
struct RtmpArg {
    enum class Kind { kNull, kUndefined, kNumber, kString, kBoolean };
    static RtmpArg Null() { return RtmpArg{Kind::kNull, 0, {}}; }
    static RtmpArg Undefined() { return RtmpArg{Kind::kUndefined, 0, {}}; }
    static RtmpArg Number(double inValue) { return RtmpArg{Kind::kNumber, inValue, {}}; }
    static RtmpArg String(std::string inText) { return RtmpArg{Kind::kString, 0, std::move(inText)}; }
    static RtmpArg Boolean(bool inValue) { return RtmpArg{Kind::kBoolean, inValue ? 1.0 : 0.0, {}}; }

    Kind kind;
    double number = 0;
    std::string text;
};

// The session's result, or RV_ERROR_FAILURE without a session.
int SendRtmpCommand(IUCRtmpCliSession* ioSession, const std::string& inName, uint32_t inTransactionId, RtmpForm inForm,
                    std::initializer_list<RtmpArg> inArgs);

#endif
