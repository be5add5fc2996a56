/*
 * Checks the folders under the data root and the helpers that make private folders and write,
 * append to and tidy up private files. Modes are read back from the file system: 0700 for folders,
 * 0600 for files. The fixture gives each test its data root, and temporary folders outside it hold
 * files that a write must not reach through a symlink. Failed writes must leave the old content
 * and no stray files.
 */
#include "os/foundation/Paths.h"

#include "tests/os/foundation/FileModes.h"
#include "tests/support/TempDataRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using foundation_test::permissionBits;

// A file that cannot be opened reads as empty, so a comparison with expected text fails without a
// separate check.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Paths : public tltest::DataRootTest {};

TEST_F(Paths, FoldersLieUnderThePrivateRoot) {
    const QString root = os::paths::dataRoot();
    EXPECT_EQ(root, dataRoot_.path());
    EXPECT_EQ(permissionBits(root), 0700);

    const std::pair<QString, QString> folders[] = {
        {os::paths::documentsDir(), "Documents"},
        {os::paths::libraryDir(), "Library"},
        {os::paths::cachesDir(), "Library/Caches"},
        {os::paths::preferencesDir(), "Library/Preferences"},
        {os::paths::temporaryDir(), "tmp"},
    };
    for (const auto& [dir, relative] : folders) {
        EXPECT_EQ(dir, root + "/" + relative);
        EXPECT_TRUE(QFileInfo(dir).isDir()) << relative.toStdString();
        EXPECT_EQ(permissionBits(dir), 0700) << relative.toStdString();
    }
}

TEST_F(Paths, SetDataRootTightensAnExistingOpenFolder) {
    QTemporaryDir other;
    const QString open = other.path() + "/open";
    ASSERT_TRUE(QDir().mkpath(open));
    // Sets the mode outright, since the umask decides what mkpath gives.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    os::paths::setDataRoot(open);
    EXPECT_EQ(os::paths::dataRoot(), open);
    EXPECT_EQ(permissionBits(open), 0700);
}

TEST_F(Paths, MakePrivateDirCreatesMissingParentsPrivately) {
    const QString deep = dataRoot_.path() + "/a/b/c";
    ASSERT_TRUE(os::paths::makePrivateDir(deep));
    // Each new level is checked, because tightening the last folder alone would leave its parents
    // open.
    EXPECT_EQ(permissionBits(dataRoot_.path() + "/a"), 0700);
    EXPECT_EQ(permissionBits(dataRoot_.path() + "/a/b"), 0700);
    EXPECT_EQ(permissionBits(deep), 0700);
    EXPECT_TRUE(os::paths::makePrivateDir(deep));  // existing is fine

    QFile file(dataRoot_.path() + "/plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A regular file stands where a parent folder is needed, so the call must report failure.
    EXPECT_FALSE(os::paths::makePrivateDir(dataRoot_.path() + "/plain/sub"));
    EXPECT_FALSE(os::paths::makePrivateDir(QString()));
}

TEST_F(Paths, WritePrivateFileReplacesAtomicallyWithMode0600) {
    const QString path = os::paths::documentsDir() + "/sub/secret.json";
    ASSERT_TRUE(os::paths::writePrivateFile(path, "first"));
    EXPECT_EQ(readAll(path), "first");
    EXPECT_EQ(permissionBits(path), 0600);
    EXPECT_EQ(permissionBits(os::paths::documentsDir() + "/sub"), 0700);

    // Loosens the file first, so that the 0600 below must come from the second write and not from
    // the file it replaces.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_TRUE(os::paths::writePrivateFile(path, QByteArray(100000, 'x')));
    EXPECT_EQ(readAll(path), QByteArray(100000, 'x'));
    EXPECT_EQ(permissionBits(path), 0600);

    // No temporary files are left behind.
    EXPECT_EQ(QDir(os::paths::documentsDir() + "/sub").entryList(QDir::Files | QDir::Hidden),
              QStringList{"secret.json"});
}

TEST_F(Paths, WritePrivateFileReplacesASymlinkInsteadOfWritingThroughIt) {
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.path() + "/victim";
    {
        // The block closes the file, so its text is written out before it is read back.
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("untouched");
    }
    const QString link = os::paths::documentsDir() + "/settings.json";
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(link).constData()), 0);

    // Moving a finished file onto the link's name replaces the link itself; opening that name for
    // writing would have followed it to victim.
    ASSERT_TRUE(os::paths::writePrivateFile(link, "new"));
    EXPECT_EQ(readAll(victim), "untouched");
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(link), "new");
    EXPECT_EQ(permissionBits(link), 0600);
}

