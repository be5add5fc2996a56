/*
 * Plays a WeChat login with fixed answers and keeps no state between calls. accessToken puts the
 * login code into the token it hands out, and userInfo tells the two demo logins apart by that
 * token alone. refreshToken leads back to the full login's token, and install ties the three
 * functions to their GET paths.
 */
#include "demo/WechatOpenService.h"

#include "demo/JsonText.h"
#include "demo/RecordedRequest.h"

#include <QJsonObject>

namespace demo {

namespace {

// Errors go out with HTTP status 200, so a client has to look for "errcode" in the body to notice
// a refusal.
Reply wechatError(int code, const char* message) {
    return Reply::json(200, compactJson({{QStringLiteral("errcode"), code},
                                         {QStringLiteral("errmsg"), QString::fromUtf8(message)}}));
}

Reply accessToken(const RecordedRequest& request) {
    const std::string code = request.queryValue("code");
    // Checked before the code: an empty app id or secret gives 41002 even when the code is a good
    // one.
    if (request.queryValue("appid").empty() || request.queryValue("secret").empty())
        return wechatError(41002, "appid missing");
    if (request.queryValue("grant_type") != "authorization_code" || (code != "demo-code" && code != "partial"))
        return wechatError(40029, "invalid code");
    // The code lives on in the token: "partial" becomes "at-partial", one of the two tokens
    // userInfo accepts. A new code must be added there too.
    return Reply::json(200, compactJson({{QStringLiteral("access_token"), QString::fromStdString("at-" + code)},
                                         {QStringLiteral("expires_in"), 7200},
                                         {QStringLiteral("refresh_token"), QStringLiteral("rt-7")},
                                         {QStringLiteral("openid"), QStringLiteral("openid-7")},
                                         {QStringLiteral("scope"), QStringLiteral("snsapi_userinfo")}}));
}

Reply userInfo(const RecordedRequest& request) {
    const std::string token = request.queryValue("access_token");
    if ((token != "at-demo-code" && token != "at-partial") || request.queryValue("openid") != "openid-7")
        return wechatError(40001, "invalid credential");
    QJsonObject user{{QStringLiteral("openid"), QStringLiteral("openid-7")},
                     {QStringLiteral("nickname"), QStringLiteral("雪")},
                     {QStringLiteral("sex"), 2},
                     {QStringLiteral("unionid"), QStringLiteral("union-42")}};
    // Only the full login has a picture; for "at-partial" the key is absent, not empty.
    if (token == "at-demo-code")
        user.insert(QStringLiteral("headimgurl"), QString::fromLatin1(WechatOpenService::kAvatar));
    return Reply::json(200, compactJson(user));
}

Reply refreshToken(const RecordedRequest& request) {
    if (request.queryValue("grant_type") != "refresh_token" || request.queryValue("refresh_token") != "rt-7")
        return wechatError(40030, "invalid refresh_token");
    // The refreshed token is "at-demo-code" whichever login came before, so a "partial" login gets
    // the picture after a refresh.
    return Reply::json(200, compactJson({{QStringLiteral("access_token"), QStringLiteral("at-demo-code")},
                                         {QStringLiteral("expires_in"), 7200},
                                         {QStringLiteral("refresh_token"), QStringLiteral("rt-7")},
                                         {QStringLiteral("openid"), QStringLiteral("openid-7")}}));
}

}  // namespace

void WechatOpenService::install(SchoolServer& server) {
    server.setHandler("GET", "/sns/oauth2/access_token", accessToken);
    server.setHandler("GET", "/sns/userinfo", userInfo);
    server.setHandler("GET", "/sns/oauth2/refresh_token", refreshToken);
}

}  // namespace demo
