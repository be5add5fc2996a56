// The recorded class's album tab: which class it lights, picks, the next
// class at the end of one, and its rows.
#include "LumbrixClassroom/AlbumCellTableViewCell.h"
#include "LumbrixClassroom/AlbumViewController.h"
#include "list_support.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/Color.h"
#include "os/ui/Label.h"
#include "tests/support/TempDataRoot.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace lumbrixlists;

namespace {

// The token is derived from the id, so the tests can tell from "token-3" that class 3 was opened.
// The default length of 3725 seconds reads 01:02:05.
QJsonObject entry(int id, int duration = 3725) {
    return QJsonObject{{"id", QString::number(id)},
                       {"access_token", QStringLiteral("token-%1").arg(id)},
                       {"title", QStringLiteral("class %1").arg(id)},
                       {"duration", duration},
                       {"img_small", ""}};
}

// The album keeps the order of the ids, so an id's place in the list is its table row. The outer
// duration of 100 differs from the entries' 3725, so a row that showed the wrong one would be
// noticed.
QJsonObject information(const QString& liveid, const QList<int>& ids) {
    QJsonArray album;
    for (int id : ids)
        album.append(entry(id));
    return QJsonObject{{"liveid", liveid}, {"album", album}, {"duration", 100}};
}

void postAlbum(const QJsonObject& info) {
    os::NotificationCenter::defaultCenter().post("GetPlayAlbum", {}, {{"mess", info.toVariantMap()}});
}

// The tab is loaded in SetUp, before any test posts, so that it is already listening. The tokens
// it asks to open are collected in order, which lets a test check both which class was opened and
// that nothing more was.
class AlbumTab : public tltest::DataRootTest {
protected:
    void SetUp() override {
        tab_.loadViewIfNeeded();
        tab_.setAlbumBlock = [this](const QString& token) { opened_.append(token); };
    }
    // Unlike the other tabs' lists, this one has no spacer row, so flag i belongs to table row i
    // and to the i-th class of the album.
    QList<int> flags() { return tab_.selectedArray(); }

    os::AnimationsEnabledScope noAnimations_{false};
    AlbumViewController tab_;
    QStringList opened_;
};

TEST_F(AlbumTab, TheFirstArrivalLightsTheClassThatPlays) {
    struct Case {
        QString liveid;
        QList<int> flags;
    };
    // The playing class's entry; the first one when the album does not list it.
    for (const Case& c : {Case{"3", {0, 0, 1, 0}}, Case{"1", {1, 0, 0, 0}}, Case{"77", {1, 0, 0, 0}}}) {
        // Each case needs a new tab: one that already holds this album would keep its list and its
        // first playing id when the next information arrives.
        AlbumViewController tab;
        tab.loadViewIfNeeded();
        os::NotificationCenter::defaultCenter().post("GetPlayAlbum", {},
                                                     {{"mess", information(c.liveid, {1, 2, 3, 4}).toVariantMap()}});
        EXPECT_EQ(tab.selectedArray(), c.flags) << c.liveid.toStdString();
        EXPECT_EQ(tab.playbackID, c.liveid);
        EXPECT_EQ(tab.tableView()->numberOfRowsInSection(0), 4);
    }
}

// Picking row 2 lights it at once and opens class 3. When that class's own information arrives
// with the same album, the list and the flag stay as the pick left them.
TEST_F(AlbumTab, APickOpensItsClassAndTheFollowingInformationKeepsTheList) {
    postAlbum(information("1", {1, 2, 3, 4}));
    tab_.didSelectRowAtIndexPath(tab_.tableView(), os::IndexPath::forRow(2, 0));
    EXPECT_EQ(flags(), (QList<int>{0, 0, 1, 0}));
    EXPECT_EQ(opened_, QStringList{"token-3"});
    postAlbum(information("3", {1, 2, 3, 4}));
    EXPECT_EQ(flags(), (QList<int>{0, 0, 1, 0}));
    // The id stays that of the arrival that built the list, not that of the class now playing.
    EXPECT_EQ(tab_.playbackID, "1");
    // The screen's "deleteData" leaves the album alone.
    os::NotificationCenter::defaultCenter().post("deleteData");
    EXPECT_EQ(tab_.albums().size(), 4);
    EXPECT_EQ(tab_.tableView()->numberOfRowsInSection(0), 4);

    // A class of another album builds the list anew.
    postAlbum(information("9", {8, 9}));
    EXPECT_EQ(tab_.albums().size(), 2);
    EXPECT_EQ(flags(), (QList<int>{0, 1}));
    EXPECT_EQ(tab_.playbackID, "9");
}

// The tab finds the class that ended from its own flags, as no new information arrives between the
// stops. Class 2 is on row 1, so the first stop moves the flag to row 2 and opens class 3.
TEST_F(AlbumTab, TheEndOfAClassOpensTheNext) {
    // Before any album nothing happens.
    os::NotificationCenter::defaultCenter().post("VodStop");
    EXPECT_TRUE(opened_.isEmpty());

    postAlbum(information("2", {1, 2, 3}));
    os::NotificationCenter::defaultCenter().post("VodStop");
    EXPECT_EQ(flags(), (QList<int>{0, 0, 1}));
    EXPECT_EQ(opened_, QStringList{"token-3"});
    // The last class: the flag goes, nothing opens.
    os::NotificationCenter::defaultCenter().post("VodStop");
    EXPECT_EQ(flags(), (QList<int>{0, 0, 0}));
    // Still the single token from the stop before, so reaching the end of the album asks for
    // nothing.
    EXPECT_EQ(opened_, QStringList{"token-3"});
    // No flag: row 0 counts as the one that ended, row 1 opens.
    os::NotificationCenter::defaultCenter().post("VodStop");
    EXPECT_EQ(flags(), (QList<int>{0, 1, 0}));
    EXPECT_EQ(opened_, (QStringList{"token-3", "token-2"}));
}

// Class 2 is the playing one and stands on row 1, so that row is grey and row 0 has a clear
// background.
TEST_F(AlbumTab, RowsAreAlbumCellsWithTheLengthAndTheLitRowGrey) {
    postAlbum(information("2", {1, 2}));
    EXPECT_EQ(tab_.heightForRowAtIndexPath(tab_.tableView(), os::IndexPath::forRow(0, 0)), 70.0);
    auto* lit = qobject_cast<AlbumCellTableViewCell*>(shownCell(tab_.tableView(), 1));
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->reuseIdentifier(), "album");
    EXPECT_EQ(lit->name->text(), "class 2");
    // The length comes from the album entry's 3725 seconds, not from the 100 in the surrounding
    // information.
    EXPECT_EQ(lit->time->text(), "01:02:05");
    EXPECT_EQ(lit->backgroundColor(), os::rgb(200, 200, 200));
    auto* other = qobject_cast<AlbumCellTableViewCell*>(shownCell(tab_.tableView(), 0));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->backgroundColor(), os::clearColor());
}

