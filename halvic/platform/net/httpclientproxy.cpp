// Authentication exchanges of the HTTP client against servers and proxies.
// Minimal forms until the authenticators are in: a challenge ends the
// response as a failure.
#include "httpclient.h"
#include "logwrapper.h"

int CHttpClient::StartAuthorization_i()
{
    UC_WARNING_TRACE("CHttpClient::ParserHttpProtocol_t, no authenticator for status=" << m_responseHeader.GetStatus()
                     << " this=" << static_cast<const void*>(this));
    return RV_ERROR_FAILURE;
}

int CHttpClient::ProcessAuthorization()
{
    return RV_ERROR_NOT_FOUND;
}

int CHttpClient::PrepareAuthorization(const std::string& /*inChallenge*/)
{
    return RV_ERROR_NOT_FOUND;
}

int CHttpClient::DoAuthorizationOpen_i()
{
    UC_INFO_TRACE("CHttpClient::DoAuthorizationOpen_i()" << " this=" << static_cast<const void*>(this));
    m_parser.Reset();
    m_bSendHead = 1;
    uint8_t alive = 0;
    if (m_transport && m_transport->GetOption(TP_OPT_TRANSPORT_ALIVE, &alive) == RV_OK && alive) {
        CDataPackage body(static_cast<uint32_t>(m_strFirstBody.size()), m_strFirstBody.data(), 0,
                          static_cast<uint32_t>(m_strFirstBody.size()));
        int rv = SendData(body);
        UC_INFO_TRACE("CHttpClient::DoAuthorizationOpen_i() Send Data rv = " << rv << " this=" << static_cast<const void*>(this));
        return rv;
    }
    DropConnection();
    return AsyncOpen(m_sink);
}

void CHttpClient::OnObserve(const char* /*inTopic*/, void* /*inData*/) {}

void CHttpClient::OnDisconnect(int inReason, ITransport* inTransport)
{
    CHttpBase::OnDisconnect(inReason, inTransport);
}

void CHttpClient::PrepareRememberedAuthorization_i() {}

void CHttpClient::ReleaseAuthenticator_i()
{
    m_authenticator = nullptr;
}

void CHttpClient::CancelPendingCredentialRequest_i() {}
