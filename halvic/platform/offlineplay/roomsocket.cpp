/*
 * Owns the room's WebSocket transport from creation to release. Connect drops the old socket,
 * creates a transport, sets its keep-alive, runs the caller's hook and then opens it. When the
 * transport reports its end, OnClosed moves it to a second holder, which ReleaseClosed, Release or
 * the next Connect empties later.
 */
#include "roomsocket.h"

#include <utility>

#include "datapackage.h"
#include "httpmanager.h"
#include "liveports.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "websockettransport.h"

namespace {

int CreateHttpManagerWebSocket(ITransport*& outTransport, const std::string& strUrl)
{
    CHttpManager* manager = CHttpManager::Instance();
    return manager ? manager->CreateWebSocketTransport(outTransport, strUrl) : RV_ERROR_FAILURE;
}

}  // namespace

// The sink is kept as a plain pointer, so it must outlive this socket.
CRoomSocket::CRoomSocket(const char* szPlayer, const void* pPlayer, ITransportSink* pSink, Factory create)
    : m_szPlayer(szPlayer), m_pPlayer(pPlayer), m_pSink(pSink),
      m_create(create ? std::move(create) : Factory(CreateHttpManagerWebSocket))
{
}

CRoomSocket::~CRoomSocket()
{
    Release();
}

int CRoomSocket::Connect(const std::string& strConnectSvr, const std::function<void()>& opening)
{
    m_strUrl = "ws://" + LiveSignallingHost(strConnectSvr) + "/halvic_websocket";
    Release();
    ITransport* transport = nullptr;
    const int rv = m_create(transport, m_strUrl);
    // A factory that reports success but hands over no transport also counts as a failure.
    if (rv != RV_OK || !transport) {
        UC_ERROR_TRACE(m_szPlayer << "::Connect2WsSvr faild,connect=" << m_strUrl << " result:" << rv
                       << " this=" << m_pPlayer);
        return rv != RV_OK ? rv : RV_ERROR_FAILURE;
    }
    m_transport = transport;
    // The factory passed one reference and the holder took its own, so the first is given back.
    transport->ReleaseReference();  // the holder keeps the one reference
    uint32_t keepAlive = kKeepAliveSeconds;
    m_transport->SetOption(WS_OPT_KEEPALIVE, &keepAlive);
    if (opening)
        opening();
    m_transport->OpenWithSink(m_pSink);
    UC_INFO_TRACE(m_szPlayer << "::Connect2WsSvr,connect=" << m_strUrl << " this=" << m_pPlayer);
    return RV_OK;
}

void CRoomSocket::OnClosed()
{
    // Moved aside, not released, because the transport is still inside the call that reported its
    // end. SendText fails from this point on.
    m_closedTransport = m_transport;
    m_transport = nullptr;
}

namespace {

void DisconnectAndRelease(CSmartPointer<ITransport>& transport)
{
    // An empty holder is left alone, so releasing twice does no harm.
    if (!transport.Get())
        return;
    transport->Disconnect(0);
    transport = nullptr;
}

}  // namespace

void CRoomSocket::ReleaseClosed()
{
    DisconnectAndRelease(m_closedTransport);
}

void CRoomSocket::Release()
{
    DisconnectAndRelease(m_transport);
    DisconnectAndRelease(m_closedTransport);
}

int CRoomSocket::SendText(const std::string& strText)
{
    if (!m_transport.Get())
        return RV_ERROR_FAILURE;
    CDataPackage frame(static_cast<uint32_t>(strText.size()), strText.data(), 0,
                       static_cast<uint32_t>(strText.size()));
    return m_transport->SendData(frame);
}
