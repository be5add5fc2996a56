#pragma once

#include "demo/SchoolServer.h"

namespace demo {

// The WeChat open platform's web API as the demo school serves it (the
// app's WeChat API address can point at the school):
//   GET /sns/oauth2/access_token {appid, secret, code, grant_type}
//       code "demo-code" or "partial" (with an app id and secret, grant type
//       "authorization_code") -> {"access_token": "at-<code>", "openid":
//       "openid-7", "refresh_token": "rt-7", ...}; anything else
//       {"errcode": 40029, "errmsg": "invalid code"}
//   GET /sns/userinfo {access_token, openid}
//       "at-demo-code" -> the demo user {"unionid": "union-42", "nickname":
//       "雪", "headimgurl": kAvatar, ...}; "at-partial" -> the same without
//       "headimgurl"; anything else {"errcode": 40001, ...}
//   GET /sns/oauth2/refresh_token {appid, grant_type "refresh_token",
//       refresh_token} "rt-7" -> a new access token, else {"errcode": 40030}
class WechatOpenService {
public:
    static constexpr const char* kAvatar = "http://127.0.0.1/a.png";
    static void install(SchoolServer& server);
};

}  // namespace demo
