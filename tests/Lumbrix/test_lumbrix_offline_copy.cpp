/*
 * Pins down how the offline copy of a class is described and named: which descriptions are
 * accepted, which addresses are listed and in what order, and which path belongs to each. The
 * steps build on one another, since fileKey cuts an address down to a stable key and the MD5 of
 * that key names both the media file and its resume record. Paths inside a class also need a
 * playback id, and an unusable id gives an empty path. The tests only compare values, with a
 * made-up domain and root.
 */
#include "Lumbrix/LumbrixOfflineCopy.h"
#include "Lumbrix/LumbrixTools.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

namespace copy = LumbrixOfflineCopy;
const QString kDomain = "provider.test";
// There is no slash at the end, so each expected path below shows whether the function adds one.
const QString kR = "/root/Documents/LumbrixOffline";

// Broken text turns into an empty object, which counts as an accepted description, so a malformed
// row could pass for a good one.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

// The code may be a number or a string. Only a missing code passes without being zero: null and
// the unreadable "x" are present and are therefore refused.
TEST(LumbrixOfflineCopy, DescriptionCodeZeroOrAbsentIsAccepted) {
    struct Row {
        const char* reply;
        bool accepted;
    };
    for (const Row& row : {Row{"{}", true}, Row{R"({"code":0})", true}, Row{R"({"code":"0"})", true},
                           Row{R"({"code":1})", false}, Row{R"({"code":"12"})", false}, Row{R"({"code":"x"})", false},
                           Row{R"({"code":null})", false}})
        EXPECT_EQ(copy::acceptsDescription(json(row.reply)), row.accepted) << row.reply;
}

// The order is the thumbnail, the page of the class's own token, the pages of the playList tokens,
// then data, ppt, static and video. Entries that are not text, such as the 7, are skipped, and the
// repeated s.js stays twice. Where a video entry is itself a list only its first address counts,
// so 2.mp4 is taken and 3.mp4 is not; an empty list adds nothing.
TEST(LumbrixOfflineCopy, FileListFollowsTheDescriptionsOrder) {
    const QJsonObject description = json(R"({
        "thumb": "https://img.provider.test/c/thumb.jpg",
        "playList": [{"access_token": "t2"}, {"access_token": "t3"}],
        "data": ["https://d.provider.test/a.json"], "ppt": ["https://d.provider.test/p1.png", 7],
        "static": ["https://d.provider.test/s.js", "https://d.provider.test/s.js"],
        "video": ["https://v.provider.test/1.mp4?x=1", [], ["https://v.provider.test/2.mp4", "https://v.provider.test/3.mp4"]]
    })");
    const copy::FileList list = copy::fileList(description, "t1", "open.test:443");
    const QString page = "https://open.test:443/playback.php?access_token=%1&encode=true&sdkmode=2&sdkVersion=2.5";
    EXPECT_EQ(list.files, (QStringList{"https://img.provider.test/c/thumb.jpg", page.arg("t1"), page.arg("t2"),
                                       page.arg("t3"), "https://d.provider.test/a.json", "https://d.provider.test/p1.png",
                                       "https://d.provider.test/s.js", "https://d.provider.test/s.js",
                                       "https://v.provider.test/1.mp4?x=1", "https://v.provider.test/2.mp4"}));
    EXPECT_EQ(list.media, (QStringList{"https://v.provider.test/1.mp4?x=1", "https://v.provider.test/2.mp4"}));
    // The first address is media because the list holds it. The two images are not in the list and
    // are told by their own names, the page by its address.
    EXPECT_EQ(copy::kindOf("https://v.provider.test/2.mp4", list.media), copy::FileKind::Media);
    EXPECT_EQ(copy::kindOf("https://img.provider.test/c/thumb.jpg", list.media), copy::FileKind::Thumbnail);
    EXPECT_EQ(copy::kindOf("https://img.provider.test/c/p_s.jpg", list.media), copy::FileKind::Thumbnail);
    EXPECT_EQ(copy::kindOf(page.arg("t1"), list.media), copy::FileKind::Page);
}

