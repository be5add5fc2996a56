/*
 * Exercises a keyed store that holds values in a bounded memory layer and in one file per key.
 * Most tests write through one store, then clear its memory or open a second store on the same
 * folder, so that the answer has to come from disk. Failure tests make the file system refuse a
 * write, by a size limit, mode bits, a full tmpfs or a read-only mount, and expect the old value
 * to stay. Asynchronous tests wait on promises before they look at shared locals, since the
 * completions run on another thread and hold references to them. Some cases run child programs,
 * because mounts, dropped capabilities and process exit cannot be tried within this process.
 */
#include "os/foundation/Dispatch.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/store/DiskCache.h"
#include "tests/os/store/DiskCacheLesson.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FutureWait.h"
#include "tests/support/Programs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointF>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using tltest::waitFor;

using os::store::DiskCache;

namespace {

// Initialised before the tests run, so stored lessons can be rebuilt in each of them. The bool
// exists only to give the registration an initialiser to run in.
const bool lessonRegistered = [] {
    os::KeyedArchiver::registerClass(QStringLiteral("DiskCacheTestLesson"),
                                     [] { return std::make_shared<DiskCacheLesson>(); });
    return true;
}();

// Gives the nine permission bits alone, without the file type. A failed stat gives -1, which
// equals no mode, so a comparison with an expected mode fails instead of passing by accident.
int modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

// GoogleTest builds a new fixture for each test, so tests share no files. The store's folder is a
// child of the temporary one and is not made here: the store has to create it itself, which is
// what lets a test check the mode it gets.
class DiskCacheTest : public ::testing::Test {
protected:
    QString folder() const { return root.path() + QStringLiteral("/store"); }
    // Hidden and system files are listed too, so a stray temporary file would change the counts. A
    // folder that does not exist gives an empty list.
    QStringList entryFiles() const {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // Outlives the locals of a test body, so stores declared there are gone before the folder is
    // deleted.
    QTemporaryDir root;
};

TEST_F(DiskCacheTest, PlainValuesRoundTripThroughMemoryAndDisk) {
    const QVariantMap nested{{QStringLiteral("id"), 7},
                             {QStringLiteral("tags"), QVariantList{QStringLiteral("a"), 2}}};
    // The byte array is given its length of 5 because it begins with a zero byte; taken as a C
    // string it would be empty. The list holds a map that holds a list, so nesting is covered in
    // both directions.
    const std::vector<std::pair<QString, QVariant>> cases = {
        {QStringLiteral("text"), QStringLiteral("横幅 banner")},
        {QStringLiteral("integer"), 42},
        {QStringLiteral("real"), 2.5},
        {QStringLiteral("flag"), true},
        {QStringLiteral("bytes"), QByteArray("\x00\x01raw", 5)},
        {QStringLiteral("list"), QVariantList{1, QStringLiteral("two"), nested}},
        {QStringLiteral("map"), nested},
    };
    {
        // The inner block ends this store before the next one opens, so the second half cannot be
        // answered from this one's memory.
        DiskCache cache(folder());
        for (const auto& [key, value] : cases)
            cache.setObject(value, key);
        for (const auto& [key, value] : cases) {
            EXPECT_TRUE(cache.hasMemoryObject(key)) << key.toStdString();
            EXPECT_EQ(cache.object(key), value) << key.toStdString();
        }
    }
    DiskCache reopened(folder());
    for (const auto& [key, value] : cases) {
        EXPECT_FALSE(reopened.hasMemoryObject(key));
        const QVariant back = reopened.object(key);
        // Whole and real numbers are compared by value, so the test does not fix which numeric
        // type comes back from disk: 42 may return as an integer or a double. Bools, text, bytes
        // and containers go through the full QVariant comparison.
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int)
            EXPECT_EQ(back.toDouble(), value.toDouble()) << key.toStdString();
        else
            EXPECT_EQ(back, value) << key.toStdString();
    }
    // One file for each key, so seven here; more would mean leftovers, fewer would mean two keys
    // sharing a file.
    EXPECT_EQ(entryFiles().size(), int(cases.size()));
}

TEST_F(DiskCacheTest, ArchivableRecordsAndListsOfThemSurviveANewInstance) {
    auto lesson = std::make_shared<DiskCacheLesson>();
    lesson->title = QStringLiteral("第一课");
    lesson->minutes = 45;
    {
        DiskCache cache(folder());
        // The value must be wrapped as an ArchivablePtr, not as a pointer to the lesson class,
        // because that is the type the reads below ask the variant for.
        cache.setObject(QVariant::fromValue<os::ArchivablePtr>(lesson), QStringLiteral("one"));
        cache.setObject(QVariantList{QVariant::fromValue<os::ArchivablePtr>(lesson)},
                        QStringLiteral("many"));
    }
    DiskCache reopened(folder());
    const auto one = std::dynamic_pointer_cast<DiskCacheLesson>(
        reopened.object(QStringLiteral("one")).value<os::ArchivablePtr>());
    ASSERT_TRUE(one);
    // A different pointer with equal fields shows that the object was rebuilt from the file, not
    // handed over from memory.
    EXPECT_NE(one, lesson);
    EXPECT_EQ(one->title, lesson->title);
    EXPECT_EQ(one->minutes, 45);
    const QVariantList many = reopened.object(QStringLiteral("many")).toList();
    // Has to stop the test on a mismatch, since first() on an empty list is undefined.
    ASSERT_EQ(many.size(), 1);
    const auto first = std::dynamic_pointer_cast<DiskCacheLesson>(many.first().value<os::ArchivablePtr>());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, lesson->title);
}

