/*
 * Lectures written through VodDataBase and VodManage are read back with the separate sqlite3
 * program, and tables prepared with that program are read through the store. Each test has a
 * temporary data root of its own and drops the shared store before and after, so the first store()
 * call of a test opens the database there. Opening is also when an older table gains columns and a
 * file in the caches folder moves, so such files have to be laid out before store() is called. The
 * later tests cover queries by state and flag, the folders a deletion may touch, and failing
 * statements.
 */
#include "halvic/sdk/vod/VodDataBase.h"
#include "halvic/sdk/vod/VodManage.h"

#include "os/foundation/Paths.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Goes through the database file in another process, so it sees what the store really wrote and
// not what it holds in memory. Columns come back joined with "|" and rows with a line break. A
// failing program marks the test failed, but the output is still returned.
QString vodSql(const QString& file, const QString& sql)
{
    const tltest::ProgramOutput out = tltest::runProgram("sqlite3", {file, sql});
    EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
    return QString::fromUtf8(out.out).trimmed();
}

QString vodSql(const QString& sql) { return vodSql(VodDataBase::filePath(), sql); }

// Gives nearly every field a non-empty value, so a column that is lost on the way shows when two
// items are compared with ==. Name, tid and address are built from the id: "lec-1" gives "lecture
// lec-1" and "tid-lec-1".
downItem item(const QString& id, int state = 0, int downFlag = 1)
{
    downItem i;
    i.strDownloadID = id;
    i.strURL = "http://127.0.0.1:9/cdn/" + id + "/record.xml";
    i.state = state;
    i.name = "lecture " + id;
    i.tid = "tid-" + id;
    i.fileSize = "1024";
    i.downLoadedSize = "0";
    i.llSiteID = 9001;
    i.llUserID = 100000001;
    i.strUserName = "ming";
    i.strAlbAddress = "http://127.0.0.1:9/";
    i.nServiceType = 1;
    i.mDomain = "127.0.0.1:9";
    i.downFlag = downFlag;
    i.starttime = "2026-12-19 10:00:00";
    i.endtime = "2026-12-19 11:00:00";
    i.sc = 1;
    i.hostID = 7;
    i.cdnList = "[{\"ip\":\"127.0.0.1\"}]";
    return i;
}

QStringList idsOf(const QList<downItem>& items)
{
    QStringList ids;
    for (const downItem& i : items)
        ids.append(i.strDownloadID);
    // Sorting frees the expectations from the order of the query, but the expected lists must then
    // be written in alphabetical order.
    ids.sort();
    return ids;
}

// The table of the earlier layout, without sc, hostid and cdnlist.
const char* const kOldLayout =
    "CREATE TABLE VODTABLE (ID INTEGER PRIMARY KEY AUTOINCREMENT,downloadid TEXT,donwloadurl TEXT, state INTEGER "
    ",vodname TEXT,downloadpath TEXT, filesize TEXT,downsize TEXT,llSiteID TEXT , llUserID TEXT,strUserName "
    "TEXT,strAlbAddress TEXT,sertype INTEGER,domain TEXT,downFlag INTEGER,starttime TEXT,endtime TEXT);"
    "INSERT INTO VODTABLE (downloadid, state, downFlag) VALUES ('old-1', 3, 1);";

class VodStoreTest : public ::testing::Test {
protected:
    // root_ is built before SetUp and destroyed after TearDown, so both resets run while the
    // temporary root is in place.
    void SetUp() override { VodDataBase::resetShared(); }
    void TearDown() override { VodDataBase::resetShared(); }
    static VodDataBase& store() { return VodDataBase::shareMyDdataBase(); }

    tltest::TempDataRoot root_;
};

}  // namespace

TEST_F(VodStoreTest, NewStoreHasTheCreateStatementAndOnlyNotesItsColumns)
{
    // The capture must exist before store(), because the column notes are logged while the
    // database is opened.
    tltest::LogCapture logs;
    store();
    // SQLite keeps a table's CREATE text without IF NOT EXISTS, and the shell ends it with a
    // semicolon, so both are adjusted before comparing.
    QString create = VodDataBase::kCreateTable;
    create.replace(" IF NOT EXISTS", "");
    EXPECT_EQ(vodSql(".schema VODTABLE"), create + ";");
    const QString all = logs.captured().join('\n');
    EXPECT_TRUE(all.contains("已存在sc字段"));
    EXPECT_TRUE(all.contains("已存在hostid字段"));
    EXPECT_TRUE(all.contains("已存在cdnlist字段"));
    EXPECT_FALSE(all.contains("失败")) << all.toStdString();
}

