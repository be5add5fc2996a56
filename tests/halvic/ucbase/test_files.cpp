/*
 * Checks the three file implementations behind one interface: one on the C library's streams, one
 * that adds its own buffer, and one that reads from a string in memory. The tests compare return
 * values, the logical position, the bytes still buffered, the size on disk and the captured log.
 * Written data passes from the object's buffer through the C library to the kernel, so the moment
 * at which bytes or errors show depends on which of these steps has run. The lock tests need a
 * second owner, so they fork children or take a different kind of lock.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "logcapture.h"
#include "refctl.h"
#include "timesource.h"
#include "ucbufferfile.h"
#include "ucfile.h"
#include "ucfilesimple.h"

namespace {

// Gives each test a fresh directory of its own and deletes it with its contents afterwards, so
// tests can reuse simple file names without seeing each other's files.
class UCFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = ::testing::TempDir() + "hvfiles-XXXXXX";
        // mkdtemp replaces the trailing X characters in place, so it needs a writable,
        // NUL-terminated copy of the template.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        m_dir = buf.data();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }

    // Asks the kernel for the size, so bytes still held in the object's or the C library's buffer
    // do not count. A result of -1 tells a missing file from an empty one, which gives 0.
    static int64_t DiskSize(const std::string& path)
    {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    }

    // Builds repeatable text whose i / 251 term shifts the letters at every 251st byte, so a
    // misplaced block shows up. Index 250 gives 'i' and index 251 gives 'q', where the plain step
    // of 7 would give 'p'. Bytes 1024 apart differ by 22 or 23 letters modulo 26, so swapped
    // 1024-byte buffers cannot compare equal.
    static std::string Pattern(size_t n)
    {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i)
            s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
        return s;
    }

    std::string WriteFixture(const std::string& name, const std::string& content) const
    {
        std::string path = PathOf(name);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // it, so the content is on disk before the caller opens the path.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::string m_dir;
};

// Hands the new object to a smart pointer at once, so leaving the scope drops the reference; the
// destructor test relies on this.
CSmartPointer<IUCFile> Make(int type)
{
    return CSmartPointer<IUCFile>(CreateUCFile(type));
}

} // namespace

TEST(UCFileFactory, PicksTheImplementationByNumber)
{
    struct Case {
        int type;
        bool simple, buffer, memory;
    } cases[] = {
        {UC_FILE_SIMPLE, true, false, false},
        {UC_FILE_BUFFER, false, true, false},
        {UC_FILE_MEMORY, false, false, true},
    };
    for (const auto& c : cases) {
        CSmartPointer<IUCFile> f = Make(c.type);
        ASSERT_TRUE(f) << c.type;
        // All three casts are checked for each type, so the test would also notice one
        // implementation being derived from another.
        EXPECT_EQ(dynamic_cast<CUCFileSimple*>(f.Get()) != nullptr, c.simple) << c.type;
        EXPECT_EQ(dynamic_cast<CUCBufferFile*>(f.Get()) != nullptr, c.buffer) << c.type;
        EXPECT_EQ(dynamic_cast<CUCFileMemory*>(f.Get()) != nullptr, c.memory) << c.type;
    }
    // Numbers on either side of the known types give a null pointer, not a default implementation.
    EXPECT_EQ(CreateUCFile(3), nullptr);
    EXPECT_EQ(CreateUCFile(-1), nullptr);

    // Count 0 at creation: the first holder's reference is the only one.
    IUCFile* raw = CreateUCFile(UC_FILE_MEMORY);
    EXPECT_EQ(raw->AddReference(), 1u);
    // This gives up the last reference, so raw must not be used afterwards.
    EXPECT_EQ(raw->ReleaseReference(), 0u);
}

// ---- simple file -------------------------------------------------------------

TEST_F(UCFileTest, SimpleFileWritesReadsAndSeeks)
{
    std::string path = PathOf("simple.bin");
    CSmartPointer<IUCFile> f = Make(UC_FILE_SIMPLE);
    // The mode creates or empties the file and allows reading too, so one handle can write the
    // text and read it back.
    ASSERT_EQ(f->fopen(path, "w+b"), RV_OK);
    EXPECT_EQ(f->GetFileName(), path);
    EXPECT_EQ(f->fwrite("hello ", 6), 6);
    EXPECT_EQ(f->fwrite(std::string("world")), 5);
    EXPECT_EQ(f->ftell(), 11);
    EXPECT_EQ(f->fflush(), RV_OK);
    // A C stream needs a flush or a reposition between writing and reading. Five back from the end
    // at 11 is offset 6, the start of "world".
    EXPECT_EQ(f->fseek(-5, SEEK_END), RV_OK);
    char buf[16] = {};
    // Asking for 16 bytes with 5 left makes a short read, and running into the end is what sets
    // the end-of-file state checked below. The zeroed array supplies the string terminator.
    EXPECT_EQ(f->fread(buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_NE(f->feof(), 0);
    EXPECT_EQ(f->fopen(path, "rb"), RV_ERROR_ALREADY_INITIALIZED);
    EXPECT_EQ(f->fclose(), RV_OK);
    EXPECT_EQ(DiskSize(path), 11);
}

TEST_F(UCFileTest, SimpleFileOpenFailureKeepsTheName)
{
    // The directory "missing" does not exist, so the open must fail; the name is still stored, and
    // a caller can ask which file was meant.
    std::string path = PathOf("missing/none.bin");
    CSmartPointer<IUCFile> f = Make(UC_FILE_SIMPLE);
    EXPECT_EQ(f->fopen(path, "rb"), RV_ERROR_IO_FAILED);
    EXPECT_EQ(f->GetFileName(), path);
}

TEST_F(UCFileTest, SimpleFileSeekFailureIsReported)
{
    CSmartPointer<IUCFile> f = Make(UC_FILE_SIMPLE);
    ASSERT_EQ(f->fopen(WriteFixture("s.bin", "abc"), "rb"), RV_OK);
    // A position before the start and an unknown origin fail alike, and the later seek to 1 shows
    // that the handle stays usable after both.
    EXPECT_EQ(f->fseek(-10, SEEK_SET), RV_ERROR_FAILURE);
    EXPECT_EQ(f->fseek(0, 7), RV_ERROR_FAILURE);
    EXPECT_EQ(f->fseek(1, SEEK_SET), RV_OK);
    EXPECT_EQ(f->ftell(), 1);
}

// The two disk-backed kinds differ when closed: the simple file answers reads and writes with 0,
// the buffered one with -1. In both, ftell gives -1, feof gives 1, and closing a file that was not
// opened succeeds.
TEST_F(UCFileTest, ClosedFilesAnswerWithTheirClosedValues)
{
    char buf[4];
    CSmartPointer<IUCFile> simple = Make(UC_FILE_SIMPLE);
    EXPECT_EQ(simple->fseek(0, SEEK_SET), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(simple->fflush(), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(simple->fwrite("x", 1), 0);
    EXPECT_EQ(simple->fread(buf, 4), 0);
    EXPECT_EQ(simple->ftell(), -1);
    EXPECT_EQ(simple->feof(), 1);
    EXPECT_EQ(simple->fclose(), RV_OK);

    CSmartPointer<IUCFile> buffered = Make(UC_FILE_BUFFER);
    EXPECT_EQ(buffered->fseek(0, SEEK_SET), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(buffered->fflush(), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(buffered->fwrite("x", 1), -1);
    EXPECT_EQ(buffered->fread(buf, 4), -1);
    EXPECT_EQ(buffered->ftell(), -1);
    EXPECT_EQ(buffered->feof(), 1);
    // Locking a closed buffered file is reported as an invalid argument, while its seek and flush
    // report a wrong status.
    EXPECT_EQ(buffered->Lock(true, false), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(buffered->fclose(), RV_OK);
}

TEST_F(UCFileTest, FailuresAndMisuseAreLogged)
{
    LogCapture log;
    std::string missing = PathOf("none.bin");
    CSmartPointer<IUCFile> simple = Make(UC_FILE_SIMPLE);
    EXPECT_EQ(simple->fopen(missing, "rb"), RV_ERROR_IO_FAILED);
    // The tail of the message is the C library's text for a missing file, so the expected line
    // combines path, mode and reason.
    EXPECT_EQ(log.Count("WARN: CUCFileSimple::fopen,file=" + missing + ",flag=rb,err=No such file or directory"), 1);

    std::string path = WriteFixture("present.bin", "abc");
    // Closing after a failed open succeeds, since there is no stream to close.
    ASSERT_EQ(simple->fclose(), RV_OK);
    CSmartPointer<IUCFile> open = Make(UC_FILE_SIMPLE);
    ASSERT_EQ(open->fopen(path, "rb"), RV_OK);
    EXPECT_EQ(open->fopen(path, "rb"), RV_ERROR_ALREADY_INITIALIZED);
    // The source file name and the asserted expression are matched separately, which leaves the
    // text between them unchecked.
    EXPECT_EQ(log.Count("ERROR: ucfilesimple.cpp:"), 1);
    EXPECT_EQ(log.Count(" Assert failed: !m_fp"), 1);

    // Emptying the capture lets the next checks see only what the buffered file logs; otherwise
    // the earlier messages would break the empty-log check.
    log.Clear();
    CSmartPointer<IUCFile> buffered = Make(UC_FILE_BUFFER);
    EXPECT_EQ(buffered->fopen(missing, "rb"), RV_ERROR_IO_FAILED);
    EXPECT_TRUE(log.Lines().empty());   // silently
    EXPECT_EQ(buffered->ftell(), -1);
    EXPECT_EQ(log.Count("ucbufferfile.cpp:"), 1);
    EXPECT_EQ(log.Count(" Assert failed: m_fp"), 1);

    ASSERT_EQ(buffered->fopen(path, "rb"), RV_OK);
    EXPECT_EQ(buffered->fseek(-10, SEEK_SET), RV_ERROR_FAILURE);
    // The match stops after "0x" because the object's address changes from run to run.
    EXPECT_EQ(log.Count("INFO: CUCBufferFile::fseek, offset=-10, errrason=Invalid argument this=0x"), 1);

    log.Clear();
    CSmartPointer<IUCFile> memory = Make(UC_FILE_MEMORY);
    EXPECT_EQ(memory->fopen("abc", ""), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(log.Count(" Assert failed: !flag.empty()"), 1);
}

// ---- buffered file: writing ----------------------------------------------------

TEST_F(UCFileTest, BufferedWritesStayInMemoryUntilClose)
{
    std::string path = PathOf("w.bin");
    CSmartPointer<IUCFile> f = Make(UC_FILE_BUFFER);
    ASSERT_EQ(f->fopen(path, "wb"), RV_OK);
    // A second open is refused here with a wrong status, whereas the simple file answers that it
    // is already initialized.
    EXPECT_EQ(f->fopen(path, "wb"), RV_ERROR_WRONG_STATUS);
    std::string data = Pattern(100);
    EXPECT_EQ(f->fwrite(data.data(), 100), 100);
    // The open has already created the file, so its size is 0 and not -1. The position still
    // counts the 100 bytes waiting in the buffer.
    EXPECT_EQ(DiskSize(path), 0);
    EXPECT_EQ(f->ftell(), 100);
    EXPECT_EQ(f->fclose(), RV_OK);
    EXPECT_EQ(DiskSize(path), 100);
}

TEST_F(UCFileTest, BufferedWriteOfSeventyThousandBytesWritesOneFullBuffer)
{
    std::string path = PathOf("big2.bin");
    // The typed pointer is kept to read BufferedBytes, while the smart pointer beside it owns the
    // object.
    auto* file = new CUCBufferFile();
    CSmartPointer<IUCFile> f(file);
    ASSERT_EQ(f->fopen(path, "wb"), RV_OK);
    std::string data = Pattern(70000);
    EXPECT_EQ(f->fwrite(data), 70000);
    // One full buffer went out (the C library passes whole blocks straight on).
    EXPECT_EQ(DiskSize(path), 65536);
    // Of the 70000 bytes, 65536 have left and 70000 - 65536 = 4464 remain; the position is the sum
    // of both parts.
    EXPECT_EQ(file->BufferedBytes(), 4464u);
    EXPECT_EQ(f->ftell(), 70000);
    EXPECT_EQ(f->fclose(), RV_OK);
    std::ifstream in(path, std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, data);
}

// The requested size is held between 1024 and 65536, and the remainder after whole buffers stays
// in memory. With 4096, a write of 10000 sends out 8192 and keeps 1808. A write that fills the
// buffer exactly sends it out at once, hence 0 in the last case.
TEST_F(UCFileTest, BufferSizeIsClampedAndDecidesWhenTheDiskIsWritten)
{
    struct Case {
        uint32_t size;
        size_t write;
        uint32_t stillBuffered;
    } cases[] = {
        {100, 1500, 1500 - 1024},          // raised to 1,024
        {1000000, 70000, 70000 - 65536},   // cut to 65,536
        {4096, 10000, 10000 - 2 * 4096},
        {1024, 1024, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto* file = new CUCBufferFile();
        CSmartPointer<IUCFile> f(file);
        ASSERT_EQ(f->fopen(PathOf("size" + std::to_string(n++)), "wb"), RV_OK);
        f->SetBufferSize(c.size);
        std::string data = Pattern(c.write);
        EXPECT_EQ(f->fwrite(data), static_cast<int64_t>(c.write));
        EXPECT_EQ(file->BufferedBytes(), c.stillBuffered) << c.size;
    }
}

TEST_F(UCFileTest, BufferedBytesReachTheDiskWithTheFirstWriteAfterFiveSeconds)
{
    // The manual clock is in place before the file is opened, so the buffer's age moves only when
    // the test advances it.
    CScopedManualTime clock;
    std::string path = PathOf("timed.bin");
    auto* file = new CUCBufferFile();
    CSmartPointer<IUCFile> f(file);
    ASSERT_EQ(f->fopen(path, "wb"), RV_OK);
    EXPECT_EQ(f->fwrite("0123456789", 10), 10);
    clock.AdvanceMs(5000);   // exactly 5 s: not yet
    // The limit must be exceeded, not just reached, so this byte joins the ten already waiting.
    EXPECT_EQ(f->fwrite("a", 1), 1);
    EXPECT_EQ(file->BufferedBytes(), 11u);
    clock.AdvanceMs(1000);
    // At 6 seconds the limit is passed, and the new byte goes out together with the 11 older ones,
    // leaving nothing buffered.
    EXPECT_EQ(f->fwrite("b", 1), 1);
    EXPECT_EQ(file->BufferedBytes(), 0u);
    // Leaving the object's buffer is not yet reaching the disk, because the C library may hold the
    // 12 bytes until this flush.
    EXPECT_EQ(f->fflush(), RV_OK);
    EXPECT_EQ(DiskSize(path), 12);
}

TEST_F(UCFileTest, BufferedFlushAndSeekWriteOutFirst)
{
    std::string path = PathOf("flush.bin");
    auto* file = new CUCBufferFile();
    CSmartPointer<IUCFile> f(file);
    ASSERT_EQ(f->fopen(path, "w+b"), RV_OK);
    f->fwrite(std::string("abcdef"));
    EXPECT_EQ(f->fflush(), RV_OK);
    EXPECT_EQ(DiskSize(path), 6);
    f->fwrite(std::string("XY"));
    EXPECT_EQ(f->fseek(1, SEEK_SET), RV_OK);   // "XY" lands before the seek
    f->fwrite(std::string("Z"));
    // The seek put the position at 1 and the buffered "Z" adds one. It replaces the "b" of
    // "abcdefXY", which gives the final text below.
    EXPECT_EQ(f->ftell(), 2);
    EXPECT_EQ(f->fclose(), RV_OK);
    std::ifstream in(path, std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, "aZcdefXY");
}

TEST_F(UCFileTest, BufferedFileDestructorWritesOut)
{
    std::string path = PathOf("dtor.bin");
    {
        // The block ends without fclose, so releasing the only reference must write out the
        // buffered bytes.
        CSmartPointer<IUCFile> f = Make(UC_FILE_BUFFER);
        ASSERT_EQ(f->fopen(path, "wb"), RV_OK);
        f->fwrite(std::string("kept"));
    }
    EXPECT_EQ(DiskSize(path), 4);
}

// ---- failed writes and closes --------------------------------------------------

TEST(UCFileFailures, WritesToAFullDiskAreReported)
{
    // This Linux device opens normally but refuses written data with a disk-full error, which
    // makes write failures repeatable.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    std::string data(70000, 'x');

    // Our buffer fills and the disk refuses it.
    CSmartPointer<IUCFile> big = Make(UC_FILE_BUFFER);
    ASSERT_EQ(big->fopen("/dev/full", "wb"), RV_OK);
    // The data is larger than the buffer, so part of it must go to the device during this call and
    // the error appears at once.
    EXPECT_EQ(big->fwrite(data), -1);

    // A small write is only noticed when it leaves the buffer.
    CSmartPointer<IUCFile> flushed = Make(UC_FILE_BUFFER);
    ASSERT_EQ(flushed->fopen("/dev/full", "wb"), RV_OK);
    EXPECT_EQ(flushed->fwrite("abc", 3), 3);
    EXPECT_EQ(flushed->fflush(), RV_ERROR_IO_FAILED);

    CSmartPointer<IUCFile> closed = Make(UC_FILE_BUFFER);
    ASSERT_EQ(closed->fopen("/dev/full", "wb"), RV_OK);
    EXPECT_EQ(closed->fwrite("abc", 3), 3);
    // The close reports the lost data but still ends the open state, so a caller cannot try again
    // on the same handle.
    EXPECT_EQ(closed->fclose(), RV_ERROR_IO_FAILED);
    EXPECT_EQ(closed->ftell(), -1);   // closed all the same

    CSmartPointer<IUCFile> simple = Make(UC_FILE_SIMPLE);
    ASSERT_EQ(simple->fopen("/dev/full", "wb"), RV_OK);
    EXPECT_EQ(simple->fwrite("abc", 3), 3);   // held by the C library
    EXPECT_EQ(simple->fflush(), RV_ERROR_IO_FAILED);
    EXPECT_EQ(simple->fwrite("abc", 3), 3);
    EXPECT_EQ(simple->fclose(), RV_ERROR_IO_FAILED);
}

TEST(UCFileFailures, TimedWriteOutToAFullDiskIsReported)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    CScopedManualTime clock;
    CSmartPointer<IUCFile> f = Make(UC_FILE_BUFFER);
    ASSERT_EQ(f->fopen("/dev/full", "wb"), RV_OK);
    // With a size of 1024, the 1000 bytes and the one added later do not fill the buffer, so time
    // alone causes the write-out.
    f->SetBufferSize(1024);
    std::string chunk(1000, 'x');
    EXPECT_EQ(f->fwrite(chunk), 1000);
    clock.AdvanceMs(6000);
    // The 1,000 buffered bytes go out now; the C library takes them, so its
    // close is where the full disk shows.
    EXPECT_EQ(f->fwrite("y", 1), 1);
    EXPECT_EQ(f->fclose(), RV_ERROR_IO_FAILED);
}

// ---- buffered file: reading ----------------------------------------------------

TEST_F(UCFileTest, BufferedReadAndRelativeSeekAccountForTheBuffer)
{
    std::string content = Pattern(1000);
    CSmartPointer<IUCFile> f = Make(UC_FILE_BUFFER);
    ASSERT_EQ(f->fopen(WriteFixture("r.bin", content), "rb"), RV_OK);
    char first[188];
    // The first read fills the buffer with the whole 1000-byte file, so the stream underneath
    // stands at 1000 while the reader is at 188. Both ftell and a relative seek must allow for the
    // 812 unread bytes.
    EXPECT_EQ(f->fread(first, 188), 188);
    EXPECT_EQ(f->ftell(), 188);
    EXPECT_EQ(f->fseek(-188, SEEK_CUR), RV_OK);
    EXPECT_EQ(f->ftell(), 0);
    char again[188];
    EXPECT_EQ(f->fread(again, 188), 188);
    EXPECT_EQ(std::string(first, 188), std::string(again, 188));
    EXPECT_EQ(std::string(first, 188), content.substr(0, 188));
    // Relative seeks count from the reader's place, so 188 + 100 gives 288.
    EXPECT_EQ(f->fseek(100, SEEK_CUR), RV_OK);
    EXPECT_EQ(f->ftell(), 288);
    EXPECT_EQ(f->fread(again, 10), 10);
    EXPECT_EQ(std::string(again, 10), content.substr(288, 10));
}

TEST_F(UCFileTest, BufferedReadRefillsAcrossBuffersAndReachesTheEnd)
{
    std::string content = Pattern(5000);
    CSmartPointer<IUCFile> f = Make(UC_FILE_BUFFER);
    ASSERT_EQ(f->fopen(WriteFixture("r2.bin", content), "rb"), RV_OK);
    // Reads of 700 against a buffer of 1024 make the second read, bytes 700 to 1399, straddle a
    // refill. The 5000 bytes arrive as seven full reads, one of 100, and then 0, which ends the
    // loop.
    f->SetBufferSize(1024);
    std::string back;
    char buf[700];
    int64_t n;
    EXPECT_EQ(f->fread(buf, 0), 0);
    while ((n = f->fread(buf, sizeof buf)) > 0)
        back.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(back, content);
    EXPECT_EQ(f->feof(), 1);
    EXPECT_EQ(f->ftell(), 5000);

    // A read larger than the buffer is satisfied whole.
    EXPECT_EQ(f->fseek(0, SEEK_SET), RV_OK);
    EXPECT_EQ(f->feof(), 0);
    std::string all(6000, '\0');
    EXPECT_EQ(f->fread(all.data(), 6000), 5000);
    EXPECT_EQ(all.substr(0, 5000), content);
}

TEST_F(UCFileTest, BufferedSeekFailureIsReported)
{
    CSmartPointer<IUCFile> f = Make(UC_FILE_BUFFER);
    ASSERT_EQ(f->fopen(WriteFixture("r3.bin", "abc"), "rb"), RV_OK);
    EXPECT_EQ(f->fseek(-10, SEEK_SET), RV_ERROR_FAILURE);
    // The reader is still at 0 after the first failure, so this relative seek would also land
    // before the start.
    EXPECT_EQ(f->fseek(-10, SEEK_CUR), RV_ERROR_FAILURE);
}

TEST_F(UCFileTest, DirectWriteInReadModeLandsWhereTheReaderIs)
{
    std::string path = WriteFixture("rw.bin", "0123456789");
    CSmartPointer<IUCFile> f = Make(UC_FILE_BUFFER);
    ASSERT_EQ(f->fopen(path, "r+b"), RV_OK);
    char buf[3];
    EXPECT_EQ(f->fread(buf, 3), 3);   // the refill read the whole file
    // The refill left the stream at 10 with 7 bytes unread, so the write must first step back to
    // 3. Without that, "AB" would be appended after the "9".
    EXPECT_EQ(f->fwrite("AB", 2), 2);
    EXPECT_EQ(f->fclose(), RV_OK);
    std::ifstream in(path, std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, "012AB56789");
}

TEST_F(UCFileTest, DirectReadInWriteModeSeesBufferedWrites)
{
    std::string path = PathOf("wr.bin");
    CSmartPointer<IUCFile> f = Make(UC_FILE_BUFFER);
    ASSERT_EQ(f->fopen(path, "w+b"), RV_OK);
    f->fwrite(std::string("hello"));
    // The seek writes out the buffered text before moving to the start; without it the direct read
    // would find an empty file.
    EXPECT_EQ(f->fseek(0, SEEK_SET), RV_OK);
    char buf[8] = {};
    EXPECT_EQ(f->fread(buf, 5), 5);
    EXPECT_STREQ(buf, "hello");
}

// ---- memory file ----------------------------------------------------------------

TEST(UCFileMemory, ReadsItsContentInPieces)
{
    CSmartPointer<IUCFile> f = Make(UC_FILE_MEMORY);
    // For the memory file the first argument is the content itself, not a path, which is why the
    // file name stays empty.
    ASSERT_EQ(f->fopen("abc", "rb"), RV_OK);
    EXPECT_EQ(f->GetFileName(), "");
    char buf[4] = {};
    EXPECT_EQ(f->fread(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");
    EXPECT_EQ(f->feof(), 0);
    // One byte is left, so the read returns 1 instead of failing, and the empty read after it
    // leaves the position at 3.
    EXPECT_EQ(f->fread(buf, 2), 1);
    EXPECT_EQ(buf[0], 'c');
    EXPECT_EQ(f->fread(buf, 2), 0);
    EXPECT_EQ(f->feof(), 1);
    EXPECT_EQ(f->ftell(), 3);
}

// Modes that would write are refused as not implemented, while an empty mode is an invalid
// argument. On an open file, fwrite returns the same error code in place of a byte count.
TEST(UCFileMemory, RefusesWritingAndBadModes)
{
    struct Case {
        const char* mode;
        int rv;
    } cases[] = {{"wb", RV_ERROR_NOT_IMPLEMENTED}, {"ab", RV_ERROR_NOT_IMPLEMENTED},
                 {"w+", RV_ERROR_NOT_IMPLEMENTED}, {"", RV_ERROR_INVALID_ARG},
                 {"r", RV_OK},                      {"rb", RV_OK}};
    for (const auto& c : cases) {
        CSmartPointer<IUCFile> f = Make(UC_FILE_MEMORY);
        EXPECT_EQ(f->fopen("abc", c.mode), c.rv) << c.mode;
    }
    CSmartPointer<IUCFile> f = Make(UC_FILE_MEMORY);
    ASSERT_EQ(f->fopen("abc", "rb"), RV_OK);
    EXPECT_EQ(f->fwrite("x", 1), RV_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(f->fwrite(std::string("x")), RV_ERROR_NOT_IMPLEMENTED);
    EXPECT_EQ(f->fclose(), RV_OK);
    // Flush and lock still succeed after the close, unlike on the disk-backed files.
    EXPECT_EQ(f->fflush(), RV_OK);
    EXPECT_EQ(f->Lock(true, true), RV_OK);
}

TEST(UCFileMemory, SeeksLikeTheCLibraryWithinTheContent)
{
    // The extreme offsets test the range check itself. Adding kMax to position 1 overflows 64
    // bits, and cutting kMin to 32 bits would leave 0, which would pass as a valid seek.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        int32_t start;
        int64_t offset;
        int origin;
        int rv;
        int32_t position;   // afterwards
    } cases[] = {
        {0, 0, SEEK_SET, RV_OK, 0},
        {0, 6, SEEK_SET, RV_OK, 6},
        {0, 7, SEEK_SET, RV_ERROR_INVALID_ARG, 0},   // beyond the end
        {3, -1, SEEK_SET, RV_ERROR_INVALID_ARG, 3},  // before the start
        {2, 3, SEEK_CUR, RV_OK, 5},
        {2, -2, SEEK_CUR, RV_OK, 0},
        {2, -3, SEEK_CUR, RV_ERROR_INVALID_ARG, 2},
        {2, 5, SEEK_CUR, RV_ERROR_INVALID_ARG, 2},
        {0, 0, SEEK_END, RV_OK, 6},                  // the end itself
        {0, -2, SEEK_END, RV_OK, 4},                 // the C way: length + offset
        {0, -6, SEEK_END, RV_OK, 0},
        {0, -7, SEEK_END, RV_ERROR_INVALID_ARG, 0},
        {1, 2, SEEK_END, RV_ERROR_INVALID_ARG, 1},
        {1, 0, 3, RV_ERROR_INVALID_ARG, 1},          // unknown origin
        {1, kMax, SEEK_CUR, RV_ERROR_INVALID_ARG, 1},
        {1, kMin, SEEK_END, RV_ERROR_INVALID_ARG, 1},
        {1, kMin, SEEK_CUR, RV_ERROR_INVALID_ARG, 1},
    };
    for (const auto& c : cases) {
        CSmartPointer<IUCFile> f = Make(UC_FILE_MEMORY);
        ASSERT_EQ(f->fopen("abcdef", "rb"), RV_OK);
        // Several cases start away from 0, so a refused seek that wrongly reset the position would
        // be noticed; a failure must leave it unchanged.
        ASSERT_EQ(f->fseek(c.start, SEEK_SET), RV_OK);
        EXPECT_EQ(f->fseek(c.offset, c.origin), c.rv) << c.start << " " << c.offset << " " << c.origin;
        EXPECT_EQ(f->ftell(), c.position) << c.start << " " << c.offset << " " << c.origin;
    }

    CSmartPointer<IUCFile> f = Make(UC_FILE_MEMORY);
    ASSERT_EQ(f->fopen("abcdef", "rb"), RV_OK);
    ASSERT_EQ(f->fseek(-2, SEEK_END), RV_OK);
    char buf[4] = {};
    EXPECT_EQ(f->fread(buf, 4), 2);
    EXPECT_EQ(std::string(buf, 2), "ef");
}

// ---- advisory locks -------------------------------------------------------------

namespace {

// Asks, from a forked child, whether another owner holds a lock on the file.
// Exit code 1: a write lock is held by `holder`; 0: the file is free.
int ProbeLockFromChild(const std::string& path, pid_t holder)
{
    // F_GETLK does not report locks held by the calling process itself, and a forked child does
    // not inherit its parent's record locks, so the child can act as the other owner.
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(path.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        // The zeroed start and length cover the whole file. The call overwrites fl with a
        // conflicting lock, or sets its type to F_UNLCK if there is none.
        if (fd < 0 || fcntl(fd, F_GETLK, &fl) != 0)
            _exit(2);
        if (fl.l_type == F_UNLCK)
            _exit(0);
        // Code 3 means a lock of another type or owner. _exit skips the exit handlers and stream
        // flushing that the child copied from the parent.
        _exit(fl.l_type == F_WRLCK && fl.l_pid == holder ? 1 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(UCFileTest, LocksAreSeenByAnotherProcess)
{
    for (int type : {UC_FILE_SIMPLE, UC_FILE_BUFFER}) {
        std::string path = WriteFixture("lock" + std::to_string(type), "data");
        CSmartPointer<IUCFile> f = Make(type);
        ASSERT_EQ(f->fopen(path, "r+b"), RV_OK);
        // Probing before the first lock shows that the later result of 1 comes from Lock and not
        // from the setup.
        EXPECT_EQ(ProbeLockFromChild(path, getpid()), 0) << type;
        EXPECT_EQ(f->Lock(true, false), RV_OK);
        EXPECT_EQ(ProbeLockFromChild(path, getpid()), 1) << type;
        EXPECT_EQ(f->Lock(false, false), RV_OK);
        EXPECT_EQ(ProbeLockFromChild(path, getpid()), 0) << type;
        // Nobody else holds the file, so the waiting form gets the lock without blocking.
        EXPECT_EQ(f->Lock(true, true), RV_OK);
        EXPECT_EQ(ProbeLockFromChild(path, getpid()), 1) << type;
        EXPECT_EQ(f->fclose(), RV_OK);   // closing drops the lock
        EXPECT_EQ(ProbeLockFromChild(path, getpid()), 0) << type;
    }
}

TEST_F(UCFileTest, LockIsSeenThroughASecondDescriptor)
{
    std::string path = WriteFixture("lockfd", "data");
    CSmartPointer<IUCFile> f = Make(UC_FILE_BUFFER);
    ASSERT_EQ(f->fopen(path, "r+b"), RV_OK);
    ASSERT_EQ(f->Lock(true, false), RV_OK);

    // An open-file-description lock on another descriptor is a different
    // owner, so it conflicts with ours even inside this process.
    int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Zeroing matters beyond the range, because the open-file-description commands require l_pid
    // to be 0.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &fl), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EACCES);

    ASSERT_EQ(f->Lock(false, false), RV_OK);
    // The same request now succeeds, which shows that the earlier refusal came from our lock.
    EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
    // This comes after the unlock because closing any descriptor of a file drops the process's
    // record locks on it, including one taken through f.
    close(fd);
}

TEST_F(UCFileTest, SecondProcessWaitsForTheLock)
{
    std::string path = WriteFixture("lockwait", "data");
    CSmartPointer<IUCFile> f = Make(UC_FILE_SIMPLE);
    ASSERT_EQ(f->fopen(path, "r+b"), RV_OK);
    ASSERT_EQ(f->Lock(true, false), RV_OK);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        // The child opens the file for itself and uses the other implementation, so this also
        // shows that the two kinds respect each other's locks.
        CSmartPointer<IUCFile> child = Make(UC_FILE_BUFFER);
        if (child->fopen(path, "r+b") != RV_OK)
            _exit(2);
        int rv = child->Lock(true, true);   // waits for the parent
        char c = rv == RV_OK ? 'L' : 'F';
        ssize_t w = write(pipeFds[1], &c, 1);
        // _exit keeps the child from running the fixture's teardown, which would delete the
        // directory the parent is still using.
        _exit(w == 1 ? 0 : 3);
    }
    // With the parent's write end closed, the read below returns 0 if the child dies early,
    // instead of blocking forever.
    close(pipeFds[1]);
    // While we hold the lock the child cannot have it.
    EXPECT_EQ(ProbeLockFromChild(path, getpid()), 1);
    struct pollfd pfd {pipeFds[0], POLLIN, 0};
    // A timeout of 0 only looks. The pipe must be empty whether the child is already waiting or
    // has not yet reached Lock.
    EXPECT_EQ(poll(&pfd, 1, 0), 0);

    ASSERT_EQ(f->Lock(false, false), RV_OK);
    char c = 0;
    // This blocks until the child has the lock and reports it, so no sleep is needed.
    EXPECT_EQ(read(pipeFds[0], &c, 1), 1);
    EXPECT_EQ(c, 'L');
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(pipeFds[0]);
}

TEST_F(UCFileTest, LockFailureIsReportedWithAndWithoutRetry)
{
    // A write lock needs a file open for writing.
    std::string path = WriteFixture("ro", "data");
    for (int type : {UC_FILE_SIMPLE, UC_FILE_BUFFER}) {
        CSmartPointer<IUCFile> f = Make(type);
        ASSERT_EQ(f->fopen(path, "rb"), RV_OK);
        EXPECT_EQ(f->Lock(true, false), RV_ERROR_FAILURE) << type;
        // Waiting cannot cure a descriptor that is not open for writing, so the waiting form must
        // return the error and not retry without end.
        EXPECT_EQ(f->Lock(true, true), RV_ERROR_FAILURE) << type;
    }
}