TEST_F(DiskCacheTest, KeysNeverChooseAPath) {
    // Each key would do harm or collide if used as a path: climbing out, absolute, nested,
    // percent-escaped, the two dot names, and one with spaces and a newline.
    const QStringList keys = {QStringLiteral("../../escape"), QStringLiteral("/etc/passwd"),
                              QStringLiteral("a/b/c"), QStringLiteral("100%done%2F.."),
                              QStringLiteral(".."), QStringLiteral("."),
                              QStringLiteral("名字 with spaces\n")};
    DiskCache cache(folder());
    for (const QString& key : keys)
        cache.setObject(key + QStringLiteral("!"), key);

    // Only hashed file names, all directly inside the folder, nothing beside it.
    const QStringList files = entryFiles();
    // Also catches an escape beyond the temporary root, which the listing of that root could not
    // see: an entry written elsewhere leaves this count one short.
    EXPECT_EQ(files.size(), keys.size());
    for (const QString& name : files)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(name).hasMatch())
            << name.toStdString();
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("store")});
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // Without this the reads below would be answered from memory and would say nothing about the
    // files.
    cache.removeAllMemoryObjects();
    for (const QString& key : keys)
        EXPECT_EQ(cache.object(key).toString(), key + QStringLiteral("!"));
    EXPECT_EQ(DiskCache::fileNameForKey(QStringLiteral("a/b")),
              DiskCache::fileNameForKey(QStringLiteral("a/b")));
    // Were slashes merely escaped as %2F, these two keys could end up with the same name. The
    // first comparison asks that a key gives the same name each time, the second that such near
    // twins stay apart.
    EXPECT_NE(DiskCache::fileNameForKey(QStringLiteral("a/b")),
              DiskCache::fileNameForKey(QStringLiteral("a%2Fb")));
}

TEST_F(DiskCacheTest, FolderAndFilesArePrivate) {
    DiskCache cache(folder());
    cache.setObject(QStringLiteral("secret"), QStringLiteral("token"));
    // The folder did not exist before the store was opened, so this is the mode the store gave it.
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_EQ(modeOf(folder() + QLatin1Char('/') + DiskCache::fileNameForKey(QStringLiteral("token"))),
              0600);
}

