/*
 * Checks that archives can be written, listed and unpacked, either replacing a folder or laid over
 * what it already holds. Each test works in a temporary base folder that has a target, an archive
 * and a neighbouring "outside" folder, whose one file shows whether anything was written through a
 * link or a climbing path. Results are compared as whole trees, maps from relative path to "file:"
 * with the contents, "link:" with its destination, or "dir", so extra files fail as surely as
 * missing ones. Refused and damaged archives must leave the target's tree as it was and nothing
 * new beside it.
 */
#include "os/store/ZipArchive.h"
#include "tests/os/foundation/FileModes.h"
#include "tests/os/store/ZipTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using os::store::ZipArchive;
using os::store::ZipEntry;
using ziptest::treeOf;
using Tree = QMap<QString, QString>;

namespace {

class ZipArchiveTest : public ::testing::Test {
protected:
    ZipArchiveTest() {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(base.isValid());
        QDir(base.path()).mkpath(QStringLiteral("outside"));
        ziptest::writeFile(outside() + QStringLiteral("/keep.txt"), "outside");
    }

    QString path(const QString& name) const { return base.path() + QLatin1Char('/') + name; }
    QString target() const { return path(QStringLiteral("target")); }
    QString outside() const { return path(QStringLiteral("outside")); }
    QString archive() const { return path(QStringLiteral("archive.zip")); }

    // Must return void for ASSERT_FALSE to compile. create gives back an error or nothing, so
    // false means the archive was written; a failure ends this helper but not the calling test.
    void makeArchive(const QList<ZipEntry>& entries) { ASSERT_FALSE(ZipArchive::create(archive(), entries)); }

    // The target with one old file in it.
    void fillTarget() {
        // Until this is called the target does not exist, so tests that skip it start from a
        // missing folder.
        ziptest::writeFile(target() + QStringLiteral("/old.txt"), "old");
        ziptest::writeFile(target() + QStringLiteral("/css/site.css"), "old css");
    }

    // Nothing but the target, the outside folder and the archive is beside
    // the target: no staged folder is left behind, nothing was added.
    void expectNoLeftovers() const {
        // Lists hidden names as well, since a staging folder might have one. The names removed
        // below need not exist; escape.txt is among them because one test places it there on
        // purpose.
        QStringList names =
            QDir(base.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("target"));
        names.removeAll(QStringLiteral("archive.zip"));
        names.removeAll(QStringLiteral("outside"));
        names.removeAll(QStringLiteral("escape.txt"));
        EXPECT_TRUE(names.isEmpty()) << names.join(' ').toStdString();
        EXPECT_EQ(treeOf(outside()), (Tree{{"keep.txt", "file:outside"}}));
    }

