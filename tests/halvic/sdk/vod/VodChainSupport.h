// The recorded lectures' login chain and download manager under test: the
// provider's site (started once per program), a private data root trusting
// its CA, and the chain's results.
#pragma once

#include "demo/halvic/HalvicSite.h"
#include "halvic/sdk/vod/VodItem.h"
#include "tests/support/TempDataRoot.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace vodtest {

// The site of this program; its lecture "demo-1" points at the site itself
// ("xmlUrl" kXmlPath, a reply the tests program), "connectSvr" kConnectSvr.
demo::HalvicSite& site();
inline constexpr const char* kXmlPath = "/cdn/demo-1/record.xml";
inline constexpr const char* kConnectSvr = "127.0.0.1:9";
inline constexpr int64_t kHostId = 70001;
std::string xmlUrl();
QString domain();

// Trusts the site's CA (or not) through the user defaults.
void trustSite(bool trusted);

// Each test: a fresh data root trusting the site, a site with its fixtures
// and an empty log, the record-XML step off.
class SiteTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The site's requests' paths in arrival order.
    static std::vector<std::string> paths();

    tltest::TempDataRoot root_;
};

// Collects the results of chains: each reported once.
struct Results {
    std::vector<VodLoginResult> got;
    VodItem::Block block();
    bool wait(size_t count = 1) const;
};

}  // namespace vodtest