TEST_F(DiskCacheTest, AbsentUnreadableAndForeignEntriesGiveNothing) {
    DiskCache cache(folder());
    EXPECT_FALSE(cache.object(QStringLiteral("never")).isValid());
    EXPECT_FALSE(cache.containsObject(QStringLiteral("never")));
    // A null key is looked up like an absent one: the result is an invalid value.
    EXPECT_FALSE(cache.object(QString()).isValid());

    // A damaged file reads as absent and is dropped.
    const QString damaged = folder() + QLatin1Char('/') + DiskCache::fileNameForKey(QStringLiteral("damaged"));
    {
        // Written behind the store's back under a key it was never given, so memory holds nothing
        // that could hide the damage. The block closes the file before the store reads it.
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{not an archive");
    }
    EXPECT_FALSE(cache.object(QStringLiteral("damaged")).isValid());
    EXPECT_FALSE(QFile::exists(damaged));

    // Another key's entry under this key's file name is not answered.
    cache.setObject(QStringLiteral("value of a"), QStringLiteral("a"));
    const QString fileA = folder() + QLatin1Char('/') + DiskCache::fileNameForKey(QStringLiteral("a"));
    const QString fileB = folder() + QLatin1Char('/') + DiskCache::fileNameForKey(QStringLiteral("b"));
    // QFile::copy refuses to overwrite, so this also relies on key b having no entry yet. The copy
    // is a well-formed entry, so parsing alone cannot reject it.
    ASSERT_TRUE(QFile::copy(fileA, fileB));
    EXPECT_FALSE(cache.object(QStringLiteral("b")).isValid());
    EXPECT_EQ(cache.object(QStringLiteral("a")).toString(), QStringLiteral("value of a"));
}

using tltest::FileSizeLimit;

// A write the file system refuses (here: past the process's file size
// limit, which holds for root too) keeps the old value, in this store and on
// disk, and says why; the asynchronous form says it to its completion.
TEST_F(DiskCacheTest, AFailedOverwriteKeepsTheOldValueAndSaysWhy) {
    // Four times the limit set below, so the write is cut off whatever the archive adds around the
    // text.
    const QString big(64 * 1024, QLatin1Char('x'));
    {
        DiskCache cache(folder());
        // setObject returns an error or nothing, so a false result here means the value was
        // stored.
        EXPECT_FALSE(cache.setObject(QStringLiteral("old value"), QStringLiteral("k")));
        EXPECT_FALSE(cache.setObject(QStringLiteral("kept"), QStringLiteral("other")));
        std::optional<os::Error> error;
        std::optional<os::Error> asyncError;
        {
            // The limit applies to the whole process, so it is confined to this block; the checks
            // and the reopened store below work without it.
            FileSizeLimit limit(16 * 1024);
            ASSERT_TRUE(limit.ok());
            error = cache.setObject(big, QStringLiteral("k"));
            std::promise<void> done;
            cache.setObject(big, QStringLiteral("other"), [&](std::optional<os::Error> e) {
                asyncError = std::move(e);
                done.set_value();
            });
            std::future<void> written = done.get_future();
            // Waiting inside the block matters twice: the queued write has to run while the limit
            // still holds, and asyncError must be set before it is read below.
            waitFor(written);
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), os::kCocoaErrorDomain);
        EXPECT_EQ(error->code(), os::kFileWriteUnknownError);
        EXPECT_EQ(error->userInfo().value(os::kErrnoKey).toInt(), EFBIG);
        EXPECT_EQ(error->localizedDescription(), QStringLiteral("Cannot write into ") + folder() + ": File too large");
        ASSERT_TRUE(asyncError);
        EXPECT_EQ(asyncError->userInfo().value(os::kErrnoKey).toInt(), EFBIG);
        // This store answers with what it holds on disk.
        EXPECT_EQ(cache.object(QStringLiteral("k")).toString(), QStringLiteral("old value"));
        EXPECT_EQ(cache.object(QStringLiteral("other")).toString(), QStringLiteral("kept"));
    }
    DiskCache reopened(folder());
    EXPECT_EQ(reopened.object(QStringLiteral("k")).toString(), QStringLiteral("old value"));
    EXPECT_EQ(reopened.object(QStringLiteral("other")).toString(), QStringLiteral("kept"));
    // No temporary file of the failed writes is left either.
    EXPECT_EQ(entryFiles().size(), 2);
}

// Whether this process writes through a folder's mode bits: root's
// capability to override them (CAP_DAC_OVERRIDE, bit 1 of the effective set).
bool overridesFileModes() {
    // Takes the hexadecimal mask after the seven characters of "CapEff:" and tests bit 1. A mask
    // ending in f gives 1; one ending in d, where just that bit is missing, gives 0. If the file
    // cannot be read or has no such line, being root decides.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return ::geteuid() == 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("CapEff:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> 1) & 1;
    return ::geteuid() == 0;
}

