/*
 * Answers the four POST routes of sign-up and password change: two that ask for an SMS code, one
 * that sets a new password and one that checks an email with its password. The handlers are const
 * and keep nothing between requests, so each reply follows from the request's fields, the
 * accounts, the fixture picture and fixed constants. A client carries the progress itself by
 * sending back the token and codes it was given. Accounts are only looked up here, never changed.
 */
#include "demo/SignUpService.h"

#include "demo/JsonText.h"
#include "demo/PasswordField.h"

#include <QString>
#include <QUrl>

#include <fstream>
#include <sstream>

namespace demo {

namespace {

// The UTF-16 length of a UTF-8 text, as the app counts a password.
qsizetype utf16Length(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).size(); }

}  // namespace

// Each handler holds its own shared_ptr, so the service lives on even if the caller drops the
// returned one. The service keeps references to the server and the accounts, which must therefore
// outlive it.
std::shared_ptr<SignUpService> SignUpService::install(SchoolServer& server, Accounts& accounts) {
    auto service = std::make_shared<SignUpService>(server, accounts);
    server.setHandler("POST", kSmsSendPath, [service](const RecordedRequest& r) { return service->smsSend(r); });
    server.setHandler("POST", kSmsCodesPath, [service](const RecordedRequest& r) { return service->smsCodes(r); });
    server.setHandler("POST", kPasswordPath, [service](const RecordedRequest& r) { return service->newPassword(r); });
    server.setHandler("POST", kEmailsPath, [service](const RecordedRequest& r) { return service->emails(r); });
    return service;
}

SignUpService::SignUpService(const SchoolServer& server, Accounts& accounts) : server_(server), accounts_(accounts) {}

// Only the host part of the base URL, without scheme or port; the password fields are decrypted
// with it.
std::string SignUpService::schoolHost() const { return QUrl(QString::fromStdString(server_.baseUrl())).host().toStdString(); }

// Trailing line ends are cut so that they don't end up in the JSON value: "QUJD\r\n" becomes
// "QUJD". A file that can't be opened gives an empty string, not an error.
std::string SignUpService::pictureBase64() const {
    std::ifstream file(server_.fixturesDir() + "/signup/img_code.txt", std::ios::binary);
    std::ostringstream body;
    body << file.rdbuf();
    std::string picture = body.str();
    while (!picture.empty() && (picture.back() == '\n' || picture.back() == '\r'))
        picture.pop_back();
    return picture;
}

Reply SignUpService::smsSend(const RecordedRequest& request) const {
    const std::string number = request.formValue("phoneNumber");
    if (number.empty())
        return Reply::error(1003, "请输入手机号");
    if (accounts_.findByLogin(number))
        return Reply::error(1004, kNumberTakenBySmsSend);
    return Reply::json(200, R"({"success": true})");
}

// Both types need a mobile number, but only sms_bind also asks for a login and a number no account
// uses. The login is checked first, so a request failing both gets 1005, not 1006.
Reply SignUpService::smsCodes(const RecordedRequest& request) const {
    const std::string type = request.formValue("type");
    const std::string mobile = request.formValue("mobile");
    if (mobile.empty() || (type != "sms_change_password" && type != "sms_bind"))
        return Reply::error(1003, "参数缺失");
    if (type == "sms_bind") {
        if (request.header("Auth-Token").empty())
            return Reply::error(1005, "用户未登录");
        if (accounts_.findByLogin(mobile))
            return Reply::error(1006, kNumberTakenBySmsCodes);
    }
    // One fixed number plays the rate-limited case. Its first request gets the token and picture
    // below; a repeat with both that token and the picture's code falls through to "ok". If either
    // is wrong, the picture is sent again.
    if (mobile == kLimitedMobile &&
        !(request.formValue("verified_token") == kLimitedToken && request.formValue("img_code") == kPictureCode)) {
        // Sent with HTTP 200, so a client has to read "status" to tell this from success.
        return Reply::json(200, compactJson(QJsonObject{{"status", "limited"},
                                                        {"verified_token", kLimitedToken},
                                                        {"img_code", QString::fromStdString(pictureBase64())}}));
    }
    return Reply::json(200, compactJson(QJsonObject{{"status", "ok"}, {"verified_token", QString::fromStdString("sms-" + mobile)}}));
}

Reply SignUpService::newPassword(const RecordedRequest& request) const {
    if (request.formValue("type") != "sms" || request.formValue("mobile").empty() ||
        request.formValue("verified_token").empty())
        return Reply::error(1003, "参数缺失");
    if (request.formValue("sms_code") != kSmsCode)
        return Reply::error(1007, "验证码错误");
    const std::optional<std::string> password = decryptPasswordField(request.formValue("password"), schoolHost());
    // The null test must come first, since the length calls dereference the password. The limits
    // of 5 and 20 count UTF-16 units, not bytes: two emoji outside the basic plane take 8 bytes
    // but count 4, and are refused.
    if (!password || utf16Length(*password) < 5 || utf16Length(*password) > 20)
        return Reply::error(1008, "密码格式错误");
    return Reply::json(200, R"({"success": true})");
}

Reply SignUpService::emails(const RecordedRequest& request) const {
    const std::string email = request.formValue("email");
    if (!decryptPasswordField(request.formValue("password"), schoolHost()))
        return Reply::error(1008, "密码格式错误");
    const std::optional<Account> account = accounts_.findByLogin(email);
    // The lookup also matches logins other than an email, such as a phone number, so the found
    // account's email is compared as well. A phone number sent as the email thus gets code 1, like
    // an unknown address.
    if (!account || account->email != email)
        return Reply::json(200, compactJson(QJsonObject{{"code", 1}, {"message", kUnknownEmailMessage}}));
    return Reply::json(200, R"({"code": 0})");
}

}  // namespace demo
