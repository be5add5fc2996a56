// The online lesson's playlist rewrite: keys fetched and unscrambled into
// files beside a playlist whose segments point at the school.

#include "Controllers/Explore/Lesson/TLM3U8Restructuring.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempDataRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Holds the digits a to f, so its lower and upper case hex texts differ and both can be tested.
const QByteArray kKey = QByteArray::fromHex("00112233445566778899aabbccddeeff");
// The bytes of the first key in reverse, so a mix-up of the two files cannot go unnoticed.
const QByteArray kSecondKey = QByteArray::fromHex("ffeeddccbbaa99887766554433221100");

// A file that cannot be opened reads as empty, which fails a comparison with a key or a playlist
// just as wrong contents would.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives each test a demo server in the role of the school and helpers to fill it, run a rewrite
// and find the files it wrote.
class PlaylistRewriteTest : public tltest::DataRootTest {
protected:
    // Starts the rewrite in the background and waits for its callback, because the direct call
    // refuses the main thread. After a timeout the failure is already recorded and an empty Result
    // is returned.
    TLM3U8Restructuring::Result rewrite(const QString& url) {
        std::optional<TLM3U8Restructuring::Result> result;
        TLM3U8Restructuring::restructureInBackground(url, [&](TLM3U8Restructuring::Result r) { result = r; });
        EXPECT_TRUE(tltest::waitUntil([&] { return result.has_value(); }, 10000));
        return result.value_or(TLM3U8Restructuring::Result{});
    }
    // Playlists and keys get the same binary content type, so the rewrite cannot depend on the
    // type to tell them apart.
    void serve(const std::string& path, const std::string& body) {
        server_.setReply("GET", path, 200, body, "application/octet-stream");
    }
    QString file(const QString& name) const { return TLM3U8Restructuring::playFolder() + QLatin1Char('/') + name; }
    std::string base() const { return tltest::baseAddress(server_); }

    tltest::DemoServer server_;
};

