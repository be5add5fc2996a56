#pragma once

#include <QString>

#include <cstdint>

// The parameters of one lecture to log in to (VodDownLoader::addItem).
// Texts are null when not given.
struct VodParam {
    QString domain;       // the provider site's host (and port)
    QString vodID;        // the lecture id when known: the direct login
    QString number;       // the lecture number, used without an id
    QString vodPassword;  // the lecture's own password
    QString nickName;
    QString loginName;
    QString loginPassword;
    bool oldVersion = false;    // the older login form: no token, uid or download flag
    QString thirdToken;         // sent as "k"
    int64_t customUserID = 0;   // sent as "uid" when above 1,000,000,000
    bool isBox = false;         // skips the access reply's mobile check
    int downFlag = 0;           // nonzero: added for download
    QString serviceType;        // the site's path word: "webcast" or "training"
};
