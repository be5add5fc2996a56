#pragma once

#include <QString>

#include <cstdint>

// One recorded lecture of the download list, also the login result the
// player plays. Texts are null when absent.
struct downItem {
    QString strDownloadID;  // the lecture id: the list's key
    QString strURL;         // the record XML's address
    int state = 0;          // 0 added, 1 downloading, 2 stopped, 3 finished, 4 failed
    QString name;
    QString tid;
    QString fileSize;
    QString downLoadedSize;  // progress percent as decimal text
    int64_t llSiteID = 0;
    int64_t llUserID = 0;
    QString strUserName;
    QString strAlbAddress;
    int nServiceType = 0;
    QString mDomain;
    int downFlag = 0;
    QString starttime;
    QString endtime;
    int64_t sc = 0;
    int64_t hostID = 0;
    QString cdnList;  // JSON text

    bool operator==(const downItem&) const = default;
};
