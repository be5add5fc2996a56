// The offline stores as the sqlite3 program sees them.
#include "tests/Lumbrix/lumbrix_store_test_support.h"

#include "os/foundation/KeyedArchiver.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace lumbrixstore;

// A creation statement as SQLite keeps it.
QString stored(QString sql) { return sql.replace("IF NOT EXISTS ", ""); }

// Writes through LumbrixSaveData and checks the file with the separate sqlite3 program, so a
// mistake shared by the class's own writing and reading cannot hide.
class LumbrixDBManagerTest : public StoreTest {
protected:
    // Each call gives a new object on the same key and thus the same database file. `sql` is the
    // creation statement of the table this store works on.
    std::unique_ptr<LumbrixSaveData> listStore(const QString& sql = LumbrixDBManager::kDownloadListSql) {
        auto store = std::make_unique<LumbrixSaveData>();
        store->setKey(LumbrixDBManager::kListStoreKey);
        store->setSql(sql);
        store->setModelName("LumbrixDownloadModel");
        return store;
    }
    // The row as sqlite3 prints it, columns joined by "|" in the order selected. The id is pasted
    // into the SQL text, so it must be a plain one without quotes.
    static QString row(const QString& id) {
        return sqlite3("downloadData",
                       "select title,downloadStatus,totalFile,downloadingNum,totalBytesWritten,"
                       "totalBytesExpectedToWrite,resumeBytes,version from LumbrixDownloadList where playbackID = '" +
                           id + "'");
    }
};

TEST_F(LumbrixDBManagerTest, SchemaHasTheCreationStatementsAndTheUrlIndex) {
    // The reads are made for their side effect: opening a store creates its table. The download
    // list is opened first because .schema is compared as one text, in order of creation.
    listStore()->getDownloadList();
    listStore(LumbrixDBManager::kDeficiencyListSql)->getDeficiencyDict();
    LumbrixSaveData playback;
    playback.setKey("pb1");
    playback.setDownload(true);
    // Finds nothing, yet opening the store for the lookup creates the response table and its url
    // index.
    EXPECT_FALSE(playback.getModelWithUrlString("http://h/x.js"));

    // sqlite_sequence is SQLite's own table, made along with the first AUTOINCREMENT table, which
    // is why it stands between the two lists.
    EXPECT_EQ(sqlite3("downloadData", ".schema"),
              stored(LumbrixDBManager::kDownloadListSql) + ";\nCREATE TABLE sqlite_sequence(name,seq);\n" +
                  stored(LumbrixDBManager::kDeficiencyListSql) + ";");
    EXPECT_EQ(sqlite3("pb1", ".schema"),
              stored(LumbrixDBManager::kCachedURLResponseSql) +
                  ";\nCREATE TABLE sqlite_sequence(name,seq);\n"
                  "CREATE INDEX LumbrixCachedURLResponse_url ON LumbrixCachedURLResponse (url);");
    // The spelling INTERGER is part of the stored schema. SQLite accepts any type name, and as
    // this one contains INT the column still has integer affinity.
    EXPECT_TRUE(LumbrixDBManager::kCachedURLResponseSql.contains("statusCode INTERGER,timeStamps DATE"));
}

TEST_F(LumbrixDBManagerTest, AnOldListGainsItsVersionColumnAndTheStatementStillRuns) {
    ASSERT_TRUE(QDir().mkpath(offlineFolder() + "/downloadData"));
    // Builds a list table without a version column by hand, holding one row, before any store
    // opens the file.
    sqlite3("downloadData",
            "CREATE TABLE LumbrixDownloadList (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,title TEXT,"
            "playbackID TEXT,downloadStatus INTEGER,resumeBytes float);"
            "insert into LumbrixDownloadList (title,playbackID,downloadStatus,resumeBytes) values ('old','7',4,0);");
    // The missing-file store's opening: the old list is mended, and its own table made at once.
    auto store = listStore(LumbrixDBManager::kDeficiencyListSql);
    EXPECT_TRUE(store->saveUrlString("http://h/a.js", "7"));
    const QString schema = sqlite3("downloadData", ".schema");
    // SQLite appends an added column to the text of the statement it keeps, hence version at the
    // very end, after the old last column.
    EXPECT_TRUE(schema.contains("resumeBytes float, version TEXT)")) << schema.toStdString();
    EXPECT_TRUE(schema.contains(stored(LumbrixDBManager::kDeficiencyListSql))) << schema.toStdString();
    // The old row survives, and its new column is null rather than filled with a version: "old|1".
    EXPECT_EQ(sqlite3("downloadData", "select title, version is null from LumbrixDownloadList"), "old|1");
    // A second opening changes nothing.
    listStore()->getDownloadList();
    EXPECT_EQ(sqlite3("downloadData", ".schema"), schema);
}

