// The core's RTMP client session as its users see it: connect to an
// "rtmp://host[:port]/app" address, create one stream and play or publish it,
// send commands, data, audio and video, and receive everything the server
// sends as calls on the sink. A session lives on the core thread that made
// it; every sink call happens there.
#ifndef HALVIC_PLATFORM_RTMPCLISESSION_H
#define HALVIC_PLATFORM_RTMPCLISESSION_H

#include <cstdint>
#include <string>

#include "datapackage.h"
#include "refctl.h"
#include "rtmppdu.h"

class IUCRtmpCliSessionSink {
public:
    // 0 when the server accepted the connect; RV_ERROR_FAILURE when it refused or the
    // connection dropped before; the connector's code when the TCP connect
    // failed; RV_ERROR_TIMEOUT when no answer came in time.
    virtual void OnConnect(int inResult) = 0;
    // "NetStream.Play.Start" (0), or RV_ERROR_FAILURE when the stream could not be
    // created or the server did not find it ("NetStream.Play.StreamNotFound").
    virtual void OnPlay(int inResult) = 0;
    // A "NetStream.Publish." status: 0 for "NetStream.Publish.Start", else
    // RV_ERROR_FAILURE; the status's "details" text or empty.
    virtual void OnPublish(int inResult, const std::string& inDetails) = 0;
    // Not called for received messages (data messages go to OnMetaData).
    virtual void OnRecvNotifyData(CDataPackage& inData, uint32_t inTimestamp) = 0;
    // An audio (8, inIsAudio 1) or video (9) message body with the time since
    // the previous message of its kind (the absolute time for the first).
    virtual void OnRecvAVData(CDataPackage& inData, int inIsAudio, uint32_t inTimestamp) = 0;
    // The played stream ended: "NetStream.Play.Stop" or the User Control
    // Stream EOF for it (0, once until the stream begins again); or the
    // connection ended after the connect was accepted (RV_ERROR_FAILURE, or the parse
    // failure's code).
    virtual void OnStop(int inResult) = 0;
    virtual void OnReserved() = 0;
    // A data message (or command taken as one) without a handler of its own.
    virtual void OnMetaData(CRtmpNotify* inNotify, uint32_t inTimestamp) = 0;
    virtual void OnEms(uint32_t inSender, const std::string& inText, uint32_t inTransactionId, bool inIsGroup) = 0;
    virtual void OnAnnotation(const std::string& inText, uint32_t inTimestamp) = 0;
    virtual void OnQaResponse(const std::string& inQuestionId, const std::string& inQuestion,
                              const std::string& inQuestionOwner, const std::string& inAnswerId,
                              const std::string& inAnswer, const std::string& inAnswerOwner, uint32_t inQuestionTime,
                              uint32_t inAnswerTime, int64_t inQaOwnerId, uint8_t inFlag) = 0;
    virtual void OnQaHistory(const std::string& inText) = 0;
    virtual void OnResource(const std::string& inText) = 0;
    virtual void OnRoster(const std::string& inText) = 0;
    virtual void OnDocumentSwitch(uint32_t inFirst, uint32_t inDocumentId, const std::string& inDocumentName) = 0;
    virtual void OnShowVideo(bool inShow) = 0;
    virtual void OnVoteData(const std::string& inText) = 0;
    virtual void OnBroadcastStatus(uint32_t inStatus) = 0;
    virtual void OnJoinResult(int inResult) = 0;
    virtual void OnAVSetting(uint32_t inWidth, uint32_t inHeight) = 0;

protected:
    virtual ~IUCRtmpCliSessionSink() = default;
};

class IUCRtmpCliSession : public IReferenceControl {
public:
    // Starts connecting; 0, RV_ERROR_WRONG_STATUS outside the idle state, or the connector
    // factory's code (nothing started then).
    virtual int Connect(const std::string& inTcUrl, const std::string& inPageUrl, IUCRtmpCliSessionSink* inSink) = 0;
    // Create a stream, then play or publish the name on it.
    virtual int Play(const std::string& inStreamName) = 0;
    virtual int Publish(const std::string& inStreamName) = 0;
    // On channel 3, timestamp 0, stream 0.
    virtual int SendPdu(CRtmpPduBase* inPdu) = 0;
    // On the stream's data channel.
    virtual int SendStreamPdu(CRtmpPduBase* inPdu) = 0;
    // The transaction id for commands the caller builds: always 0.
    virtual int GetTransactionId() = 0;
    // Stops everything without calling the sink; 0.
    virtual int Disconnect() = 0;
    // Tick count (ms) of the last data received.
    virtual uint32_t GetLastRecvTime() = 0;
    // One audio or video body; dropped (RV_ERROR_PARTIAL_DATA) while sends are backed up.
    virtual int SendAVData(CDataPackage& inData, uint32_t inTimestamp, bool inIsAudio) = 0;

    // A command on channel 3.
    int SendInvoke(CRtmpInvoke* inInvoke) { return SendPdu(inInvoke); }

protected:
    ~IUCRtmpCliSession() override = default;
};

// A new session without a reference held: keep it in a CSmartPointer.
IUCRtmpCliSession* CreateRtmpClientSession();

#endif
