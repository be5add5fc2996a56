/*
 * Creates HTTP clients, WebSocket transports and parsed URLs for the rest of the program. Each
 * successful call hands the caller one reference, which the caller has to release. A transport or
 * URL is handed out only after its Upgrade or Initialize succeeded; otherwise the reference is
 * dropped again and the out pointer is null.
 */
#include "httpmanager.h"

#include "httpclient.h"
#include "httpclientviaproxy.h"
#include "httpurl.h"
#include "logwrapper.h"
#include "resultcode.h"
#include "utiltemplate.h"
#include "websockettransport.h"

CHttpManager* CHttpManager::Instance()
{
    return CSingletonT<CHttpManager>::Instance();
}

int CHttpManager::CreateClient(IHttpClient*& outClient, CHttpUrl* inURL, uint32_t inFlags)
{
    if (!inURL) {
        UC_ASSERTE_AS(UC_AT("httpapi", 29), false, "inURL");
        return RV_ERROR_INVALID_ARG;
    }
    if (outClient)
        UC_ASSERTE_AS(UC_AT("httpapi", 30), false, "!outClient");
    CHttpClient* client = nullptr;
    // The proxy client serves plain http only. For any other scheme the flag does not change the
    // class, though it is still passed on.
    if ((inFlags & FLAG_VIA_PROXY) && inURL->GetScheme() == CHttpUrl::s_schemeHttp)
        client = new CHttpClientViaProxy(inURL, inFlags);
    else
        client = new CHttpClient(inURL, inFlags);
    client->AddReference();
    outClient = client;
    return RV_OK;
}

int CHttpManager::CreateWebSocketTransport(ITransport*& outTransport, const std::string& inUrl)
{
    outTransport = nullptr;
    CWebSocketTransport* transport = new CWebSocketTransport();
    transport->AddReference();
    int rv = transport->Upgrade(inUrl);
    if (rv != RV_OK) {
        transport->ReleaseReference();
        return rv;
    }
    outTransport = transport;
    return RV_OK;
}

int CHttpManager::CreateUrl(CHttpUrl*& outUrl, const std::string& inText)
{
    if (outUrl)
        UC_ASSERTE_AS(UC_AT("httpapi", 97), false, "!outUrl");
    outUrl = nullptr;
    CHttpUrl* url = new CHttpUrl();
    url->AddReference();
    if (!url->Initialize(inText)) {
        url->ReleaseReference();
        return RV_ERROR_FAILURE;
    }
    outUrl = url;
    return RV_OK;
}