// One lesson as the school serves it, and what must come of it. A text left empty is not served at
// all, which is how a row asks for an unreadable playlist.
struct RewriteCase {
    const char* name;
    std::string playlist;  // "{base}" stands for the server's address
    std::string keyBody;   // served at /keys/1
    std::string secondKeyBody;  // served at /keys/2
    // Rewritten gives the local play address, Unchanged gives back the address that came in, and
    // Error gives no address. The last two must leave the play folder empty.
    enum Expect { Rewritten, Unchanged, Error } expect;
    // Read only for rows that expect Error.
    int errorCode = 0;
    // Read only for Rewritten rows, where 1 or 2 also chooses the playlist text to compare with.
    int keyFiles = 0;
    std::string path = "/hls/lesson/movie.m3u8";
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

// These two must stay between the keys and the table: globals of one file are initialised in the
// order they are written, and the table copies their text.
const std::string kHex = kKey.toHex().toStdString();
// Upper case on purpose, so the two-key row also takes that form through the whole rewrite.
const std::string kSecondHex = kSecondKey.toHex().toUpper().toStdString();

// The rows mark out the limits. One key address used twice counts as one key, and a second address
// needs a discontinuity before it. A third is refused as one too many even though /keys/3 is never
// served, so the count decides and not a failed fetch. A key that already has 16 bytes needs no
// rewrite, so the school's playlist is used as it is.
const RewriteCase kCases[] = {
    {"hex key",
     "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/1\"\n#EXTINF:1,\nseg0\n"
     "#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/1\"\n#EXTINF:1,\nseg1\n#EXT-X-ENDLIST\n",
     kHex, "", RewriteCase::Rewritten, 0, 1},
    {"two keys across a discontinuity, CRLF",
     "#EXTM3U\r\n#EXT-X-KEY:METHOD=AES-128,URI=\"{base}/keys/1\"\r\n#EXTINF:1,\r\nseg0\r\n"
     "#EXT-X-DISCONTINUITY\r\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/2\",IV=0x1\r\n#EXTINF:1,\r\nad/seg0\r\n"
     "#EXT-X-ENDLIST\r\n",
     kHex, kSecondHex, RewriteCase::Rewritten, 0, 2},
    {"16-byte key", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/1\"\n#EXTINF:1,\nseg0\n",
     kKey.toStdString(), "", RewriteCase::Unchanged},
    {"no key", "#EXTM3U\n#EXTINF:1,\nseg0\n#EXT-X-ENDLIST\n", "", "", RewriteCase::Unchanged},
    {"not .m3u8", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/1\"\n#EXTINF:1,\nseg0\n", kHex, "",
     RewriteCase::Unchanged, 0, 0, "/hls/lesson/movie.mp4"},
    {"unreadable playlist", "", "", "", RewriteCase::Unchanged, 0, 0, "/hls/missing/movie.m3u8"},
    {"no playlist text", "<html></html>", "", "", RewriteCase::Unchanged},
    {"bad key", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/1\"\n#EXTINF:1,\nseg0\n", "not a key", "",
     RewriteCase::Error, TLM3U8KeyUnusable},
    {"key not found", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/404\"\n#EXTINF:1,\nseg0\n", kHex, "",
     RewriteCase::Error, TLM3U8KeyUnreadable},
    {"file: key address", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"file:///etc/hostname\"\n#EXTINF:1,\nseg0\n",
     kHex, "", RewriteCase::Error, TLM3U8KeyAddressRefused},
    {"second key without a discontinuity",
     "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/1\"\n#EXTINF:1,\nseg0\n"
     "#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/2\"\n#EXTINF:1,\nseg1\n",
     kHex, kSecondHex, RewriteCase::Error, TLM3U8TooManyKeys},
    {"third key",
     "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/1\"\n#EXTINF:1,\nseg0\n#EXT-X-DISCONTINUITY\n"
     "#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/2\"\n#EXTINF:1,\nseg1\n#EXT-X-DISCONTINUITY\n"
     "#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/3\"\n#EXTINF:1,\nseg2\n",
     kHex, kSecondHex, RewriteCase::Error, TLM3U8TooManyKeys},
};

class PlaylistRewrites : public PlaylistRewriteTest, public ::testing::WithParamInterface<RewriteCase> {};

}  // namespace

