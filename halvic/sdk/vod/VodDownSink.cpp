/*
 * Passes the core's download callbacks on to the owner's delegate, with a null id turned into an
 * empty string.
 */
#include "halvic/sdk/vod/VodDownSink.h"

void IDownloadSinkIOS::OnStatus(const char* strDownloadID, int nStatus)
{
    if (owner_.delegate)
        owner_.delegate->onStatus(QString::fromUtf8(strDownloadID ? strDownloadID : ""), nStatus);
}

void IDownloadSinkIOS::OnProcess(const char* strDownloadID, int nPercent)
{
    if (owner_.delegate)
        owner_.delegate->OnProcess(strDownloadID ? strDownloadID : "", static_cast<uint8_t>(nPercent));
}
