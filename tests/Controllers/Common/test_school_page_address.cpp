/*
 * Builds web addresses for courses and classrooms from several API addresses and compares them
 * with the expected text. pagePath turns the kind and the identifier into a path, and shareItems
 * combines that path with the configured API address into five items to share. The API address is
 * shared configuration, so the fixture saves and restores it around the test.
 */
#include "Controllers/Common/TLSchoolPageAddress.h"
#include "Helpers/TLConfig.h"

#include <gtest/gtest.h>

namespace {

// Sets the API address for one test and puts the old one back.
class SchoolPageAddress : public ::testing::Test {
protected:
    void TearDown() override { TLConfig::sharedConfig()->setApiBaseURLString(saved_); }
    // Read when the fixture object is built, before the test body changes the address.
    const QString saved_ = TLConfig::sharedConfig()->apiBaseURLString();
};

TEST_F(SchoolPageAddress, PagesSitBesideTheAPIFolderWithTheIdentifierAsOneSegment) {
    struct Case {
        const char* api;
        bool classroom;
        const char* identifier;
        const char* page;
        const char* mobile;
    };
    // The page address drops the API's last folder while the mobile one keeps it; a trailing slash
    // makes no difference. In the last case the slash becomes %2F and the question mark %3F, so
    // the identifier can neither climb a folder nor start a query.
    const Case cases[] = {
        {"http://127.0.0.1:8080/mapi_v2", false, "12", "http://127.0.0.1:8080/course/12",
         "http://127.0.0.1:8080/mapi_v2/mobile/main#/course/12"},
        {"http://127.0.0.1:8080/mapi_v2/", true, "7", "http://127.0.0.1:8080/classroom/7",
         "http://127.0.0.1:8080/mapi_v2/mobile/main#/classroom/7"},
        {"http://127.0.0.1/school/mapi_v2", false, "3", "http://127.0.0.1/school/course/3",
         "http://127.0.0.1/school/mapi_v2/mobile/main#/course/3"},
        {"http://127.0.0.1/mapi_v2", true, "../1?x", "http://127.0.0.1/classroom/..%2F1%3Fx",
         "http://127.0.0.1/mapi_v2/mobile/main#/classroom/..%2F1%3Fx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.api);
        TLConfig::sharedConfig()->setApiBaseURLString(QString::fromUtf8(c.api));
        const QString path = tl_school_page::pagePath(c.classroom, QString::fromUtf8(c.identifier));
        const QVariantList items = tl_school_page::shareItems(path, QStringLiteral("标题"), QStringLiteral("简介"),
                                                              QStringLiteral("http://127.0.0.1/p.jpg"));
        // Stops here on a wrong count, as the lines below index up to 4.
        ASSERT_EQ(items.size(), 5);
        EXPECT_EQ(items[0].toString().toStdString(), c.page);
        EXPECT_EQ(items[1].toString(), QStringLiteral("标题"));
        EXPECT_EQ(items[2].toString(), QStringLiteral("简介"));
        EXPECT_EQ(items[3].toString(), QStringLiteral("http://127.0.0.1/p.jpg"));
        EXPECT_EQ(items[4].toString().toStdString(), c.mobile);
    }
}

}  // namespace
