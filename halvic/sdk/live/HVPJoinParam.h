#pragma once

#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

// What the host app knows about a live class before joining it. Texts are
// absent (nullopt) until set; an empty text counts as set.
struct HVPJoinParam {
    static constexpr int64_t kUnsetCustomUserID = std::numeric_limits<int64_t>::min();

    std::optional<QString> domain;      // host (and port) of the provider's site
    unsigned serviceType = 0;           // 0 webcast, 1 training
    std::optional<QString> webcastID;   // class id: skips the room look-up
    std::optional<QString> roomNumber;  // resolved by the site when no class id is given
    std::optional<QString> nickName;
    std::optional<QString> watchPassword;
    std::optional<QString> loginName;
    std::optional<QString> loginPassword;
    int64_t customUserID = kUnsetCustomUserID;
    bool needsValidateCustomUserID = true;  // then only ids above 1000000000 count
    std::optional<QString> thirdToken;       // sent as "k" by the enhanced login
    bool oldVersion = false;                 // true: "loginInfo", without the token
};
