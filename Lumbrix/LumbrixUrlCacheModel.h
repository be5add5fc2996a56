#pragma once

#include <QByteArray>
#include <QString>

// One cached response of the room page: its row, and the body from the file
// beside the store.
struct LumbrixUrlCacheModel {
    QByteArray data;    // the body, exactly as received
    QByteArray header;  // the header fields as a UTF-8 JSON object
    int statusCode = 0;
    double timestamp = 0;  // seconds since 1970 when it was saved
    QString url;           // the cache name: MD5 of the cache key, 32 upper-case hex digits
};