    // Removed with everything in it when the test ends, so tests cannot see each other's archives.
    QTemporaryDir base;
};

TEST_F(ZipArchiveTest, CreatedArchiveListsItsEntriesAndExtractsPrivately) {
    // No entry is given for js or js/deep, so extraction has to create them from the path of
    // app.js. Its 200000 bytes make sure that more than a tiny file is unpacked.
    makeArchive({ZipEntry::file("index.html", "<html></html>"), ZipEntry::folder("css"),
                 ZipEntry::file("css/site.css", "body{}"), ZipEntry::file("js/deep/app.js", QByteArray(200000, 'x')),
                 ZipEntry::folder("empty")});
    const auto names = ZipArchive::entryNames(archive());
    ASSERT_TRUE(names);
    // Names come back in the order they were added, and folders are told apart by their trailing
    // slash.
    EXPECT_EQ(*names, (QStringList{"index.html", "css/", "css/site.css", "js/deep/app.js", "empty/"}));

    ASSERT_FALSE(ZipArchive::extractReplacing(archive(), target()));
    EXPECT_EQ(treeOf(target()), (Tree{{"index.html", "file:<html></html>"},
                                      {"css", "dir"},
                                      {"css/site.css", "file:body{}"},
                                      {"js", "dir"},
                                      {"js/deep", "dir"},
                                      {"js/deep/app.js", "file:" + QString(200000, 'x')},
                                      {"empty", "dir"}}));
    // Checks the target itself, a folder no entry names, and a file: folders are 0700 and files
    // 0600.
    EXPECT_EQ(foundation_test::permissionBits(target()), 0700);
    EXPECT_EQ(foundation_test::permissionBits(target() + "/js/deep"), 0700);
    EXPECT_EQ(foundation_test::permissionBits(target() + "/index.html"), 0600);
    expectNoLeftovers();
}

TEST_F(ZipArchiveTest, FolderRoundTripKeepsFilesFoldersAndInnerLinks) {
    const QString source = path("source");
    ziptest::writeFile(source + "/a.txt", "A");
    ziptest::writeFile(source + "/sub/b.txt", "B");
    QDir(source).mkpath("empty");
    // A relative link that stays inside the source, so it still leads to the right file once
    // unpacked elsewhere.
    ASSERT_TRUE(QFile::link("sub/b.txt", source + "/b-link"));
    ASSERT_FALSE(ZipArchive::createFromFolder(source, archive()));
    // The temporary file with the .part suffix must be gone once the archive is complete.
    EXPECT_FALSE(QFile::exists(archive() + ".part"));

    ASSERT_FALSE(ZipArchive::extractReplacing(archive(), target()));
    EXPECT_EQ(treeOf(target()), treeOf(source));
    // The source lies beside the target, so it has to go before the leftover check, which would
    // otherwise count it.
    QDir(source).removeRecursively();
    expectNoLeftovers();
}

TEST_F(ZipArchiveTest, ExtractingReplacesTheWholeFolder) {
    fillTarget();
    // The archive shares the css folder with the old target but not site.css, so the comparison
    // shows that folders are replaced and not merged.
    makeArchive({ZipEntry::file("index.html", "new"), ZipEntry::file("css/app.css", "new css")});
    ASSERT_FALSE(ZipArchive::extractReplacing(archive(), target()));
    EXPECT_EQ(treeOf(target()),
              (Tree{{"index.html", "file:new"}, {"css", "dir"}, {"css/app.css", "file:new css"}}));
    expectNoLeftovers();
}

TEST_F(ZipArchiveTest, ExtractingOverACopyKeepsWhatTheArchiveLacks) {
    fillTarget();
    // A link in the existing folder must be carried over as a link, not as a copy of the file it
    // leads to.
    ASSERT_TRUE(QFile::link("old.txt", target() + "/old-link"));
    makeArchive({ZipEntry::file("css/site.css", "new css"), ZipEntry::file("js/app.js", "js")});
    ASSERT_FALSE(ZipArchive::extractOver(archive(), target()));
    EXPECT_EQ(treeOf(target()), (Tree{{"old.txt", "file:old"},
                                      {"old-link", "link:old.txt"},
                                      {"css", "dir"},
                                      {"css/site.css", "file:new css"},
                                      {"js", "dir"},
                                      {"js/app.js", "file:js"}}));
    expectNoLeftovers();
}

TEST_F(ZipArchiveTest, ExtractingOverAMissingFolderCreatesIt) {
    makeArchive({ZipEntry::file("a.txt", "A")});
    ASSERT_FALSE(ZipArchive::extractOver(archive(), target()));
    EXPECT_EQ(treeOf(target()), (Tree{{"a.txt", "file:A"}}));
}

TEST_F(ZipArchiveTest, ArchiveEntriesReplaceLinksInTheCurrentFolderInsteadOfWritingThroughThem) {
    fillTarget();
    // A link already in the folder, leading outside (placed by someone else).
    ASSERT_TRUE(QFile::link("../outside", target() + "/assets"));
    makeArchive({ZipEntry::file("assets/keep.txt", "overwritten?"), ZipEntry::file("assets/new.txt", "new")});
    ASSERT_FALSE(ZipArchive::extractOver(archive(), target()));
    // Just the archive's two files are here, so the link became a real folder and did not bring
    // along the contents it led to. The leftover check then confirms that the outside file is
    // unchanged.
    EXPECT_EQ(treeOf(target() + "/assets"), (Tree{{"keep.txt", "file:overwritten?"}, {"new.txt", "file:new"}}));
    expectNoLeftovers();
}

TEST_F(ZipArchiveTest, ATargetThatIsALinkIsReplacedWithoutTouchingWhatItLedTo) {
    makeArchive({ZipEntry::file("a.txt", "A")});
    for (bool over : {false, true}) {
        SCOPED_TRACE(over);
        // The link goes first. Deleting recursively while the target was still a link could reach
        // the outside folder; on the second pass, where the target is a real folder, remove does
        // nothing and the recursive call clears it.
        QFile::remove(target());
        QDir(target()).removeRecursively();
        ASSERT_TRUE(QFile::link("outside", target()));
        ASSERT_FALSE(over ? ZipArchive::extractOver(archive(), target())
                          : ZipArchive::extractReplacing(archive(), target()));
        EXPECT_FALSE(QFileInfo(target()).isSymLink());
        // Replacing gives the archive's file alone. Laying over starts from a copy of what the
        // link led to, so keep.txt appears as well, while the original stays where it was.
        Tree expected{{"a.txt", "file:A"}};
        if (over)
            expected.insert("keep.txt", "file:outside");  // the copy of what was there
        EXPECT_EQ(treeOf(target()), expected);
        expectNoLeftovers();
    }
}

TEST_F(ZipArchiveTest, UnsafeEntriesAreRefusedAndNothingIsWrittenAnywhere) {
    // A file beside the target that a link chain could reach.
    ziptest::writeFile(path("escape.txt"), "beside");
    // An empty refusedEntry means that the name reported with the error is not checked.
    struct Case {
        const char* label;
        QList<ZipEntry> entries;
        QString refusedEntry;
    };
    // The first case puts a good entry ahead of the bad one, so a refusal must also discard what
    // came before. From a/b, two steps up reach the target and the third leaves it. In the link
    // chain, "here/../escape.txt" looks like a path within the target, but "here" is the target
    // itself, so ".." leads to the base folder and to escape.txt. The dangling link stays inside
    // and is still refused.
    const Case cases[] = {
        {"parent", {ZipEntry::file("ok.txt", "ok"), ZipEntry::file("../evil.txt", "evil")}, "../evil.txt"},
        {"parent inside a path", {ZipEntry::file("a/../../outside/keep.txt", "evil")}, "a/../../outside/keep.txt"},
        {"parent folder", {ZipEntry::folder("../newdir")}, "../newdir/"},
        {"absolute", {ZipEntry::file("/tmp/evil.txt", "evil")}, "/tmp/evil.txt"},
        {"link to parent", {ZipEntry::symLink("up", "../outside")}, "up"},
        {"link climbing from a folder", {ZipEntry::symLink("a/b/up", "../../../outside/keep.txt")}, "a/b/up"},
        {"absolute link", {ZipEntry::symLink("etc", "/etc")}, "etc"},
        {"link chain", {ZipEntry::symLink("here", "."), ZipEntry::symLink("out", "here/../escape.txt")}, "out"},
        {"dangling link", {ZipEntry::symLink("nowhere", "missing.txt")}, "nowhere"},
        {"nameless file", {ZipEntry::file("./", "x"), ZipEntry::file("", "x")}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from the same old contents, whatever the one before it left.
        QDir(target()).removeRecursively();
        fillTarget();
        const Tree before = treeOf(target());
        makeArchive(c.entries);
        // Both ways of extracting run on the same target without refilling it, which works because
        // a refusal must change nothing.
        for (bool over : {false, true}) {
            const auto error = over ? ZipArchive::extractOver(archive(), target())
                                    : ZipArchive::extractReplacing(archive(), target());
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), ZipArchive::kErrorDomain);
            EXPECT_EQ(error->code(), ZipArchive::UnsafeEntry);
            if (!c.refusedEntry.isEmpty()) {
                EXPECT_EQ(error->userInfo().value(ZipArchive::kEntryNameKey).toString(), c.refusedEntry);
            }
            EXPECT_EQ(treeOf(target()), before);
            expectNoLeftovers();
            // The leftover check skips this file by name, so its contents are compared separately.
            EXPECT_EQ(ziptest::readFile(path("escape.txt")), "beside");
            EXPECT_FALSE(QFile::exists("/tmp/evil.txt"));
        }
    }
}

