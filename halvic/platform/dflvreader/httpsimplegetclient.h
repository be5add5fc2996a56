// The HTTP client of a simple GET: a plain client (never through a proxy)
// that also tells its sink, with an empty piece, when a body handed out in
// parts has ended without bringing bytes in that last read (the closing
// chunk of a chunked body arriving on its own).
#ifndef HALVIC_DFLVREADER_HTTPSIMPLEGETCLIENT_H
#define HALVIC_DFLVREADER_HTTPSIMPLEGETCLIENT_H

#include "httpclient.h"

class CHttpSimpleGetClient : public CHttpClient {
public:
    explicit CHttpSimpleGetClient(CHttpUrl* inUrl) : CHttpClient(inUrl, static_cast<uint32_t>(0)) {}

    void OnResponseComplete() override;
    bool BodyFinished() { return GetParser().IsFinished(); }

protected:
    int ParserHttpProtocol_t(CDataPackage& inData) override;

private:
    bool m_bCompletedInPass = false;
};

#endif
