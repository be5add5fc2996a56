#pragma once

#include "demo/Accounts.h"
#include "demo/SchoolServer.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QByteArray;
class QJsonObject;

namespace demo {

// A suggestion as "School/sendSuggestion" received it.
struct Suggestion {
    std::string info;
    std::string type;
    std::string contact;
};

// The school's account services on the mobile API, answered by code over
// the account table:
// - POST "User/login": "_username" is a login name (e-mail, mobile or
//   nickname) and exactly one of "encrypt_password" (see PasswordField.h;
//   the key is the host the school serves on, the host of its site record)
//   or "_password" (clear) is the password. Success answers
//   {"token": ..., "user": {...}}: the user record of
//   "<fixtures>/accounts/<id>.json" with the table's names in it, or a
//   small record of the table's fields when the account has no file (the
//   guest). A wrong password and an unknown login name get the same
//   error object, so that the reply does not tell which accounts exist; a
//   form without a login name, or with both or neither password field, gets
//   an error object of its own.
// - POST "School/sendSuggestion": records "info", "type" and "contact" and
//   answers true; an empty "info" is refused with false and not recorded.
// - POST "User/getUserInfo" ("userId"): the school's record of that user: an
//   account's own record (as at login), "<fixtures>/users/<id>.json", or a
//   record made from the demo student's friend list (imlists/me_friends.json);
//   anyone else gets the error kNoSuchUserCode.
// The about page "School/getSchoolInfo" is a fixture (site/school_info.html).
class AccountService {
public:
    static constexpr const char* kLoginPath = "/mapi_v2/User/login";
    static constexpr const char* kSuggestionPath = "/mapi_v2/School/sendSuggestion";
    static constexpr const char* kUserInfoPath = "/mapi_v2/User/getUserInfo";

    // The school's error objects ({"error": {"code": ..., "message": ...}}).
    static constexpr int kBadCredentialsCode = 1001;
    static constexpr const char* kBadCredentialsMessage = "用户名或密码错误";
    static constexpr int kBadLoginFormCode = 1002;
    static constexpr const char* kBadLoginFormMessage = "请输入用户名和密码";
    static constexpr int kNoSuchUserCode = 1004;
    static constexpr const char* kNoSuchUserMessage = "用户不存在";

    // Answers the routes above on `server` from now on. `accounts` must
    // outlive the server's handlers (stop the server first).
    static std::shared_ptr<AccountService> install(SchoolServer& server, Accounts& accounts);

    AccountService(const SchoolServer& server, Accounts& accounts);

    Reply login(const RecordedRequest& request) const;
    Reply sendSuggestion(const RecordedRequest& request);
    Reply userInfo(const RecordedRequest& request) const;

    // The suggestions recorded so far, oldest first.
    std::vector<Suggestion> suggestions() const;

private:
    // Nothing when the account's record file is not a JSON object.
    std::optional<QJsonObject> userRecord(const Account& account) const;
    // A fixture file as JSON text with "{{base}}" filled in; empty when missing.
    QByteArray fixtureText(const std::string& relativePath) const;

    const SchoolServer& server_;
    Accounts& accounts_;
    mutable std::mutex mutex_;
    std::vector<Suggestion> suggestions_;
};

}  // namespace demo
