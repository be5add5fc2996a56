#pragma once

#include <QString>

// The SDK's play-statistics record of one class view.
struct TRStar {
    QString xid;
    QString uid;
    QString rid;
    QString pid;
    QString playFrom;
    bool playType = false;
    bool playLive = false;
    QString cbt;
    QString bn;
    QString ba;
    QString pn;
};
