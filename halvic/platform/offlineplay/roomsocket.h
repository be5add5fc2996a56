// A live player's room socket: the signalling WebSocket to the room's
// connect server ("ws://<host>/halvic_websocket", keep-alive checked every
// 30 seconds), opened with the player as its sink. The HTTP and HLS live
// players hold one each, so the room is reached, closed and written to one
// way; the player stays the transport's sink and reads what arrives. Logs
// carry the player's name and address. Runs on the player's thread.
#ifndef HALVIC_OFFLINEPLAY_ROOMSOCKET_H
#define HALVIC_OFFLINEPLAY_ROOMSOCKET_H

#include <cstdint>
#include <functional>
#include <string>

#include "refctl.h"
#include "transport.h"

class CRoomSocket {
public:
    // Creates the WebSocket transport for a URL, with one reference that
    // passes to the caller; a result code.
    using Factory = std::function<int(ITransport*& outTransport, const std::string& strUrl)>;

    // szPlayer and pPlayer name the player in the logs; pSink hears the
    // transport. Without a factory the HTTP manager's WebSocket is used.
    CRoomSocket(const char* szPlayer, const void* pPlayer, ITransportSink* pSink, Factory create = {});
    ~CRoomSocket();
    CRoomSocket(const CRoomSocket&) = delete;
    CRoomSocket& operator=(const CRoomSocket&) = delete;

    // Drops the socket there is and opens a new one to the host of
    // strConnectSvr (scheme and port left out). `opening` runs once the
    // transport exists, right before it opens: it may call the sink at once.
    // RV_OK, or the factory's failure (logged; no socket then).
    int Connect(const std::string& strConnectSvr, const std::function<void()>& opening);
    // The transport reported its end from its own call: it is released at
    // the next Connect or Release, once that call has returned.
    void OnClosed();
    // Disconnects (reason 0) and releases a closed socket, outside its call.
    void ReleaseClosed();
    // Disconnects (reason 0) and releases the socket and a closed one.
    void Release();
    // One text frame: RV_ERROR_FAILURE without a socket, else the transport's result.
    int SendText(const std::string& strText);

    ITransport* Get() const { return m_transport.Get(); }
    // The URL of the last connect.
    const std::string& Url() const { return m_strUrl; }

    static constexpr uint32_t kKeepAliveSeconds = 30;

private:
    const char* m_szPlayer;
    const void* m_pPlayer;
    ITransportSink* m_pSink;
    Factory m_create;
    std::string m_strUrl;
    CSmartPointer<ITransport> m_transport;
    CSmartPointer<ITransport> m_closedTransport;
};

#endif