// Follows one row through a download. A save writes the fields that were set in the model and
// leaves the others as they are in the row, so each step passes a new model with just its changes.
TEST_F(LumbrixDBManagerTest, RowsFollowAppendStartPauseFinishAndDelete) {
    QCoreApplication::setApplicationVersion("3.1.4");
    auto store = listStore();
    LumbrixDownloadListModel listed;
    listed.title = "Class";
    listed.access_token = "tok";
    listed.downloadStatus = 0;
    ASSERT_TRUE(store->saveDownloadListModel(listed, "42"));
    // The model carried no version: the column takes the application's version. Numbers left unset
    // read as zero in a new row.
    EXPECT_EQ(row("42"), "Class|0|0|0|0.0|0.0|0.0|3.1.4");

    LumbrixDownloadListModel started;
    started.downloadStatus = 2;
    started.totalFile = 12;
    started.totalBytesExpectedToWrite = 5000000000.0;  // beyond 32 bits
    ASSERT_TRUE(store->saveDownloadListModel(started, "42"));
    LumbrixDownloadListModel progress;
    progress.downloadingNum = 3;
    progress.totalBytesWritten = 1234.0;
    progress.resumeBytes = 1000.0;
    ASSERT_TRUE(store->saveDownloadListModel(progress, "42"));
    // Title from the first save, status 2 and total 12 from the second, 3 and 1234.0 from the
    // third: no step wiped what an earlier one wrote.
    EXPECT_EQ(row("42"), "Class|2|12|3|1234.0|5000000000.0|1000.0|3.1.4");

    // Pause, then a restart from nothing: zeros are written like any value.
    LumbrixDownloadListModel paused;
    paused.downloadStatus = 3;
    ASSERT_TRUE(store->saveDownloadListModel(paused, "42"));
    LumbrixDownloadListModel reset;
    // A zero that was set must differ from a field left unset, otherwise the old 3, 1234.0 and
    // 1000.0 would stay. Status 3 and total 12 are not set here and remain.
    reset.downloadingNum = 0;
    reset.resumeBytes = 0.0;
    reset.totalBytesWritten = 0.0;
    ASSERT_TRUE(store->saveDownloadListModel(reset, "42"));
    EXPECT_EQ(row("42"), "Class|3|12|0|0.0|5000000000.0|0.0|3.1.4");

    LumbrixDownloadListModel finished;
    finished.downloadStatus = 4;
    finished.endDownloadTime = "1700000000";
    ASSERT_TRUE(store->saveDownloadListModel(finished, "42"));
    // A count of 1 shows that the six saves went to the same row.
    EXPECT_EQ(sqlite3("downloadData", "select count(*), endDownloadTime from LumbrixDownloadList"), "1|1700000000");
    const auto read = store->getDownloadListModelWithPlaybackID("42");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->downloadStatus, 4);
    EXPECT_EQ(read->totalBytesExpectedToWrite, 5000000000.0);
    EXPECT_EQ(read->playbackID, "42");

    // An empty id is refused, even with a filled model.
    EXPECT_FALSE(store->saveDownloadListModel(finished, ""));
    EXPECT_TRUE(store->deleteDownloadListModelWithPlaybackID("42"));
    EXPECT_EQ(sqlite3("downloadData", "select count(*) from LumbrixDownloadList"), "0");
    EXPECT_FALSE(store->getDownloadListModelWithPlaybackID("42"));
}

TEST_F(LumbrixDBManagerTest, QuotesAndOddIdsAreStoredAsTheyAre) {
    auto store = listStore();
    // Each id would break or change a statement it was pasted into, or be altered by trimming or a
    // wrong encoding.
    const QStringList ids{"it's", "1 or 1=1", "x'); drop table LumbrixDownloadList; --", "  7  ", "名"};
    for (const QString& id : ids) {
        LumbrixDownloadListModel model;
        model.title = "O'Brien's \"class\"; --";
        model.thumb = "http://h/t.jpg?a='b'";
        ASSERT_TRUE(store->saveDownloadListModel(model, id)) << id.toStdString();
    }
    const QList<LumbrixDownloadListModel> all = store->getDownloadList();
    ASSERT_EQ(all.size(), ids.size());
    for (int i = 0; i < ids.size(); ++i) {
        // Relies on the list coming back in the order of insertion.
        EXPECT_EQ(all[i].playbackID, ids[i]);
        EXPECT_EQ(all[i].title, "O'Brien's \"class\"; --");
        EXPECT_EQ(all[i].thumb, "http://h/t.jpg?a='b'");
    }
    // Taken as SQL, this id would match every row and empty the table; as text it removes one of
    // five.
    EXPECT_TRUE(store->deleteDownloadListModelWithPlaybackID("1 or 1=1"));
    EXPECT_EQ(sqlite3("downloadData", "select count(*) from LumbrixDownloadList"), "4");
    // A numeric id matches its text only.
    LumbrixDownloadListModel seven;
    seven.downloadStatus = 5;
    ASSERT_TRUE(store->saveDownloadListModel(seven, "7"));
    EXPECT_EQ(sqlite3("downloadData", "select count(*) from LumbrixDownloadList where downloadStatus = 5"), "1");
}