// The query goes first, then the scheme. If the provider's domain occurs, everything up to and
// including its first occurrence and the slash goes too, so x.provider.test/y keeps the second
// occurrence. A foreign host stays part of the key, which keeps equal paths on different hosts
// apart.
TEST(LumbrixOfflineCopy, FileKeysTable) {
    struct Row {
        const char* url;
        const char* key;
    };
    for (const Row& row : {
             Row{"no-scheme/path?q=1", "no-scheme/path"},
             Row{"plain", "plain"},
             Row{"https://v.provider.test/live/1.mp4?sign=a", "live/1.mp4"},
             Row{"http://w.provider.test/live/1.mp4", "live/1.mp4"},
             Row{"https://other.example/live/1.mp4?x", "other.example/live/1.mp4"},
             Row{"https://a.provider.test/x.provider.test/y?z", "x.provider.test/y"},
             Row{"https://proxy//v.provider.test/m.mp4", "m.mp4"},
         })
        EXPECT_EQ(copy::fileKey(row.url, kDomain), row.key) << row.url;
}

TEST(LumbrixOfflineCopy, PathsOfAClass) {
    const QString url = "https://v.provider.test/live/1.mp4?sign=a";
    // Hashed here from the key written out by hand, so the paths below also prove which key was
    // used.
    const QString media = LumbrixTools::MD5Hash("live/1.mp4");
    EXPECT_EQ(copy::classFolder(kR, "P1"), kR + "/P1");
    // No slash stands between root and name: the file lies beside the root folder as
    // LumbrixOfflineresourceP1, not inside it.
    EXPECT_EQ(copy::descriptionCacheFile(kR, "P1"), kR + "resourceP1");
    EXPECT_EQ(copy::mediaFilePath(kR, "P1", url, kDomain), kR + "/P1/" + media + ".mp4");
    // Another host of the provider and another query: the same media file.
    EXPECT_EQ(copy::mediaFilePath(kR, "P1", "http://w.provider.test/live/1.mp4?sign=b", kDomain),
              copy::mediaFilePath(kR, "P1", url, kDomain));
    EXPECT_EQ(copy::resumeRecordPath(kR, "P1", url, kDomain), kR + "/P1/videoTmp/" + media);
    // The key is hashed just as it is given, without the shortening that media addresses go
    // through.
    EXPECT_EQ(copy::responseBodyPath(kR, "P1", "key"), kR + "/P1/" + LumbrixTools::MD5Hash("key"));
    EXPECT_EQ(copy::classDatabasePath(kR, "P1"), kR + "/P1/offline.sqlite");
    EXPECT_EQ(copy::listDatabasePath(kR), kR + "/downloadData/offline.sqlite");
    // The whole address is hashed here, host included, so the same picture on two hosts has two
    // copies.
    EXPECT_EQ(copy::thumbnailCopyPath("/root/Library/Caches", "https://img/t.jpg"),
              "/root/Library/Caches/ImageCaches/" + LumbrixTools::MD5Hash("https://img/t.jpg"));
}

// An id becomes one folder name below the root, so it has to be a single path component.
// Separators of either kind, the two dot names, an empty id and an embedded zero are refused, and
// each function that takes the id answers with an empty path.
TEST(LumbrixOfflineCopy, HostilePlaybackIdsGiveNoPath) {
    // Joined from pieces because a plain literal would end at the zero character.
    const QString nul = QString("a") + QChar(0) + "b";
    for (const QString& id : {QString(), QString("."), QString(".."), QString("../x"), QString("a/b"),
                              QString("a\\b"), QString("/abs"), nul}) {
        EXPECT_FALSE(copy::isValidPlaybackID(id));
        EXPECT_TRUE(copy::classFolder(kR, id).isEmpty());
        EXPECT_TRUE(copy::descriptionCacheFile(kR, id).isEmpty());
        EXPECT_TRUE(copy::mediaFilePath(kR, id, "https://v/1.mp4", kDomain).isEmpty());
        EXPECT_TRUE(copy::resumeRecordPath(kR, id, "https://v/1.mp4", kDomain).isEmpty());
        EXPECT_TRUE(copy::responseBodyPath(kR, id, "k").isEmpty());
        EXPECT_TRUE(copy::classDatabasePath(kR, id).isEmpty());
    }
    // Three dots are an ordinary name; only one or two have a meaning in a path.
    EXPECT_TRUE(copy::isValidPlaybackID("..."));
    EXPECT_TRUE(copy::isValidPlaybackID("abc-123"));
}

}  // namespace
