#include "httpsimplegetclient.h"

void CHttpSimpleGetClient::OnResponseComplete()
{
    CHttpClient::OnResponseComplete();
    m_bCompletedInPass = true;
}

int CHttpSimpleGetClient::ParserHttpProtocol_t(CDataPackage& inData)
{
    m_bCompletedInPass = false;
    IHttpClientSink* sink = m_sink;
    int rv = CHttpClient::ParserHttpProtocol_t(inData);
    // A sink that saw the end already let go of the client; one still here
    // has not been told.
    if (rv == RV_OK && m_bCompletedInPass && m_sink && m_sink == sink && m_parser.GetPartCallback() &&
        m_parser.GetContentRead() != 0) {
        CDataPackage empty(0);
        m_sink->OnReceive(empty, this);
    }
    return rv;
}
