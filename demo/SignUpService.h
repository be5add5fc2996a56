#pragma once

#include "demo/Accounts.h"
#include "demo/SchoolServer.h"

#include <memory>
#include <string>

namespace demo {

// The school's SMS codes, new passwords and e-mail recovery. The demo
// school sends no SMS: every code it "sends" is kSmsCode.
// - POST "/mapi_v2/User/smsSend" ("phoneNumber"): answers {"success": true};
//   a number of an existing account gets the error "该手机号码已被其他用户绑定".
// - POST "/api/sms_codes" ("type" "sms_change_password" or "sms_bind",
//   "mobile", optional "verified_token" and "img_code"): {"status": "ok",
//   "verified_token": ...}. kLimitedMobile is throttled: without the right
//   picture code ("img_code" kPictureCode with the "verified_token" of the
//   throttling reply) it answers {"status": "limited", "verified_token":
//   kLimitedToken, "img_code": <Base64 PNG>}. "sms_bind" for a number of an
//   existing account gets the error "该手机号已被绑定"; "sms_bind" without
//   an "Auth-Token" gets "用户未登录".
// - POST "/api/users/password" ("password" encrypted, "sms_code",
//   "verified_token", "type" "sms", "mobile"): {"success": true} when the
//   code is kSmsCode and the password decrypts (under the school's host) to
//   5 to 20 characters; else an error.
// - POST "/api/emails" ("email", "password" encrypted): {"code": 0} for an
//   account's address; {"code": 1, "message": "该邮箱未注册"} for any other.
class SignUpService {
public:
    static constexpr const char* kSmsSendPath = "/mapi_v2/User/smsSend";
    static constexpr const char* kSmsCodesPath = "/api/sms_codes";
    static constexpr const char* kPasswordPath = "/api/users/password";
    static constexpr const char* kEmailsPath = "/api/emails";

    static constexpr const char* kSmsCode = "123456";
    static constexpr const char* kLimitedMobile = "13900000009";
    static constexpr const char* kLimitedToken = "demo-limited-token";
    static constexpr const char* kPictureCode = "8888";
    static constexpr const char* kNumberTakenBySmsSend = "该手机号码已被其他用户绑定";
    static constexpr const char* kNumberTakenBySmsCodes = "该手机号已被绑定";
    static constexpr const char* kUnknownEmailMessage = "该邮箱未注册";

    static std::shared_ptr<SignUpService> install(SchoolServer& server, Accounts& accounts);

    SignUpService(const SchoolServer& server, Accounts& accounts);

    Reply smsSend(const RecordedRequest& request) const;
    Reply smsCodes(const RecordedRequest& request) const;
    Reply newPassword(const RecordedRequest& request) const;
    Reply emails(const RecordedRequest& request) const;

    // The throttling reply's picture, as Base64 text.
    std::string pictureBase64() const;

private:
    std::string schoolHost() const;

    const SchoolServer& server_;
    Accounts& accounts_;
};

}  // namespace demo