TEST_F(ZipArchiveTest, LinksInsideTheTreeAreKept) {
    // The second link steps up out of "real" and back in, so a ".." in a destination is no reason
    // for refusal as long as the path stays within the target.
    makeArchive({ZipEntry::file("real/a.txt", "A"), ZipEntry::symLink("alias", "real"),
                  ZipEntry::symLink("real/self", "../real/a.txt")});
    ASSERT_FALSE(ZipArchive::extractReplacing(archive(), target()));
    EXPECT_EQ(treeOf(target()), (Tree{{"real", "dir"},
                                      {"real/a.txt", "file:A"},
                                      {"real/self", "link:../real/a.txt"},
                                      {"alias", "link:real"}}));
    // Reads through the link to show that it works in its final place and not only has the right
    // text.
    EXPECT_EQ(ziptest::readFile(target() + "/alias/a.txt"), "A");
}

TEST_F(ZipArchiveTest, DamagedArchivesLeaveTheFolderAsItWas) {
    makeArchive({ZipEntry::file("index.html", QByteArray(5000, 'i')), ZipEntry::file("app.js", QByteArray(9000, 'j'))});
    const QByteArray good = ziptest::readFile(archive());
    QByteArray flipped = good;
    // Inside the first entry's compressed data (after its 30-byte local header and name).
    flipped[40] = char(flipped[40] ^ 0x5a);
    flipped[41] = char(flipped[41] ^ 0x33);
    struct Case {
        const char* label;
        QByteArray bytes;
        QList<int> codes;
    };
    // A zip's directory stands at its end, so half an archive cannot even be opened. The flipped
    // copy keeps its directory and opens normally; the damage shows only when the entry is
    // unpacked, hence the other code.
    const Case cases[] = {
        {"garbage", QByteArray("this is not a zip archive at all"), {ZipArchive::CannotOpen}},
        {"empty file", QByteArray(), {ZipArchive::CannotOpen}},
        {"truncated", good.left(good.size() / 2), {ZipArchive::CannotOpen}},
        {"flipped data", flipped, {ZipArchive::Corrupt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(target()).removeRecursively();
        fillTarget();
        const Tree before = treeOf(target());
        // Overwrites the good archive, whose bytes were kept in memory for building the cases.
        ASSERT_TRUE(ziptest::writeFile(archive(), c.bytes));
        for (bool over : {false, true}) {
            const auto error = over ? ZipArchive::extractOver(archive(), target())
                                    : ZipArchive::extractReplacing(archive(), target());
            ASSERT_TRUE(error);
            EXPECT_TRUE(c.codes.contains(error->code())) << error->code();
            EXPECT_EQ(treeOf(target()), before);
            expectNoLeftovers();
        }
    }
}

TEST_F(ZipArchiveTest, MissingArchiveCannotBeOpened) {
    fillTarget();
    std::optional<os::Error> listError;
    // On failure the result is empty and the reason goes to the optional second argument.
    EXPECT_FALSE(ZipArchive::entryNames(path("missing.zip"), &listError));
    ASSERT_TRUE(listError);
    EXPECT_EQ(listError->code(), ZipArchive::CannotOpen);
    const auto error = ZipArchive::extractReplacing(path("missing.zip"), target());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZipArchive::CannotOpen);
    EXPECT_EQ(treeOf(target()), (Tree{{"old.txt", "file:old"}, {"css", "dir"}, {"css/site.css", "file:old css"}}));
}

TEST_F(ZipArchiveTest, CreatingFailsCleanlyWhereItCannotWrite) {
    // The parent folders do not exist, and create must report that instead of making them.
    const auto error = ZipArchive::create(path("no/such/folder/a.zip"), {ZipEntry::file("a", "A")});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZipArchive::WriteFailed);
    // A missing source folder is an error, not an empty archive, so no file may appear.
    EXPECT_TRUE(ZipArchive::createFromFolder(path("no-folder"), archive()));
    EXPECT_FALSE(QFile::exists(archive()));
}