TEST_F(VodStoreTest, OldLayoutGainsItsThreeColumns)
{
    // sqlite3 creates a missing file but not a missing folder.
    QDir().mkpath(os::paths::documentsDir());
    vodSql(kOldLayout);
    store();
    // The old row reads 0 for sc and hostid. The comparison prints 1 only if cdnlist is an empty
    // text; for NULL it would print nothing.
    EXPECT_EQ(vodSql("SELECT downloadid, sc, hostid, cdnlist = '' FROM VODTABLE"), "old-1|0|0|1");
    const auto old = VodManage::shareManage().findDownItem(QString("old-1"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->state, 3);
    EXPECT_EQ(old->cdnList, "");
    EXPECT_TRUE(store().insertVodItem(item("new-1")));
    EXPECT_EQ(*store().searchVodItem("new-1"), item("new-1"));
}

TEST_F(VodStoreTest, DatabaseInCachesMovesToDocumentsOnce)
{
    const QString cached = QDir(os::paths::cachesDir()).filePath("vod.sqlite");
    QDir().mkpath(os::paths::cachesDir());
    vodSql(cached, kOldLayout);
    store();
    // The file is moved, not duplicated: it is gone from the caches folder and its row is found in
    // the documents folder.
    EXPECT_FALSE(QFile::exists(cached));
    EXPECT_EQ(vodSql("SELECT downloadid FROM VODTABLE"), "old-1");

    VodDataBase::resetShared();
    tltest::LogCapture logs;
    store();
    // The text searched for means "copy". A second opening finds the database already in place, so
    // no copy may be logged and the single row stays.
    EXPECT_FALSE(logs.captured().join('\n').contains("拷贝"));
    EXPECT_EQ(vodSql("SELECT count(*) FROM VODTABLE"), "1");
}

TEST_F(VodStoreTest, ItemsRoundTripWithBoundValues)
{
    // Quotes, semicolons and comment marks would end or change a statement pasted together from
    // text. Bound values bring them back unchanged.
    downItem tricky = item("it's; -- \"x\"");
    tricky.name = "Robert'); DROP TABLE VODTABLE; --";
    // 2^32 + 5 is 4294967301; cut to 32 bits it would come back as 5.
    tricky.hostID = 4294967296LL + 5;  // above 2^31
    tricky.llUserID = 3000000001LL;
    ASSERT_TRUE(store().insertVodItem(tricky));
    EXPECT_EQ(*store().searchVodItem(tricky.strDownloadID), tricky);
    // The tid is stored in the column downloadpath, hence "tid-" and the id in the last place.
    EXPECT_EQ(vodSql("SELECT vodname, hostid, llUserID, downloadpath FROM VODTABLE"),
              "Robert'); DROP TABLE VODTABLE; --|4294967301|3000000001|tid-it's; -- \"x\"");

    tricky.state = 3;
    tricky.downLoadedSize = "100";
    ASSERT_TRUE(store().insertVodItem(tricky));  // the same id: updated, still one row
    EXPECT_EQ(vodSql("SELECT count(*), state, downsize FROM VODTABLE"), "1|3|100");
    // Each of these updates changes one column. The size goes from 100 down to 55, so a smaller
    // value is taken as well.
    ASSERT_TRUE(store().updataVodDownLoadSize(tricky.strDownloadID, "55"));
    ASSERT_TRUE(store().updataVodState(tricky.strDownloadID, 2));
    EXPECT_EQ(vodSql("SELECT state, downsize FROM VODTABLE"), "2|55");
    EXPECT_FALSE(VodManage::shareManage().findDownItem(std::nullopt));
    EXPECT_FALSE(VodManage::shareManage().updateItem(std::nullopt));
}

TEST_F(VodStoreTest, SearchesSelectByStateAndFlag)
{
    // States 0 to 4 appear with flag 1, and states 4 and 0 once more with flag 0, so each search
    // below must leave something out.
    for (const downItem& i : {item("added", 0), item("loading", 1), item("loading2", 1), item("stopped", 2),
                              item("done", 3), item("failed", 4), item("failed-off", 4, 0), item("off", 0, 0)})
        ASSERT_TRUE(store().insertVodItem(i));
    VodManage& manage = VodManage::shareManage();
    // Flag 1 and any state but 3: "done" drops out, and so do the two items with flag 0.
    EXPECT_EQ(idsOf(manage.searchNeedDownloadAndUnFinishedItems()),
              (QStringList{"added", "failed", "loading", "loading2", "stopped"}));
    // Here the flag does not count, only a state other than 3, so "failed-off" and "off" are
    // included.
    EXPECT_EQ(idsOf(manage.getListOfUnDownloadedItem()),
              (QStringList{"added", "failed", "failed-off", "loading", "loading2", "off", "stopped"}));
    EXPECT_EQ(idsOf(manage.searchAllNeedDownloadItems()),
              (QStringList{"added", "done", "failed", "loading", "loading2", "stopped"}));
    EXPECT_EQ(idsOf(manage.searchUnNeedDownloadItems()), (QStringList{"failed-off", "off"}));
    EXPECT_EQ(idsOf(manage.searchFinishedItems()), QStringList{"done"});
    EXPECT_EQ(manage.getListDownItem().size(), 8);

    // Moves state 1 to state 2: the two loading items join "stopped", which was there already.
    ASSERT_TRUE(manage.updateAllItemState(1, 2));
    EXPECT_EQ(vodSql("SELECT downloadid FROM VODTABLE WHERE state = 2 ORDER BY downloadid"), "loading\nloading2\nstopped");
}

TEST_F(VodStoreTest, DeletingRemovesOnlyTheLecturesOwnFolders)
{
    const QDir documents(os::paths::documentsDir());
    for (const char* folder : {"HalvicVodDownloads/lec-1", "lec-1", "HalvicVodDownloads/lec-2", "keep", "Diagnosis"})
        ASSERT_TRUE(documents.mkpath(folder));
    // The folder directly in the documents folder needs its record.xml to be taken for a
    // lecture's; "Diagnosis" has none and stays.
    for (const char* record : {"HalvicVodDownloads/lec-1/record.xml", "lec-1/record.xml"}) {
        QFile file(documents.filePath(record));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(store().insertVodItem(item("lec-1")));
    ASSERT_TRUE(store().insertVodItem(item("..")));

    VodManage& manage = VodManage::shareManage();
    EXPECT_TRUE(manage.deleteItem("lec-1"));
    EXPECT_FALSE(documents.exists("HalvicVodDownloads/lec-1"));
    EXPECT_FALSE(documents.exists("lec-1"));
    EXPECT_TRUE(documents.exists("HalvicVodDownloads/lec-2"));
    // A folder of the documents folder that holds no lecture record is not a lecture's.
    ASSERT_TRUE(store().insertVodItem(item("Diagnosis")));
    EXPECT_TRUE(manage.deleteItem("Diagnosis"));
    EXPECT_TRUE(documents.exists("Diagnosis"));

    // Ids that are not one plain name remove their row and no folder.
    for (const char* id : {"..", ".", "", "../keep", "HalvicVodDownloads/lec-2", "/"})
        EXPECT_TRUE(manage.deleteItem(id)) << id;
    EXPECT_TRUE(documents.exists("keep"));
    EXPECT_TRUE(documents.exists("HalvicVodDownloads/lec-2"));
    EXPECT_TRUE(QDir(os::paths::dataRoot()).exists());
    // The rows of "lec-1", ".." and "Diagnosis" are gone. The other ids had no row, and deleting
    // them still returned true.
    EXPECT_EQ(vodSql("SELECT count(*) FROM VODTABLE"), "0");

    ASSERT_TRUE(store().insertVodItem(item("lec-2")));
    EXPECT_TRUE(manage.deleteAllItem());
    // Deleting everything removes the whole downloads folder with "lec-2" in it, but not the
    // folder "keep" beside it.
    EXPECT_FALSE(documents.exists("HalvicVodDownloads"));
    EXPECT_TRUE(documents.exists("keep"));
    EXPECT_EQ(vodSql("SELECT count(*) FROM VODTABLE"), "0");
}

TEST_F(VodStoreTest, AFailedStatementFailsCleanly)
{
    tltest::LogCapture logs;
    EXPECT_FALSE(store().execSql("INSERT INTO NO_SUCH_TABLE VALUES (1)"));
    EXPECT_TRUE(logs.captured().join('\n').contains("数据库操作数据失败!"));
    // A failed query gives an empty list, the same as a query that finds no rows; the log tells
    // them apart.
    EXPECT_TRUE(store().duceWithSql("SELECT * FROM NO_SUCH_TABLE").isEmpty());
    EXPECT_TRUE(store().insertVodItem(item("after")));  // the store still serves
    EXPECT_EQ(vodSql("SELECT downloadid FROM VODTABLE"), "after");
}
