// Mapping of the site-level replies: the school site, systeminfo, the
// maker's directory and update files, the school's service accounts and the
// scanned-code reply; archiving of the site as the configuration keeps it.
#include "Models/TLAppVersion.h"
#include "Models/TLListReply.h"
#include "Models/TLMetaData.h"
#include "Models/TLQRData.h"
#include "Models/TLSchoolAppData.h"
#include "Models/TLSchoolResultData.h"
#include "Models/TLSiteData.h"
#include "Models/TLSysInfoData.h"
#include "os/foundation/KeyedArchiver.h"
#include "tests/Models/site_test_support.h"

namespace {

using sitetest::isMappingError;
using sitetest::json;

// Feeds JSON replies, from fixture files or inline text, to the models' static mapping functions
// and compares the outcome field by field. A mapping gives back a pointer, or a list, that is
// empty on failure, and an optional error says why; the tests look at both. Members that are
// missing or null leave their fields empty without an error, while a member of the wrong kind
// fails its record, and one failed record fails the list that holds it. The scanned-code reply is
// looser: a nested user or site that fails is dropped and the rest is kept. The tests share no
// state, so their order does not matter.
TEST(SiteMapping, RealisticSiteReplyMapsEveryField) {
    std::optional<os::Error> error;
    const auto site = TLSiteData::modelFromJSON(sitetest::fixture(QStringLiteral("site_reply.json")), &error);
    ASSERT_TRUE(site);
    EXPECT_FALSE(error);
    EXPECT_EQ(site->name, QStringLiteral("Tolvane Demo School"));
    EXPECT_EQ(site->url, QUrl(QStringLiteral("http://school.example.com/mapi_v2")));
    EXPECT_EQ(site->host, QStringLiteral("http://school.example.com"));
    EXPECT_EQ(site->logo, QUrl(QStringLiteral("http://school.example.com/files/system/logo.png")));
    ASSERT_EQ(site->splashs.size(), 2);
    EXPECT_EQ(site->splashs.at(1).toString(), QStringLiteral("http://school.example.com/files/system/splash_2.png"));
    EXPECT_EQ(site->apiVersionRange.value(QLatin1String("min")).toString(), QStringLiteral("3.0"));
    EXPECT_EQ(site->apiVersionRange.value(QLatin1String("max")).toString(), QStringLiteral("4.0"));
    EXPECT_TRUE(site->systemVersion.isNull());  // set by the compatibility check, never mapped
}

// Absence at either level counts as no data, not as a failure: no "site" at all, "site" null, an
// empty site, and a site whose members are null all give a record with empty fields. A caller
// therefore cannot take a non-null site as proof that the reply held one.
TEST(SiteMapping, MissingAndNullMembersLeaveFieldsEmpty) {
    for (const char* text : {R"({})", R"({"site": null})", R"({"site": {}})",
                             R"({"site": {"name": null, "url": null, "splashs": null, "apiVersionRange": null}})"}) {
        // The four passes share the same assertion lines, so the trace is what tells which reply
        // failed.
        SCOPED_TRACE(text);
        std::optional<os::Error> error;
        const auto site = TLSiteData::modelFromJSON(json(text), &error);
        ASSERT_TRUE(site);
        EXPECT_FALSE(error);
        EXPECT_TRUE(site->name.isEmpty());
        EXPECT_TRUE(site->url.isEmpty());
        EXPECT_TRUE(site->splashs.isEmpty());
        EXPECT_TRUE(site->apiVersionRange.isEmpty());
    }
}

TEST(SiteMapping, WrongKindsFailTheRecord) {
    struct Case {
        const char* reply;
        TLModelMappingErrorCode code;
    };
    const Case cases[] = {
        {R"({"site": "Tolvane"})", TLModelMappingErrorCode::InvalidJSONDictionary},
        {R"({"site": {"name": 7}})", TLModelMappingErrorCode::TypeMismatch},
        {R"({"site": {"url": 12}})", TLModelMappingErrorCode::InvalidURL},
        {R"({"site": {"logo": "http://[bad"}})", TLModelMappingErrorCode::InvalidURL},
        {R"({"site": {"splashs": "one.png"}})", TLModelMappingErrorCode::TypeMismatch},
        {R"({"site": {"apiVersionRange": "3.0-4.0"}})", TLModelMappingErrorCode::TypeMismatch},
        {R"(["site"])", TLModelMappingErrorCode::InvalidJSONDictionary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // Declared inside the loop so that each case starts without an error; one left over from
        // the case before would satisfy the check that an error was set.
        std::optional<os::Error> error;
        EXPECT_FALSE(TLSiteData::modelFromJSON(json(c.reply), &error));
        // Must stop the test here when there is no error, since the next line dereferences the
        // optional.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), static_cast<int>(c.code)) << sitetest::str(error->localizedDescription());
    }
}

// Takes a site through archivedValue, the archiver's bytes and back. systemVersion is filled by
// hand first because no reply fills it, so the trip also covers a field that the JSON mapping
// leaves alone.
TEST(SiteMapping, ArchivedSiteComesBackWhole) {
    auto site = TLSiteData::modelFromJSON(sitetest::fixture(QStringLiteral("site_reply.json")));
    ASSERT_TRUE(site);
    site->systemVersion = QStringLiteral("8.3.12");
    const QByteArray data = os::KeyedArchiver::archivedData(TLSiteData::archivedValue(site));
    const auto back = TLSiteData::fromArchivedValue(os::KeyedArchiver::unarchive(data));
    ASSERT_TRUE(back);
    // isEqual would hide a field that its comparison leaves out, so systemVersion and url are
    // checked again on their own.
    EXPECT_TRUE(back->isEqual(*site));
    EXPECT_EQ(back->systemVersion, QStringLiteral("8.3.12"));
    EXPECT_EQ(back->url, site->url);
}

TEST(SysInfoMapping, RealisticReplyAndWrongKind) {
    const auto info = TLSysInfoData::modelFromJSON(sitetest::fixture(QStringLiteral("systeminfo.json")));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, QStringLiteral("8.3.12"));
    EXPECT_EQ(info->name, QStringLiteral("Tolvane Demo School"));
    EXPECT_EQ(info->mobileApiVersion, QStringLiteral("3.5"));
    EXPECT_EQ(info->mobileApiUrl, QStringLiteral("http://school.example.com/mapi_v2"));

    std::optional<os::Error> error;
    // A JSON number is not turned into text: 8.3 fails the record instead of becoming "8.3", even
    // though the name beside it is right.
    EXPECT_FALSE(TLSysInfoData::modelFromJSON(json(R"({"version": 8.3, "name": "x"})"), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
    // Here version is null and the other members are missing; both ways leave an empty text in a
    // record that maps.
    const auto sparse = TLSysInfoData::modelFromJSON(json(R"({"version": null})"));
    ASSERT_TRUE(sparse);
    EXPECT_TRUE(sparse->version.isEmpty());
    EXPECT_TRUE(sparse->mobileApiUrl.isEmpty());
}

// With the ResourcesAndTotal shape the rows come from "resources" and the count from "total". The
// result carries models, total and error side by side, so success means that models is set and
// error is not.
TEST(DirectoryMapping, ResourcesWithTheirTotal) {
    const auto mapped = TLMapListReply<TLSchoolResultData>(sitetest::fixture(QStringLiteral("directory.json")),
                                                           TLListReplyShape::ResourcesAndTotal, std::nullopt);
    ASSERT_TRUE(mapped.models);
    EXPECT_FALSE(mapped.error);
    EXPECT_EQ(mapped.total, 3u);
    ASSERT_EQ(mapped.models->size(), 3);
    const auto& first = mapped.models->at(0);
    EXPECT_EQ(first->edition, QStringLiteral("opensource"));
    EXPECT_EQ(first->level, QStringLiteral("license"));
    EXPECT_EQ(first->siteName, QStringLiteral("Tolvane Demo School"));
    EXPECT_EQ(first->siteUrl, QStringLiteral("http://school.example.com/mapi_v2"));
    EXPECT_EQ(first->licenseDomains, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(first->licenseIps, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(mapped.models->at(1)->siteName, QStringLiteral("北方摄影学院"));

    // One element of the wrong kind fails the whole list.
    const auto bad = TLMapListReply<TLSchoolResultData>(
        json(R"({"resources": [{"siteName": "a"}, {"siteName": "b"}, {"siteName": 3}], "total": 3})"),
        TLListReplyShape::ResourcesAndTotal, std::nullopt);
    // The bad row is the third, after two that map, so this also shows that the rows already
    // mapped are not handed back as a shorter list.
    EXPECT_FALSE(bad.models);
    EXPECT_TRUE(isMappingError(bad.error, TLModelMappingErrorCode::TypeMismatch));
}

// This reply is a bare JSON array with no object around it, hence modelsFromJSONArray.
TEST(SchoolAppMapping, AccountsWithTheirAvatars) {
    std::optional<os::Error> error;
    const auto apps = TLSchoolAppData::modelsFromJSONArray(sitetest::fixture(QStringLiteral("school_apps.json")), &error);
    ASSERT_TRUE(apps);
    ASSERT_EQ(apps->size(), 3);
    const auto& news = apps->at(0);
    EXPECT_EQ(news->appIdentifierid, QStringLiteral("1"));
    EXPECT_EQ(news->code, QStringLiteral("news"));
    EXPECT_EQ(news->name, QStringLiteral("资讯"));
    EXPECT_EQ(news->title, QStringLiteral("网校资讯"));
    EXPECT_EQ(news->about, QStringLiteral("网校最新动态"));
    EXPECT_EQ(news->avatar, QUrl(QStringLiteral("http://school.example.com/files/apps/news.png")));
    EXPECT_EQ(news->callback, QStringLiteral("/mobile/news"));

    // The id is a text member: "1" maps in the fixture, the number 1 does not.
    EXPECT_FALSE(TLSchoolAppData::modelsFromJSONArray(json(R"([{"id": 1}])"), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
    // The error still holds the TypeMismatch of the call before, so finding InvalidURL afterwards
    // shows that a failing call replaces an earlier error.
    EXPECT_FALSE(TLSchoolAppData::modelsFromJSONArray(json(R"([{"id": "1", "avatar": ["a"]}])"), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::InvalidURL));
}

TEST(QRDataMapping, TokenUserAndSite) {
    std::optional<os::Error> error;
    const auto data = TLQRData::modelFromReply(sitetest::fixture(QStringLiteral("qr_reply.json")), error);
    ASSERT_TRUE(data);
    EXPECT_FALSE(error);
    EXPECT_EQ(data->token, QStringLiteral("demo-user-3-token"));
    ASSERT_TRUE(data->userData);
    EXPECT_EQ(data->userData->userIdentifier, QStringLiteral("3"));
    EXPECT_EQ(data->userData->nickname, QStringLiteral("张小北"));
    EXPECT_TRUE(data->userData->token.isEmpty());  // the token stands in the reply, not in the user
    ASSERT_TRUE(data->siteData);
    EXPECT_EQ(data->siteData->name, QStringLiteral("Tolvane Demo School"));
}

// User and site are mapped apart from each other. With "user": {"id": 3} the numeric id fails the
// user, so userData stays empty and the error is set, yet the token "t" and the site are kept. A
// missing or null member leaves its pointer empty too, but sets no error, so only the error tells
// the two apart.
TEST(QRDataMapping, AMemberThatDoesNotMapIsLeftOutWithItsError) {
    // The flags user and site say whether the pointer is set, and error whether a mapping error
    // comes beside the data.
    struct Case {
        const char* reply;
        bool user;
        bool site;
        bool error;
    };
    const Case cases[] = {
        {R"({"token": "t", "site": {"name": "S"}})", false, true, false},
        {R"({"token": "t", "user": null, "site": null})", false, false, false},
        {R"({"token": "t", "user": {"id": 3}, "site": {"name": "S"}})", false, true, true},
        {R"({"token": "t", "user": "abc", "site": {"name": "S"}})", false, true, true},
        {R"({"token": "t", "user": {"id": "3"}, "site": "S"})", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        std::optional<os::Error> error;
        const auto data = TLQRData::modelFromReply(json(c.reply), error);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->token, QStringLiteral("t"));
        EXPECT_EQ(bool(data->userData), c.user);
        EXPECT_EQ(bool(data->siteData), c.site);
        EXPECT_EQ(bool(error), c.error);
        if (c.error) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), kTLModelMappingErrorDomain) << sitetest::str(error->localizedDescription());
        }
    }
    // A token of the wrong kind fails the whole reply.
    std::optional<os::Error> error;
    // The token belongs to the outer record itself, so its failure leaves no data to return,
    // unlike a failed user or site.
    EXPECT_FALSE(TLQRData::modelFromReply(json(R"({"token": 5})"), error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
}

// The number given for "version" or "url" below must be refused, which shows that these keys are
// really mapped; a key the model did not read would pass unnoticed.
TEST(UpdateFileMapping, BothFilesMapTheirKeys) {
    const auto meta = TLMetaData::modelFromJSON(sitetest::fixture(QStringLiteral("meta.json")));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->updateVersion, QStringLiteral("3.2.0"));
    EXPECT_EQ(meta->updateMode, QStringLiteral("force"));
    EXPECT_EQ(meta->updateUrl, QStringLiteral("http://school.example.com/download/tolvane"));
    EXPECT_TRUE(meta->updateInfo.startsWith(QStringLiteral("1. ")));

    const auto version = TLAppVersion::modelFromJSON(sitetest::fixture(QStringLiteral("app_version.json")));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->version, QStringLiteral("3.2.0"));
    EXPECT_EQ(version->updateMode, QStringLiteral("optional"));
    EXPECT_EQ(version->url, QStringLiteral("http://school.example.com/download/tolvanev3"));
    EXPECT_FALSE(version->updateInfo.isEmpty());

    std::optional<os::Error> error;
    EXPECT_FALSE(TLMetaData::modelFromJSON(json(R"({"version": 3.2})"), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
    EXPECT_FALSE(TLAppVersion::modelFromJSON(json(R"({"url": true})"), &error));
    EXPECT_TRUE(isMappingError(error, TLModelMappingErrorCode::TypeMismatch));
}

}  // namespace