// Set in the copy's environment to mark it as the second run. If the copy still finds the
// capability it fails on this mark, instead of starting further copies without end.
constexpr const char* kWithoutModeOverride = "TL_TEST_WITHOUT_MODE_OVERRIDE";

// Runs the current test again in a copy of this program that lacks the
// capability (setpriv drops it from the bounding set, so root's copy starts
// without it); the test fails unless the copy ran it and it passed.
void runWithoutModeOverride() {
    ASSERT_TRUE(qEnvironmentVariableIsEmpty(kWithoutModeOverride)) << "the copy without the capability still has it";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Names exactly this test, so the copy runs one test and the summary line checked at the end
    // is predictable.
    const QString filter = QStringLiteral("%1.%2").arg(test->test_suite_name(), test->name());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The copy writes no report of its own over this program's.
    for (const QString& name : environment.keys())
        if (name.startsWith(QLatin1String("GTEST_")))
            environment.remove(name);
    environment.insert(kWithoutModeOverride, QStringLiteral("1"));
    // The link is resolved here, in this process. Passed on as /proc/self/exe it would be resolved
    // by the child and would name setpriv instead of this program.
    const tltest::ProgramOutput run = tltest::runProgram(
        QStringLiteral("setpriv"),
        {"--bounding-set", "-dac_override", "--", QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
         "--gtest_filter=" + filter},
        environment);
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    // The exit code alone is not enough: GoogleTest also exits with 0 when a filter matches
    // nothing or the test was skipped.
    EXPECT_TRUE(run.out.contains("[  PASSED  ] 1 test.")) << run.out.toStdString();
}

// A folder made read-only by its mode. Root writes through mode bits, so
// there the test runs again in a process without that capability, where
// the mode stops root as it stops any other account.
TEST_F(DiskCacheTest, AReadOnlyFolderKeepsTheOldValueAndSaysWhy) {
    if (overridesFileModes()) {
        runWithoutModeOverride();
        // The copy's result is already recorded by the helper's assertions; going on here would
        // try the mode bits in a process they do not stop.
        return;
    }
    DiskCache cache(folder());
    ASSERT_FALSE(cache.setObject(QStringLiteral("old value"), QStringLiteral("k")));
    // Replacing an entry needs write permission on its folder. The execute bit stays, because
    // without it the files inside could not be opened for reading either.
    ASSERT_TRUE(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner));
    const std::optional<os::Error> error = cache.setObject(QStringLiteral("new value"), QStringLiteral("k"));
    // Restored before the assertions, since a failing ASSERT leaves the test at once and the
    // temporary folder could then not be emptied.
    QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), os::kFileWriteNoPermissionError);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Cannot write into ") + folder() + ": Permission denied");
    EXPECT_EQ(cache.object(QStringLiteral("k")).toString(), QStringLiteral("old value"));
    // A second store has nothing in memory, so this answer comes from the file itself.
    EXPECT_EQ(DiskCache(folder()).object(QStringLiteral("k")).toString(), QStringLiteral("old value"));
}