// Serves one row, runs the rewrite and checks the result together with what is left in the play
// folder.
TEST_P(PlaylistRewrites, GiveThePlayableAddressOrAnError) {
    const RewriteCase& c = GetParam();
    std::string playlist = c.playlist;
    // The server's address is known only at run time, so the table holds a mark for it. The 6 is
    // the length of "{base}", and the loop ends when no mark is left.
    for (size_t at; (at = playlist.find("{base}")) != std::string::npos;)
        playlist.replace(at, 6, base());
    if (!playlist.empty())
        serve(c.path, playlist);
    if (!c.keyBody.empty())
        serve("/keys/1", c.keyBody);
    if (!c.secondKeyBody.empty())
        serve("/keys/2", c.secondKeyBody);
    const QString url = QString::fromStdString(base() + c.path);

    const TLM3U8Restructuring::Result result = rewrite(url);
    const QDir folder(TLM3U8Restructuring::playFolder());
    switch (c.expect) {
    // An unreadable or unsuitable playlist is no error here: the player gets the original address
    // and may try it itself.
    case RewriteCase::Unchanged:
        EXPECT_EQ(result.address, url);
        EXPECT_FALSE(result.error);
        EXPECT_TRUE(folder.isEmpty()) << folder.entryList().join(' ').toStdString();
        break;
    case RewriteCase::Error:
        EXPECT_TRUE(result.address.isEmpty());
        // ASSERT and not EXPECT, because the lines after it read the error.
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->domain(), kTLM3U8RestructuringErrorDomain);
        EXPECT_EQ(result.error->code(), c.errorCode);
        EXPECT_FALSE(result.error->localizedDescription().isEmpty());
        // Nothing may stay behind, not even a good first key: in the row with a second key and no
        // discontinuity, the first key alone would have been usable.
        EXPECT_TRUE(folder.isEmpty()) << folder.entryList().join(' ').toStdString();
        break;
    case RewriteCase::Rewritten: {
        // The text after the macro is evaluated only when the check fails, that is, when there is
        // an error to read.
        ASSERT_FALSE(result.error) << result.error->localizedDescription().toStdString();
        EXPECT_EQ(result.address, TLM3U8Restructuring::playAddress());
        EXPECT_TRUE(result.address.endsWith(QLatin1String("/TLPlayM3u8/playVideo.m3u8")));
        EXPECT_EQ(readFile(file(QStringLiteral("segmentKey"))), kKey);
        // The second file must exist exactly when there are two keys. The spelling of its name is
        // the one used on disk and in the playlist, so it has to be the same everywhere.
        EXPECT_EQ(QFileInfo::exists(file(QStringLiteral("discontinutyKey"))), c.keyFiles == 2);
        if (c.keyFiles == 2) {
            EXPECT_EQ(readFile(file(QStringLiteral("discontinutyKey"))), kSecondKey);
        }
        for (const QString& name : folder.entryList(QDir::Files)) {
            namespace fs = std::filesystem;
            // The permissions are compared as a whole, so a single extra bit for the group or
            // others fails. This covers the playlist as well as the keys.
            EXPECT_EQ(fs::status(folder.filePath(name).toStdString()).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write)
                << name.toStdString();
        }
        const QString written = QString::fromUtf8(readFile(file(QStringLiteral("playVideo.m3u8"))));
        const QString b = QString::fromStdString(base());
        if (c.keyFiles == 1) {
            // Segments become absolute, so they still come from the school: seg0 beside
            // /hls/lesson/movie.m3u8 turns into /hls/lesson/seg0 on its server. Key names stay
            // relative, so the player asks for them beside the local playlist.
            EXPECT_EQ(written, QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:1\n"
                                              "#EXT-X-KEY:METHOD=AES-128,URI=\"segmentKey\"\n#EXTINF:1,\n"
                                              "%1/hls/lesson/seg0\n#EXT-X-KEY:METHOD=AES-128,URI=\"segmentKey\"\n"
                                              "#EXTINF:1,\n%1/hls/lesson/seg1\n#EXT-X-ENDLIST\n")
                                   .arg(b));
        } else {
            // The CRLF line ends come out as plain line feeds, the IV after the second key is
            // kept, and ad/seg0 keeps its subfolder.
            EXPECT_EQ(written, QStringLiteral("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"segmentKey\"\n#EXTINF:1,\n"
                                              "%1/hls/lesson/seg0\n#EXT-X-DISCONTINUITY\n"
                                              "#EXT-X-KEY:METHOD=AES-128,URI=\"discontinutyKey\",IV=0x1\n"
                                              "#EXTINF:1,\n%1/hls/lesson/ad/seg0\n#EXT-X-ENDLIST\n")
                                   .arg(b));
        }
        break;
    }
    }
    // Nothing but http(s) is read: a file key address is never asked for.
    for (const demo::RecordedRequest& request : server_.requests())
        EXPECT_NE(request.path, "/etc/hostname");
    // That row does serve a good key at /keys/1, so this shows that no other key was fetched in
    // place of the refused one.
    if (c.expect == RewriteCase::Error && c.errorCode == TLM3U8KeyAddressRefused) {
        EXPECT_TRUE(server_.requestsTo("GET", "/keys/1").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(RemotePlaylists, PlaylistRewrites, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // Googletest accepts only letters, digits and underscores in a test
                             // name, so "not .m3u8" becomes "not__m3u8". Row names must still
                             // differ after this change. The cast matters because isalnum is
                             // undefined for negative values.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Both lessons write to the same folder, so whatever the second does not overwrite has to be
// removed.
TEST_F(PlaylistRewriteTest, ASecondLessonReplacesTheFirstsFiles) {
    serve("/one/movie.m3u8",
          "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/1\"\n#EXTINF:1,\na\n#EXT-X-DISCONTINUITY\n"
          "#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/2\"\n#EXTINF:1,\nb\n");
    serve("/two/movie.m3u8", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/3\"\n#EXTINF:1,\nc\n");
    serve("/keys/1", kHex);
    serve("/keys/2", kSecondHex);
    // The second lesson's only key has other bytes than the first lesson's first key, so a
    // segmentKey left over from before would show.
    serve("/keys/3", kSecondHex);

    ASSERT_FALSE(rewrite(QString::fromStdString(base() + "/one/movie.m3u8")).error);
    // Makes sure the file was there, or its absence after the second lesson would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(file(QStringLiteral("discontinutyKey"))));
    const TLM3U8Restructuring::Result second = rewrite(QString::fromStdString(base() + "/two/movie.m3u8"));
    ASSERT_FALSE(second.error);
    EXPECT_EQ(readFile(file(QStringLiteral("segmentKey"))), kSecondKey);
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("discontinutyKey"))));
    const QByteArray playlist = readFile(file(QStringLiteral("playVideo.m3u8")));
    EXPECT_TRUE(playlist.contains("/two/c"));
    EXPECT_FALSE(playlist.contains("/one/"));
}

