#pragma once

#include "os/foundation/Error.h"

#include <functional>
#include <memory>
#include <optional>

class TLSiteData;

// How the screens that enter a school take the school check's answer: a
// failed check shows the server's message (or "未搜索到网校信息") as an error
// HUD; a checked site dismisses the HUD, logs the current user out and, once
// that is done, hands the site to `enter`.
// What entering a checked school stores and sends: the base address and the
// site, a cache reset, the history entry ("未登录"), the device registration,
// the login statistics and the site-wide settings.
void TLStoreEnteredSchool(const std::shared_ptr<TLSiteData>& site);

std::function<void(std::shared_ptr<TLSiteData>, std::optional<os::Error>)> TLEnterCheckedSchoolAfterLogout(
    std::function<void(const std::shared_ptr<TLSiteData>&)> enter);