// A small tmpfs filled up, then a read-only bind mount, each in a mount
// namespace of its own (for an account other than root, inside a user
// namespace where it is root): the refused write says the file system's
// cause and the next process still reads the old value.
TEST_F(DiskCacheTest, AFullOrReadOnlyFileSystemKeepsTheOldValue) {
    // A private mount namespace keeps the mounts made below from spreading to the rest of the
    // system.
    QStringList namespaces{"-m", "--propagation", "private"};
    if (::geteuid() != 0) {
        namespaces.prepend(QStringLiteral("--map-root-user"));
        // Runs the harmless program "true" in the same kind of namespace first, so a system that
        // forbids user namespaces skips the test instead of failing it.
        const tltest::ProgramOutput probe = tltest::runProgram(QStringLiteral("unshare"), namespaces + QStringList{"true"});
        if (probe.exitCode != 0)
            GTEST_SKIP() << "this account can make no user namespace to mount in: " << probe.err.toStdString();
    }
    // The filler takes exactly the bytes df reports as available, so the next write finds no room;
    // removing it makes space for the second half. Binding the ro folder onto itself turns it into
    // a mount point, which can then be remounted read-only without affecting the rest of the
    // tmpfs. Under "set -e" a refused write must still let the child exit with 0, otherwise the
    // script would end before the reads.
    const QString script = QStringLiteral(
        "set -e\n"
        "mount -t tmpfs -o size=1m,mode=0700 tmpfs \"$1\"\n"
        "\"$2\" \"$1/store\" set k \"old value\"\n"
        "avail=$(df -B1 --output=avail \"$1\" | tail -1)\n"
        "fallocate -l \"$avail\" \"$1/filler\"\n"
        "\"$2\" \"$1/store\" set k \"new value\"\n"
        "\"$2\" \"$1/store\" get k\n"
        "rm \"$1/filler\"\n"
        "mkdir \"$1/ro\"\n"
        "\"$2\" \"$1/ro/store\" set k \"old value\"\n"
        "mount --bind \"$1/ro\" \"$1/ro\"\n"
        "mount -o remount,bind,ro \"$1/ro\"\n"
        "\"$2\" \"$1/ro/store\" set k \"new value\"\n"
        "\"$2\" \"$1/ro/store\" get k\n");
    QTemporaryDir mount;
    ASSERT_TRUE(mount.isValid());
    // The second "sh" fills $0, so the mount path becomes $1 and the child program $2. The mounts
    // vanish with the namespace when the command ends, so the temporary folder can be removed as
    // usual.
    const tltest::ProgramOutput run = tltest::runProgram(
        QStringLiteral("unshare"),
        namespaces + QStringList{"sh", "-c", script, "sh", mount.path(), QStringLiteral(DISK_CACHE_CHILD)});
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const QString store = mount.path() + "/store";
    const QString readOnly = mount.path() + "/ro/store";
    // The exact text pins the order as well: each refused write is followed by a separate process
    // that reads the old value.
    EXPECT_EQ(QString::fromUtf8(run.out), "stored\n"
                                          "failed: Cannot write into " + store + ": No space left on device\n"
                                          "value: old value\n"
                                          "stored\n"
                                          "failed: Cannot write into " + readOnly + ": Read-only file system\n"
                                          "value: old value\n");
}