TEST_F(PlaylistRewriteTest, TheUnscramblingRuleCanBeReplaced) {
    serve("/hls/movie.m3u8", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/1\"\n#EXTINF:1,\nseg0\n");
    serve("/keys/1", "scrambled:" + kHex);
    // The rule is shared by the whole process. This one drops the prefix and leaves the rest to
    // the default rule; sizeof counts the closing zero, so 11 - 1 skips the ten characters of
    // "scrambled:".
    TLM3U8Restructuring::setKeyUnscrambler([](const QByteArray& text) {
        return TLM3U8Restructuring::unscrambleKeyText(text.mid(int(sizeof("scrambled:")) - 1));
    });
    const TLM3U8Restructuring::Result result = rewrite(QString::fromStdString(base() + "/hls/movie.m3u8"));
    // An empty function restores the default. This comes before the ASSERT because a failing
    // ASSERT leaves the test at once and would pass the replaced rule on to later tests.
    TLM3U8Restructuring::setKeyUnscrambler({});
    ASSERT_FALSE(result.error);
    EXPECT_EQ(readFile(file(QStringLiteral("segmentKey"))), kKey);

    // The default rule is back: the scrambled text is no key it knows.
    const TLM3U8Restructuring::Result again = rewrite(QString::fromStdString(base() + "/hls/movie.m3u8"));
    ASSERT_TRUE(again.error);
    EXPECT_EQ(again.error->code(), TLM3U8KeyUnusable);
}

TEST(KeyUnscrambling, SixteenBytesStayHexDigitsAreDecodedAnythingElseIsAnError) {
    EXPECT_EQ(TLM3U8Restructuring::unscrambleKeyText(kKey).key, kKey);
    EXPECT_EQ(TLM3U8Restructuring::unscrambleKeyText(kKey.toHex()).key, kKey);
    EXPECT_EQ(TLM3U8Restructuring::unscrambleKeyText(kKey.toHex().toUpper()).key, kKey);
    // Lengths 0, 3, 31 and 33 miss both accepted sizes, 16 and 32. The last has the right length
    // but g is no hex digit.
    for (const QByteArray& bad : {QByteArray(), QByteArray("abc"), kKey.toHex().left(31), kKey.toHex() + "0",
                                  QByteArray(32, 'g')}) {
        const TLM3U8Restructuring::UnscrambledKey result = TLM3U8Restructuring::unscrambleKeyText(bad);
        ASSERT_TRUE(result.error) << bad.toStdString();
        EXPECT_EQ(result.error->code(), TLM3U8KeyUnusable);
    }
}

// Calls the rewrite directly on the test's own thread. A playlist that cannot be read gives no
// error, as the table above shows, so the error here can only come from the thread check.
TEST(PlaylistRewriteThread, TheMainThreadIsRefused) {
    const TLM3U8Restructuring::Result result =
        TLM3U8Restructuring::restructuringM3u8WithMediaUrl(QStringLiteral("http://127.0.0.1:1/a.m3u8"));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), TLM3U8WrongThread);
}
