/*
 * Keeps one provider site running for the whole test program and puts it back to a known state
 * before each test. SetUp clears replies and requests, installs the lecture and trusts the site's
 * certificate; TearDown lets pending work finish before the shared store is dropped. Results
 * gathers what login chains report and lets a test wait for it.
 */
#include "VodChainSupport.h"

#include "halvic/sdk/vod/VodDataBase.h"
#include "halvic/sdk/vod/VodGlobaleConfig.h"
#include "os/foundation/UserDefaults.h"
#include "tests/support/EventLoop.h"

namespace vodtest {

demo::HalvicSite& site()
{
    // Built on the first call and then shared. A site that cannot start fails the test but is
    // still returned, so callers get a valid reference.
    static std::unique_ptr<demo::HalvicSite> started = [] {
        auto made = std::make_unique<demo::HalvicSite>();
        if (!made->Start(0, "http://127.0.0.1:9/"))
            ADD_FAILURE() << made->Error();
        return made;
    }();
    return *started;
}

std::string xmlUrl() { return "https://" + site().Domain() + kXmlPath; }

QString domain() { return QString::fromStdString(site().Domain()); }

void trustSite(bool trusted)
{
    if (trusted)
        os::UserDefaults::standard().setValue("CAFiles", QStringList{QString::fromStdString(site().CaFile())});
    else
        os::UserDefaults::standard().remove("CAFiles");
}

void SiteTest::SetUp()
{
    VodDataBase::resetShared();
    site().ClearReplies();
    site().ClearRequests();
    demo::SiteLecture lecture;
    lecture.xmlUrl = xmlUrl();
    lecture.connectSvr = kConnectSvr;
    lecture.cdnList = R"([{"cdn":"https://127.0.0.1:1/cdn/"}])";
    lecture.hostId = kHostId;
    site().SetLecture(lecture);
    trustSite(true);
    VodGlobaleConfig::sharedInstance().setVodTimeFlag(false);
}

void SiteTest::TearDown()
{
    // Nothing of this test may still be on its way.
    tltest::settle();
    // The flag lives in a shared object and would otherwise carry over into the next test.
    VodGlobaleConfig::sharedInstance().setVodTimeFlag(false);
    VodDataBase::resetShared();
}

std::vector<std::string> SiteTest::paths()
{
    std::vector<std::string> out;
    for (const demo::SiteRequest& request : site().Requests())
        out.push_back(request.path);
    return out;
}

VodItem::Block Results::block()
{
    // The block keeps a pointer to this Results, which must therefore outlive the chains that
    // report to it.
    return [this](const VodLoginResult& result) { got.push_back(result); };
}

bool Results::wait(size_t count) const
{
    // Gives up after 20 seconds. More results than asked for also count, so a test that needs an
    // exact number must compare got.size() itself.
    return tltest::waitUntil([&] { return got.size() >= count; }, 20000);
}

}  // namespace vodtest
