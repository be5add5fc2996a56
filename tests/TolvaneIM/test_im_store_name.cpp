// The IM store's file name from the school's host and the user's id: the
// names of ordinary ids stay as stored files know them, and ids crafted as
// paths stay one file in Documents.
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLIMStoreName.h"
#include "tests/TolvaneIM/im_test_support.h"

#include "os/foundation/Paths.h"

#include <QDir>
#include <QFile>

namespace imtest {
namespace {

TEST_F(MessageManagerTest, StoreNameIsOneFileInDocumentsWhateverTheIds) {
    const struct {
        const char* school;
        const char* user;
        const char* name;
    } cases[] = {
        // Ordinary ids: the names stored files have.
        {"http://127.0.0.1:18080/mapi_v2", "3", "127.0.0.1_3.sqlite"},
        {"https://school.example.com/mapi_v2", "1024", "school.example.com_1024.sqlite"},
        {"http://127.0.0.1:18080/mapi_v2", "", "127.0.0.1_.sqlite"},
        {"http://127.0.0.1:18080/mapi_v2", "u-7_a.b~c", "127.0.0.1_u-7_a.b~c.sqlite"},
        // Crafted ids.
        {"http://127.0.0.1:18080/mapi_v2", "../x", "127.0.0.1_..%2Fx.sqlite"},
        {"http://127.0.0.1:18080/mapi_v2", "../../../../tmp/escaped", "127.0.0.1_..%2F..%2F..%2F..%2Ftmp%2Fescaped.sqlite"},
        {"http://127.0.0.1:18080/mapi_v2", "..", "127.0.0.1_%2E%2E.sqlite"},
        {"http://127.0.0.1:18080/mapi_v2", "/etc/passwd", "127.0.0.1_%2Fetc%2Fpasswd.sqlite"},
        {"http://127.0.0.1:18080/mapi_v2", "a\\b%c", "127.0.0.1_a%5Cb%25c.sqlite"},
        {"http://127.0.0.1:18080/mapi_v2", "用户", "127.0.0.1_%E7%94%A8%E6%88%B7.sqlite"},
    };
    const QDir documents(os::paths::documentsDir());
    ASSERT_TRUE(documents.mkpath(QStringLiteral(".")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        TLConfig::sharedConfig()->setApiBaseURLString(QString::fromUtf8(c.school));
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = QString::fromUtf8(c.user);
        TLConfig::sharedConfig()->setUserData(user);
        const QString name = TLIMStoreFileName();
        EXPECT_EQ(str(name), c.name);
        // Both IM managers take that name; the first use opens the store:
        // one new file right in Documents.
        const QStringList before = documents.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        TLMessageManager::resetManager();
        TLIMDBManager::resetManager();
        EXPECT_EQ(TLMessageManager::sharedManager()->storeFileName(), name);
        EXPECT_EQ(TLIMDBManager::sharedManager()->databaseFileName(), name);
        QStringList added = documents.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString& entry : before)
            added.removeOne(entry);
        // (The school's data cache folder may come beside it.)
        EXPECT_EQ(added.filter(QStringLiteral(".sqlite")), QStringList{name});
        TLMessageManager::resetManager();
        TLIMDBManager::resetManager();
        ASSERT_TRUE(QFile::remove(documents.filePath(name)));
    }
    TLIMDBManager::resetManager();
}

}  // namespace
}  // namespace imtest