// The hours are taken modulo 24: 25 hours is 90000 seconds and reads 01:00:00, so a length of a
// day or more loses its whole days. Every field is padded to two digits, as 59 seconds shows with
// 00:00:59.
TEST(AlbumCell, TheLengthWrapsItsHoursWithinADay) {
    struct Case {
        qint64 seconds;
        const char* text;
    };
    for (const Case& c : {Case{3725, "01:02:05"}, Case{25 * 3600, "01:00:00"}, Case{59, "00:00:59"},
                          Case{36000 + 600 + 10, "10:10:10"}, Case{0, "00:00:00"}})
        EXPECT_EQ(AlbumCellTableViewCell::durationText(c.seconds), c.text) << c.seconds;
}

TEST(AlbumCell, LandscapeHidesTheLengthAndGivesTheTitleTheHeight) {
    struct Case {
        bool rotated;
        bool timeHidden;
        double nameHeight;
        double with;
    };
    // Upright, the title is 18 high and "with" follows the frame's width, 375 - 90 = 285. Rotated,
    // the length is hidden, the title grows to 56 and "with" is 50.
    for (const Case& c : {Case{false, false, 18, 375 - 90}, Case{true, true, 56, 50}}) {
        AlbumCellTableViewCell cell;
        cell.setFrame(os::Rect(0, 0, 375, 70));
        // The row number, the flags and the rotation are all set before setModel, because the
        // results are read straight after that call. Flag 0 for row 0 means not lit, hence the
        // clear background.
        cell.number = 0;
        cell.selectedArray = {0};
        cell.rotated = c.rotated;
        // 90000 seconds is 25 hours, which leaves hour 1 and minute 0 after the wrap. Both are
        // expected in landscape too, although the length is hidden there.
        cell.setModel(AlbumModel::modelWithDictionary(entry(5, 90000)));
        EXPECT_EQ(cell.hour, 1);
        EXPECT_EQ(cell.minute, 0);
        EXPECT_EQ(cell.time->isHidden(), c.timeHidden);
        EXPECT_EQ(cell.name->frame().height(), c.nameHeight);
        EXPECT_EQ(cell.with, c.with);
        EXPECT_EQ(cell.backgroundColor(), os::clearColor());
    }
}

}  // namespace