TEST_F(ZipArchiveTest, FilesAddedByPathAreReadWhileWritingAndAMissingOneFailsTheArchive) {
    const QByteArray big(300000, 'l');
    // Placed in the base folder, so this test compares the target alone and leaves out the
    // leftover check, which would count these inputs.
    ziptest::writeFile(path("app.log"), big);
    ziptest::writeFile(path("empty.json"), "");
    makeArchive({ZipEntry::fileAtPath("app.log", path("app.log")), ZipEntry::fileAtPath("empty.json", path("empty.json")),
                 ZipEntry::file("info.json", "{}")});
    ASSERT_FALSE(ZipArchive::extractReplacing(archive(), target()));
    EXPECT_EQ(treeOf(target()), (Tree{{"app.log", "file:" + QString(big)}, {"empty.json", "file:"}, {"info.json", "file:{}"}}));

    // The path is first opened while the archive is being written, so the error comes from create
    // and not from fileAtPath. Neither the archive nor its .part file may remain.
    const auto error = ZipArchive::create(path("b.zip"), {ZipEntry::fileAtPath("gone.log", path("gone.log"))});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZipArchive::WriteFailed);
    EXPECT_FALSE(QFile::exists(path("b.zip")));
    EXPECT_FALSE(QFile::exists(path("b.zip.part")));
}

}  // namespace