TEST_F(LumbrixDBManagerTest, MissingFileListsKeepEachAddressOnce) {
    auto store = listStore(LumbrixDBManager::kDeficiencyListSql);
    EXPECT_TRUE(store->getDeficiencyDict().isEmpty());
    EXPECT_FALSE(store->getDeficiencyListWithPlaybackID("p1"));
    EXPECT_TRUE(store->saveUrlString("http://h/a.js", "p1"));
    EXPECT_TRUE(store->saveUrlString("http://h/b.js?x='1'", "p1"));
    // The duplicate is refused within p1, while the same address is accepted for another class on
    // the next line. An empty address or id is refused as well.
    EXPECT_FALSE(store->saveUrlString("http://h/a.js", "p1"));
    EXPECT_TRUE(store->saveUrlString("http://h/a.js", "p'2"));
    EXPECT_FALSE(store->saveUrlString("", "p1"));
    EXPECT_FALSE(store->saveUrlString("http://h/c.js", ""));
    EXPECT_EQ(store->getDeficiencyListWithPlaybackID("p1"), (QStringList{"http://h/a.js", "http://h/b.js?x='1'"}));
    // Three accepted addresses make two rows, one per class with its list as a blob. p'2 sorts
    // first because the apostrophe comes before the digit 1.
    EXPECT_EQ(sqlite3("downloadData", "select playbackID, typeof(urlList) from LumbrixDeficiencyList order by playbackID"),
              "p'2|blob\np1|blob");
    // A row that does not decode is left out of the map.
    sqlite3("downloadData", "insert into LumbrixDeficiencyList (playbackID,urlList) values ('bad', x'00ff')");
    const QMap<QString, QStringList> lists = store->getDeficiencyDict();
    EXPECT_EQ(lists.keys(), (QStringList{"p'2", "p1"}));
    EXPECT_TRUE(store->deleteDeficiencyFile("p1"));
    // The undecodable row is skipped on reading but not deleted: it and p'2 are the two left.
    EXPECT_EQ(sqlite3("downloadData", "select count(*) from LumbrixDeficiencyList"), "2");
}

TEST_F(LumbrixDBManagerTest, TheSqliteProgramReadsWhileAWriteIsUnderWay) {
    auto store = listStore();
    LumbrixDownloadListModel model;
    model.totalBytesWritten = 10.0;
    ASSERT_TRUE(store->saveDownloadListModel(model, "9"));
    auto db = store->dbManager().db();
    ASSERT_TRUE(db);
    QString seen;
    // The callback runs inside the open transaction, and returning no error lets it commit.
    db->transaction([&](os::store::Database& d) -> std::optional<os::Error> {
        d.execute("UPDATE LumbrixDownloadList SET totalBytesWritten = ? where playbackID = ?",
                  {os::store::Database::real(20.0), os::store::Database::text("9")});
        // Another process reads here before the commit. It must neither be locked out nor see the
        // new value, so it gets 10.0; after the commit it reads 20.0.
        seen = sqlite3("downloadData", "select totalBytesWritten from LumbrixDownloadList");
        return std::nullopt;
    });
    EXPECT_EQ(seen, "10.0");
    EXPECT_EQ(sqlite3("downloadData", "select totalBytesWritten from LumbrixDownloadList"), "20.0");
}

TEST_F(LumbrixDBManagerTest, KeysOfMoreThanOneComponentOpenNothing) {
    // The key becomes one folder name below the offline folder, so "../x" would lead out of it and
    // an empty key would name the folder itself.
    for (const QString& key : {QString("../x"), QString(".."), QString("a/b"), QString()}) {
        LumbrixSaveData store;
        store.setKey(key);
        store.setDownload(true);
        LumbrixDBManager& manager = store.dbManager();
        // Setting such a key raises no error. The refusal shows when the store is opened, and
        // later saves return false.
        EXPECT_FALSE(manager.isOpen()) << key.toStdString();
        EXPECT_FALSE(store.saveUrlString("http://h/a", "1"));
    }
    EXPECT_FALSE(QFile::exists(offlineFolder() + "/../x"));
}

}  // namespace