// A program that queues writes and returns from main at once: the writes
// (and the one their completion queues) are finished as the application
// object goes, not cut off or left encoding among the exit handlers.
TEST_F(DiskCacheTest, WritesQueuedRightBeforeTheProgramEndsAreOnDiskAfterIt) {
    constexpr int kLessons = 20000;  // takes the worker well past main's end
    // The store is opened below only after the child has ended, so whatever is read was on disk by
    // then.
    const tltest::ProgramOutput run = tltest::runProgram(
        QStringLiteral(DISK_CACHE_CHILD), {folder(), QStringLiteral("queue"), QStringLiteral("k"), QString::number(kLessons)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(run.out), "queued\n");
    DiskCache reopened(folder());
    const QVariantList stored = reopened.object(QStringLiteral("k")).toList();
    ASSERT_EQ(stored.size(), kLessons);
    const auto last = std::dynamic_pointer_cast<DiskCacheLesson>(stored.last().value<os::ArchivablePtr>());
    ASSERT_TRUE(last);
    // The last lesson carries its own index, 19999, so the list was stored to its end and in
    // order. The ".after" key is the write queued from a completion.
    EXPECT_EQ(last->minutes, kLessons - 1);
    EXPECT_EQ(reopened.object(QStringLiteral("k.after")).toString(), QStringLiteral("written"));
}

TEST_F(DiskCacheTest, ReplacingRemovingAndRemovingAll) {
    DiskCache cache(folder());
    cache.setObject(1, QStringLiteral("k"));
    cache.setObject(2, QStringLiteral("k"));
    EXPECT_EQ(cache.object(QStringLiteral("k")).toInt(), 2);

    cache.setObject(QVariant(), QStringLiteral("k"));  // an invalid value removes
    EXPECT_FALSE(cache.object(QStringLiteral("k")).isValid());

    cache.setObject(3, QStringLiteral("k"));
    cache.removeObject(QStringLiteral("k"));
    EXPECT_FALSE(cache.object(QStringLiteral("k")).isValid());
    // Removal has to delete the file too, not just forget the value in memory.
    EXPECT_TRUE(entryFiles().isEmpty());

    // A value the archiver cannot take leaves no stale entry behind.
    cache.setObject(QStringLiteral("old"), QStringLiteral("odd"));
    // The write cannot succeed, yet the old value must not be answered either: the caller meant to
    // replace it. This differs from a write the file system refuses, which keeps the old value.
    cache.setObject(QVariant::fromValue(QPointF(1, 2)), QStringLiteral("odd"));
    EXPECT_FALSE(cache.object(QStringLiteral("odd")).isValid());

    cache.setObject(1, QStringLiteral("x"));
    cache.setObject(2, QStringLiteral("y"));
    {
        // Its name is not of the hashed form, so clearing the store has to leave it alone.
        QFile foreign(folder() + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    }
    cache.removeAllObjects();
    EXPECT_FALSE(cache.object(QStringLiteral("x")).isValid());
    EXPECT_FALSE(cache.object(QStringLiteral("y")).isValid());
    EXPECT_EQ(entryFiles(), QStringList{QStringLiteral("notes.txt")});
}

TEST_F(DiskCacheTest, MemoryLayerIsBoundedAndTheDiskKeepsEverything) {
    // Room for two values: storing c pushes out a, the oldest. Reading a brings it back from disk
    // into memory.
    DiskCache cache(folder(), 2);
    cache.setObject(1, QStringLiteral("a"));
    cache.setObject(2, QStringLiteral("b"));
    cache.setObject(3, QStringLiteral("c"));
    EXPECT_FALSE(cache.hasMemoryObject(QStringLiteral("a")));
    EXPECT_TRUE(cache.hasMemoryObject(QStringLiteral("c")));
    EXPECT_EQ(cache.object(QStringLiteral("a")).toInt(), 1);
    EXPECT_TRUE(cache.hasMemoryObject(QStringLiteral("a")));  // read back into memory

    // Clears memory before b is checked, so the test does not depend on which value had to give
    // way when a came back.
    cache.removeAllMemoryObjects();
    EXPECT_FALSE(cache.hasMemoryObject(QStringLiteral("b")));
    EXPECT_EQ(cache.object(QStringLiteral("b")).toInt(), 2);

    // A limit of 0 keeps nothing in memory, so even a value just written is read from disk. It
    // gets a folder of its own to stay apart from the first store.
    DiskCache noMemory(root.path() + QStringLiteral("/bare"), 0);
    noMemory.setObject(5, QStringLiteral("k"));
    EXPECT_FALSE(noMemory.hasMemoryObject(QStringLiteral("k")));
    EXPECT_EQ(noMemory.object(QStringLiteral("k")).toInt(), 5);
}

TEST_F(DiskCacheTest, AsynchronousOperationsCompleteInOrderOnABackgroundThread) {
    DiskCache cache(folder());
    const auto caller = std::this_thread::get_id();
    std::vector<int> order;  // written only on the store's queue, read after the last completion
    std::promise<void> stored;
    std::promise<std::pair<QString, QVariant>> read;
    std::promise<QString> removed;
    std::promise<QVariant> readAfterRemove;
    std::promise<bool> onBackground;

    // Four operations on one key are queued without waiting in between, so the results depend on
    // their order: the first read must see the value and the second must not.
    cache.setObject(QStringLiteral("value"), QStringLiteral("a/key"), [&]() {
        order.push_back(1);
        onBackground.set_value(std::this_thread::get_id() != caller && !os::isMainThread());
        stored.set_value();
    });
    cache.object(QStringLiteral("a/key"), [&](const QString& key, const QVariant& object) {
        order.push_back(2);
        read.set_value({key, object});
    });
    cache.removeObject(QStringLiteral("a/key"), [&](const QString& key) {
        order.push_back(3);
        removed.set_value(key);
    });
    // This completion is the last to touch the captured locals; the test waits for it before it
    // returns, so none of the references dangle.
    cache.object(QStringLiteral("a/key"), [&](const QString&, const QVariant& object) {
        order.push_back(4);
        readAfterRemove.set_value(object);
    });

    auto storedFuture = stored.get_future();
    auto readFuture = read.get_future();
    auto removedFuture = removed.get_future();
    auto afterFuture = readAfterRemove.get_future();
    auto backgroundFuture = onBackground.get_future();
    waitFor(storedFuture);
    EXPECT_TRUE(waitFor(backgroundFuture));
    const auto [key, object] = waitFor(readFuture);
    EXPECT_EQ(key, QStringLiteral("a/key"));
    EXPECT_EQ(object.toString(), QStringLiteral("value"));
    EXPECT_EQ(waitFor(removedFuture), QStringLiteral("a/key"));
    EXPECT_FALSE(waitFor(afterFuture).isValid());
    // Fulfilling a promise happens before the wait on its future returns, so the pushes made ahead
    // of it are visible here without a lock.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(DiskCacheTest, SynchronousCallsSeeEarlierAsynchronousOnes) {
    DiskCache cache(folder(), 0);  // every read goes to the disk
    // All fifty writes go to one key, so a synchronous read that overtook the queue would show an
    // earlier number than 49.
    for (int i = 0; i < 50; ++i)
        cache.setObject(i, QStringLiteral("counter"), [] {});
    EXPECT_EQ(cache.object(QStringLiteral("counter")).toInt(), 49);
    cache.removeAllObjects([] {});
    EXPECT_FALSE(cache.containsObject(QStringLiteral("counter")));
}

TEST_F(DiskCacheTest, ACompletionMayCallTheStoreAgain) {
    DiskCache cache(folder());
    std::promise<QVariant> nested;
    cache.setObject(QStringLiteral("first"), QStringLiteral("k"), [&]() {
        // Synchronous from the store's own queue: runs at once, no deadlock.
        cache.setObject(QStringLiteral("second"), QStringLiteral("k"));
        // Fulfilled from inside the completion, so the test can only finish if neither nested call
        // waits for the queue it is running on.
        nested.set_value(cache.object(QStringLiteral("k")));
    });
    auto future = nested.get_future();
    EXPECT_EQ(waitFor(future).toString(), QStringLiteral("second"));
}

TEST_F(DiskCacheTest, PendingWritesFinishAfterTheStoreIsDropped) {
    // Declared outside the block because its completion may run after the store object is gone.
    std::promise<void> last;
    {
        DiskCache cache(folder());
        for (int i = 0; i < 20; ++i)
            cache.setObject(i, QStringLiteral("key%1").arg(i));
        // The first loop stored i and this one queues i * 10, so a dropped write shows: key7 would
        // still hold 7 instead of 70.
        for (int i = 0; i < 19; ++i)
            cache.setObject(i * 10, QStringLiteral("key%1").arg(i), [] {});
        cache.setObject(190, QStringLiteral("key19"), [&] { last.set_value(); });
    }
    auto future = last.get_future();
    waitFor(future);
    DiskCache reopened(folder());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(reopened.object(QStringLiteral("key%1").arg(i)).toInt(), i * 10);
}

TEST_F(DiskCacheTest, ManyThreadsShareOneStore) {
    // Six threads use five keys each, 30 in all, against room for 8 values, so entries keep being
    // pushed out and read back while the threads run.
    DiskCache cache(folder(), 8);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < 40; ++i) {
                // Each thread has keys of its own, so whatever the others do, a read must give
                // back the number this thread has just written.
                const QString key = QStringLiteral("t%1/%2").arg(t).arg(i % 5);
                cache.setObject(i, key);
                if (cache.object(key).toInt() != i)
                    ++mismatches;
                // Mixes queued reads in with the synchronous calls, at i = 0, 7, 14 and so on up
                // to 35.
                if (i % 7 == 0)
                    cache.object(key, [](const QString&, const QVariant&) {});
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    // The last round, i = 39, falls on key 39 % 5 = 4, so that key must end at 39 in every
    // thread's group.
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(cache.object(QStringLiteral("t%1/4").arg(t)).toInt(), 39);
}

}  // namespace
