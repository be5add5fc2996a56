#pragma once

#include <QString>

#include <cstdint>

// A live-class user. The manager's own record carries the id and the name;
// the roster's records carry all four.
struct HVPUserInfo {
    int64_t userID = 0;
    QString userName;
    uint32_t chatID = 0;
    uint32_t role = 0;
};
