/*
 * Turns the end of an HTTP request into a file on disk: a failed result returns before the path is
 * touched, otherwise the body is flattened into one string and written in a single call.
 */
#include "sharefilewrite.h"

#include <cstdio>

#include "datapackage.h"
#include "logwrapper.h"
#include "resultcode.h"

bool WriteDownloadedShareFile(const char* szPlayer, const void* pPlayer, int nResult, CDataPackage& inBody,
                              const std::string& strUrl, const std::string& strPath)
{
    if (nResult != RV_OK) {
        UC_ERROR_TRACE(szPlayer << "::OnRequestEnd, http dowonload share file failed, code = " << nResult
                       << " ShareFileUrl=" << strUrl << " this=" << pPlayer);
        return false;
    }
    UC_INFO_TRACE(szPlayer << "::OnRequestEnd, http dowonload share file ok, ShareFileUrl = " << strUrl
                  << " this=" << pPlayer);
    const std::string body = inBody.FlattenPackage();
    // "wb" empties an existing file at once, so its old content is gone even if the write fails.
    FILE* file = fopen(strPath.c_str(), "wb");
    if (!file) {
        UC_ERROR_TRACE(szPlayer << "::OnRequestEnd, open file fail,filename:" << strPath << " this=" << pPlayer);
        return false;
    }
    // An empty body leaves an empty file and counts as success.
    const size_t written = body.empty() ? 0 : fwrite(body.data(), 1, body.size(), file);
    // fclose stands first so that it runs even after a short write; buffered data may fail only
    // there.
    const bool ok = fclose(file) == 0 && written == body.size();
    if (ok)
        UC_INFO_TRACE(szPlayer << "::OnRequestEnd, write share file ok, ShareFilePath = " << strPath
                      << " this=" << pPlayer);
    else
        UC_ERROR_TRACE(szPlayer << "::OnRequestEnd, write file fail,filename:" << strPath << " this=" << pPlayer);
    return ok;
}