TEST_F(Paths, AppendPrivateFileGrowsAPrivateFileAndRefusesASymlink) {
    // With a umask of 0 nothing is masked off, so the modes checked below come from the calls
    // themselves. The umask belongs to the whole process and is put back right after the two
    // appends.
    const mode_t previous = ::umask(0);
    const QString path = os::paths::cachesDir() + "/logs/app.log";
    EXPECT_TRUE(os::paths::appendPrivateFile(path, "one\n"));
    EXPECT_TRUE(os::paths::appendPrivateFile(path, "two\n"));
    ::umask(previous);
    EXPECT_EQ(readAll(path), "one\ntwo\n");
    EXPECT_EQ(permissionBits(path), 0600);
    EXPECT_EQ(permissionBits(os::paths::cachesDir() + "/logs"), 0700);

    // A file left open by someone else is made private on the next line.
    const QString older = os::paths::cachesDir() + "/older.log";
    ASSERT_TRUE(os::paths::writePrivateFile(older, "a\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(older).constData(), 0644), 0);
    EXPECT_TRUE(os::paths::appendPrivateFile(older, "b\n"));
    EXPECT_EQ(readAll(older), "a\nb\n");
    EXPECT_EQ(permissionBits(older), 0600);

    QTemporaryDir outside;
    const QString victim = outside.filePath("victim.txt");
    ASSERT_TRUE(os::paths::writePrivateFile(victim, "untouched"));
    const QString link = os::paths::cachesDir() + "/link.log";
    ASSERT_TRUE(QFile::link(victim, link));
    // Appending has to keep the existing content, so a link is refused here where a full write
    // replaces it.
    EXPECT_FALSE(os::paths::appendPrivateFile(link, "x"));
    EXPECT_EQ(readAll(victim), "untouched");
}

TEST_F(Paths, WritePrivateFileFailureKeepsTheOldFile) {
    const QString path = os::paths::documentsDir() + "/keep.txt";
    ASSERT_TRUE(os::paths::writePrivateFile(path, "old"));
    // A folder that cannot take new entries makes the write fail (root ignores modes).
    if (::geteuid() != 0) {
        // Mode 0500 lets the folder be read but not given new entries, so the temporary file
        // cannot be made. The mode is put back before the steps below, which create a folder in
        // it.
        ASSERT_EQ(::chmod(QFile::encodeName(os::paths::documentsDir()).constData(), 0500), 0);
        EXPECT_FALSE(os::paths::writePrivateFile(path, "new"));
        ::chmod(QFile::encodeName(os::paths::documentsDir()).constData(), 0700);
        EXPECT_EQ(readAll(path), "old");
    }
    // A folder in place of the file cannot be replaced by a file.
    const QString folder = os::paths::documentsDir() + "/folder";
    ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
    EXPECT_FALSE(os::paths::writePrivateFile(folder, "x"));
    EXPECT_TRUE(QFileInfo(folder + "/inner").isDir());
    // Hidden files are listed too, so a temporary file left by either failed write would show up.
    EXPECT_EQ(QDir(os::paths::documentsDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.txt"});
}

// Only a write's own temporary files go: hidden, the target's name, then
// a dot and mkstemp's six letters or digits; regular files of this folder.
TEST_F(Paths, RemoveWriteLeftoversTakesOnlyTheTemporaryFilesOfAWrite) {
    const QString dir = os::paths::documentsDir() + "/lesson";
    ASSERT_TRUE(os::paths::makePrivateDir(dir + "/inner"));
    const QStringList leftovers = {".movie.m3u8.Ab3xZ9", ".tl_key.000000"};
    // Near misses: ".hidden" has six letters after its dot but no target name, as has "..Ab3xZ9";
    // the others have no leading dot, five characters at the end, a dash among the six, or a
    // further suffix.
    const QStringList kept = {"movie.m3u8", "id0.part", ".hidden", ".movie.m3u8.Ab3xZ", ".x.Ab-xZ9", "..Ab3xZ9",
                              ".movie.m3u8.Ab3xZ9.part"};
    for (const QString& name : leftovers + kept) {
        QFile file(dir + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    }
    // A fitting name one folder down stays, as the call does not descend.
    QFile inner(dir + "/inner/.movie.m3u8.Ab3xZ9");
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QDir().mkpath(dir + "/.folder.Ab3xZ9"));
    // The link has a fitting name and leads to a regular file, so the test for regular files must
    // look at the link itself and not follow it.
    ASSERT_TRUE(QFile::link(dir + "/movie.m3u8", dir + "/.link.Ab3xZ9"));

    EXPECT_EQ(os::paths::removeWriteLeftovers(dir), 2);

    QStringList expected = kept + QStringList{"inner", ".folder.Ab3xZ9", ".link.Ab3xZ9"};
    // Both lists are sorted, since the order in which the folder is listed is not the order they
    // were built in.
    expected.sort();
    QStringList present = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    present.sort();
    EXPECT_EQ(present, expected);
    EXPECT_TRUE(QFileInfo::exists(dir + "/inner/.movie.m3u8.Ab3xZ9"));
    // A missing folder counts as nothing removed.
    EXPECT_EQ(os::paths::removeWriteLeftovers(dir + "/missing"), 0);
}

}  // namespace
