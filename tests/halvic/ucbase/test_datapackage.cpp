/*
 * Checks CDataPackage, a chain of memory blocks with read and write positions of their own, and
 * CBlobData, the reference-counted memory that blocks can share. Blocks made on the stack end with
 * their scope, while those from DuplicatePackage live on the heap until DestroyPackage or
 * ReclaimGarbage frees them, so the tests give up each duplicated chain exactly once. Blob
 * reference counts show whether bytes were shared or copied. Misuse is mostly logged as an
 * assertion and then survived, so those tests check both the log and the state left behind.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "datapackage.h"
#include "logcapture.h"

namespace {

std::string Unread(const CDataPackage& p) { return p.FlattenPackage(); }

// A heap chain of duplicated blocks holding the given texts, one block each.
CDataPackage* MakeChain(const std::vector<std::string>& parts) {
    // Stays null for an empty list. Otherwise the caller owns the chain and has to destroy or
    // reclaim it.
    CDataPackage* head = nullptr;
    for (const std::string& part : parts) {
        // This block only wraps the text and ends with the loop step. The duplicate is what makes
        // the bytes outlive it.
        CDataPackage stackBlock(static_cast<uint32_t>(part.size()), part.data(), 0,
                                static_cast<uint32_t>(part.size()));
        CDataPackage* copy = stackBlock.DuplicatePackage();
        if (head)
            head->Append(copy);
        else
            head = copy;
    }
    return head;
}

TEST(BlobData, CreateCopiesTheSource) {
    CSmartPointer<CBlobData> blob;
    ASSERT_EQ(CBlobData::Create(blob, 5, "hello"), RV_OK);
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->GetSize(), 5u);
    EXPECT_EQ(std::string(blob->GetData(), 5), "hello");
    EXPECT_EQ(blob->GetReference(), 1u);
}

TEST(BlobData, ZeroSizeIsRefused) {
    LogCapture capture;
    CSmartPointer<CBlobData> blob;
    EXPECT_EQ(CBlobData::Create(blob, 0), RV_ERROR_INVALID_ARG);
    // A refused size leaves the target empty, so testing the pointer is enough to see the failure.
    EXPECT_FALSE(blob);
    EXPECT_EQ(capture.Count("Assert failed: aSize > 0"), 1);
}

TEST(BlobData, CreateIntoAHeldTargetIsReportedAndReplacesTheOldBlob) {
    CSmartPointer<CBlobData> blob;
    ASSERT_EQ(CBlobData::Create(blob, 3, "old"), RV_OK);
    CBlobData* old = blob.Get();
    // The second holder keeps the old blob alive, so its count can still be read after the target
    // has let go of it: 2 before the second Create, 1 after.
    CSmartPointer<CBlobData> keep(old);  // watch the old blob's count
    LogCapture capture;
    ASSERT_EQ(CBlobData::Create(blob, 3, "new"), RV_OK);
    // The held target is reported, yet the call succeeds; the log line is the only sign of the
    // misuse.
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_NE(capture.Lines()[0].find(" ERROR: blobdata.cpp:"), std::string::npos) << capture.Lines()[0];
    EXPECT_EQ(capture.Count(" Assert failed: !aDb\n"), 1);
    EXPECT_NE(blob.Get(), old);
    EXPECT_EQ(std::string(blob->GetData(), 3), "new");
    EXPECT_EQ(blob->GetReference(), 1u);
    EXPECT_EQ(old->GetReference(), 1u) << "the target's reference on the old blob was released";
}

TEST(DataPackage, CallerBufferWithFullAdvanceHasNoSpace) {
    char buffer[10] = "012345678";
    // The last argument says how many bytes already count as written. Here it is all ten, the
    // closing zero included, which leaves no space.
    CDataPackage p(10, buffer, 0, 10);
    EXPECT_EQ(p.GetPackageLength(), 10u);
    EXPECT_EQ(p.GetPackageSpace(), 0u);
    // The flags passed were 0. The block marks caller memory itself, so that it is not freed with
    // the block.
    EXPECT_TRUE(OS_BIT_ENABLED(p.GetFlag(), CDataPackage::DONT_DELETE));
    uint32_t written = 99;
    EXPECT_EQ(p.Write("x", 1, &written), RV_ERROR_PARTIAL_DATA);
    EXPECT_EQ(written, 0u);
    // The block points straight at the caller's buffer, so that buffer must live as long as the
    // block.
    EXPECT_EQ(p.GetReadPtr(), buffer);
}

TEST(DataPackage, OwnMemoryCopiesTheCallerBytes) {
    const char text[] = "abcdef";
    CDataPackage p(6, text, CDataPackage::OWN_MEMORY, 6);
    EXPECT_NE(p.GetReadPtr(), text);
    EXPECT_EQ(Unread(p), "abcdef");
    // OWN_MEMORY only asks the constructor for a copy. Once the block holds its own blob, neither
    // bit is set.
    EXPECT_TRUE(OS_BIT_DISABLED(p.GetFlag(), CDataPackage::OWN_MEMORY | CDataPackage::DONT_DELETE));
    ASSERT_NE(p.GetDataBlock(), nullptr);
}

TEST(DataPackage, ConstructorClearsLockBitsAndChecksTheAdvance) {
    LogCapture capture;
    // Five bytes are claimed in a block of four. The advance is refused as a whole, not cut to
    // four.
    CDataPackage p(4, nullptr, CDataPackage::READ_LOCKED | CDataPackage::WRITE_LOCKED, 5);
    EXPECT_EQ(p.GetFlag() & (CDataPackage::READ_LOCKED | CDataPackage::WRITE_LOCKED), 0u);
    EXPECT_EQ(p.GetTopLevelLength(), 0u) << "an advance past the end leaves the position";
    EXPECT_EQ(capture.Count("Assert failed: m_pWritePtr + aStep <= m_pEndPtr"), 1);
    EXPECT_EQ(p.AdvanceTopLevelWritePtr(5), RV_ERROR_INVALID_STATE);
    // Moving exactly to the end is allowed; only going past it is an error.
    EXPECT_EQ(p.AdvanceTopLevelWritePtr(4), RV_OK);
}

TEST(DataPackage, WriteFillsOneBlockOnly) {
    CDataPackage p(4);
    uint32_t n = 0;
    EXPECT_EQ(p.Write("ab", 2, &n), RV_OK);
    EXPECT_EQ(n, 2u);
    // Two places are left, so "cd" is stored and "ef" is not. The count tells the caller where to
    // go on.
    EXPECT_EQ(p.Write("cdef", 4, &n), RV_ERROR_PARTIAL_DATA);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(Unread(p), "abcd");
    EXPECT_EQ(p.GetTopLevelSpace(), 0u);
}

TEST(DataPackage, ReadAcrossBlockEnds) {
    CDataPackage a(4, "abcd", 0, 4);
    CDataPackage empty(0, "", 0, 0);
    CDataPackage c(6, "efghij", 0, 6);
    a.Append(&empty);
    a.Append(&c);
    ASSERT_EQ(a.GetPackageLength(), 10u);

    char out[32] = {};
    uint32_t n = 0;
    // The eight bytes are four from a, none from the empty block and four from c.
    EXPECT_EQ(a.Read(out, 8, &n), RV_OK);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(std::string(out, 8), "abcdefgh");
    EXPECT_EQ(a.GetTopLevelLength(), 0u);
    // Each block keeps its own read position, so the bytes taken through a are gone from c as
    // well.
    EXPECT_EQ(c.GetTopLevelLength(), 2u);

    // Cleared so that the text ends right after the two bytes of the next read.
    memset(out, 0, sizeof out);
    EXPECT_EQ(a.Read(out, 20, &n), RV_ERROR_PARTIAL_DATA);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(std::string(out), "ij");
}

TEST(DataPackage, PeekAndCountTwenty) {
    CDataPackage a(4, "abcd", 0, 4);
    CDataPackage empty(0, "", 0, 0);
    CDataPackage c(6, "efghij", 0, 6);
    a.Append(&empty);
    a.Append(&c);
    char out[32] = {};
    uint32_t n = 0;
    // The last argument false copies without moving the read positions; a short peek still reports
    // partial data.
    EXPECT_EQ(a.Read(out, 20, &n, false), RV_ERROR_PARTIAL_DATA);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(std::string(out), "abcdefghij");
    EXPECT_EQ(a.GetPackageLength(), 10u) << "peeking does not advance";
    // A read of nothing needs no target and is not an error.
    EXPECT_EQ(a.Read(nullptr, 0, &n), RV_OK);
    EXPECT_EQ(n, 0u);
    // Five bytes are four from a and one from c, so the next unread byte is "f".
    EXPECT_EQ(a.AdvancePackageReadPtr(5, &n), RV_OK);
    EXPECT_EQ(Unread(a), "fghij");
}

TEST(DataPackage, AdvanceWritePtrAcrossBlocks) {
    CDataPackage a(3);
    CDataPackage b(3);
    a.Append(&b);
    uint32_t n = 0;
    // Five bytes fill a with three and put two in b, which leaves one free place in the chain.
    EXPECT_EQ(a.AdvancePackageWritePtr(5, &n), RV_OK);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(a.GetTopLevelLength(), 3u);
    EXPECT_EQ(b.GetTopLevelLength(), 2u);
    // One of the four bytes still fits and is counted in spite of the error.
    EXPECT_EQ(a.AdvancePackageWritePtr(4, &n), RV_ERROR_PARTIAL_DATA);
    EXPECT_EQ(n, 1u);

    LogCapture capture;
    // With no place left at all, the call also logs an assertion, besides giving the same result
    // code.
    EXPECT_EQ(a.AdvancePackageWritePtr(1, &n), RV_ERROR_PARTIAL_DATA);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(capture.Count("Assert failed: aCount > dwNeedWrite"), 1);
}

TEST(DataPackage, AdvanceWritePtrRefusesABlockAlreadyRead) {
    CDataPackage a(4);
    a.AdvanceTopLevelWritePtr(2);
    a.AdvancePackageReadPtr(1);
    LogCapture capture;
    uint32_t n = 9;
    // There are two free places, but a block that has been read from no longer starts at its
    // begin, and the advance is refused for that reason.
    EXPECT_EQ(a.AdvancePackageWritePtr(1, &n), RV_ERROR_PARTIAL_DATA);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(capture.Count("Assert failed: pCurrent->m_pBeginPtr == pCurrent->m_pReadPtr"), 1);
    EXPECT_EQ(capture.Count("ERROR: CDataPackage::AdvancePackageWritePtr, can't advance. m_pBeginPtr=0x"), 1);
    EXPECT_EQ(capture.Count(" m_pReadPtr=0x"), 1);
}

TEST(DataPackage, AppendingABlockTwiceIsRefused) {
    CDataPackage a(1);
    CDataPackage b(1);
    a.Append(&b);
    LogCapture capture;
    // b is already the last block, so linking it once more would make it its own successor and
    // every walk over the chain endless.
    a.Append(&b);
    EXPECT_EQ(capture.Count("Assert failed: aMb != pMbMove"), 1);
    EXPECT_EQ(b.GetNext(), nullptr) << "the chain stays acyclic";
}

TEST(DataPackage, DuplicateOfCallerMemoryOwnsACopy) {
    char buffer[8] = {'a', 'b', 'c', 'd', 'e', 'f', 0, 0};
    CDataPackage stackBlock(8, buffer, 0, 6);
    // The read position is moved so that the duplicate has to take over a position that is not the
    // begin.
    stackBlock.AdvancePackageReadPtr(1);
    CDataPackage* dup = stackBlock.DuplicatePackage();
    // Changes the caller's memory after the copy; the duplicate must still show "c".
    buffer[2] = 'X';
    EXPECT_EQ(Unread(*dup), "bcdef");
    EXPECT_TRUE(OS_BIT_ENABLED(dup->GetFlag(), CDataPackage::DUPLICATED));
    EXPECT_TRUE(OS_BIT_DISABLED(dup->GetFlag(), CDataPackage::DONT_DELETE));
    // Of eight bytes six were written, so two stay free in the copy too.
    EXPECT_EQ(dup->GetTopLevelSpace(), 2u) << "same distances from the begin";
    EXPECT_NE(dup->GetDataBlock(), nullptr);
    dup->DestroyPackage();
}

TEST(DataPackage, ACopyOfCallerMemoryStartsAtItsSourcesPlaceInACacheLine) {
    // A string copy between addresses at different places in their cache
    // lines runs far slower: the copy sits where its source does (within the
    // allocator's alignment), whatever memory it reuses. Sources at every
    // offset, each copy freed before the next so that its memory comes back
    // to a copy that sits elsewhere in it.
    constexpr uintptr_t kLine = 64;
    constexpr uintptr_t kAlign = alignof(std::max_align_t);
    constexpr uint32_t kSize = 4096;
    // Two extra lines are enough: rounding up to a line start takes at most 63 bytes and the
    // largest offset is 63 more.
    std::vector<char> source(kSize + 2 * kLine);
    // Rounds the address up to the next multiple of 64; one that already is a multiple stays as it
    // is.
    const uintptr_t lineStart = (reinterpret_cast<uintptr_t>(source.data()) + kLine - 1) & ~(kLine - 1);
    for (int round = 0; round < 3; ++round) {
        // Some offsets are not multiples of the allocator's alignment, and 16 and 0 come twice, so
        // that reused memory is asked for a place it had before.
        for (uintptr_t offset : {0u, 16u, 32u, 48u, 5u, 37u, 63u, 16u, 0u}) {
            char* from = reinterpret_cast<char*>(lineStart + offset);
            // The content depends on offset and round, so bytes left over from an earlier copy
            // would not pass for the new ones.
            for (uint32_t i = 0; i < kSize; ++i)
                from[i] = static_cast<char>(i * 7 + offset + round);
            CDataPackage wrapped(kSize, from, 0, kSize);
            CDataPackage* copy = wrapped.DuplicatePackage();
            const uintptr_t at = reinterpret_cast<uintptr_t>(copy->GetReadPtr());
            EXPECT_EQ(at % kAlign, 0u) << "offset " << offset;
            // The offset is rounded down to the allocator's alignment. With an alignment of 16, a
            // source at 37 gives a copy at 32, and one at 5 gives 0.
            EXPECT_EQ(at % kLine, offset & ~(kAlign - 1)) << "offset " << offset;
            // The blob has to report the shifted start and the plain size, not the start of the
            // larger memory it may sit in.
            EXPECT_EQ(copy->GetDataBlock()->GetData(), copy->GetReadPtr());
            EXPECT_EQ(copy->GetDataBlock()->GetSize(), kSize);
            EXPECT_EQ(Unread(*copy), std::string(from, kSize)) << "offset " << offset;
            copy->DestroyPackage();
        }
    }
}

TEST(DataPackage, DuplicateOfBlobMemorySharesIt) {
    CDataPackage a(6, "abcdef", CDataPackage::OWN_MEMORY, 6);
    CDataPackage b(3, "ghi", CDataPackage::OWN_MEMORY, 3);
    a.Append(&b);
    CDataPackage* dup = a.DuplicatePackage();
    EXPECT_EQ(dup->GetDataBlock(), a.GetDataBlock());
    EXPECT_EQ(dup->GetReadPtr(), a.GetReadPtr());
    // One reference is held by the block and one by its duplicate; no bytes were copied.
    EXPECT_EQ(a.GetDataBlock()->GetReference(), 2u);
    ASSERT_NE(dup->GetNext(), nullptr);
    EXPECT_EQ(dup->GetNext()->GetDataBlock(), b.GetDataBlock());
    EXPECT_EQ(Unread(*dup), "abcdefghi");
    // Releases the duplicate's references only; the two stack blocks keep theirs.
    dup->DestroyPackage();
    EXPECT_EQ(a.GetDataBlock()->GetReference(), 1u);
    EXPECT_EQ(b.GetDataBlock()->GetReference(), 1u);
}

TEST(DataPackage, DestroyFreesOnlyDuplicates) {
    CDataPackage* head = MakeChain({"ab", "cd"});
    CDataPackage stackBlock(2, "ef", 0, 2);
    // The chain now ends in a stack block, which must not be freed along with the two heap blocks
    // before it.
    head->Append(&stackBlock);
    LogCapture capture;
    head->DestroyPackage();
    EXPECT_EQ(capture.Count("Assert failed: OS_BIT_ENABLED(pMbMove->m_Flag, DUPLICATED)"), 1);
    // The stack block was reported and left alone, so its bytes can still be read.
    EXPECT_EQ(Unread(stackBlock), "ef");
}

TEST(DataPackage, DisjointBetweenBlocks) {
    CDataPackage a(4, "abcd", 0, 4);
    CDataPackage b(6, "efghij", 0, 6);
    a.Append(&b);
    LogCapture capture;
    // Offset 4 is exactly the end of a, so no block has to be split. The tail must be something
    // the caller can destroy, and b lives on the stack.
    CDataPackage* tail = a.Disjoint(4);
    ASSERT_NE(tail, nullptr);
    EXPECT_NE(tail, &b) << "a block that was not duplicated is replaced by a duplicate";
    EXPECT_TRUE(OS_BIT_ENABLED(tail->GetFlag(), CDataPackage::DUPLICATED));
    EXPECT_EQ(Unread(*tail), "efghij");
    EXPECT_EQ(Unread(a), "abcd");
    EXPECT_EQ(a.GetNext(), nullptr);
    EXPECT_EQ(b.GetNext(), nullptr);
    EXPECT_EQ(capture.Count("WARN: CDataPackage::Disjoint, there are not DUPLICATED blocks behind the disjointed block."),
              1u);
    tail->DestroyPackage();
}

TEST(DataPackage, DisjointBetweenDuplicatedBlocksKeepsThem) {
    CDataPackage* head = MakeChain({"abcd", "efghij", "kl"});
    CDataPackage* second = head->GetNext();
    LogCapture capture;
    CDataPackage* tail = head->Disjoint(4);
    // Duplicated blocks can be handed over as they are, so the tail is the second block itself and
    // nothing is logged.
    EXPECT_EQ(tail, second);
    EXPECT_EQ(Unread(*tail), "efghijkl");
    EXPECT_EQ(Unread(*head), "abcd");
    EXPECT_TRUE(capture.Lines().empty());
    tail->DestroyPackage();
    head->DestroyPackage();
}

TEST(DataPackage, DisjointInsideABlock) {
    CDataPackage* head = MakeChain({"abcdef", "gh"});
    // The first block is split after "ab". The new block starts at "c" and takes over the link to
    // "gh".
    CDataPackage* tail = head->Disjoint(2);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(Unread(*head), "ab");
    EXPECT_EQ(head->GetNext(), nullptr);
    EXPECT_EQ(Unread(*tail), "cdefgh");
    EXPECT_EQ(tail->GetDataBlock(), head->GetDataBlock()) << "a split of blob memory shares it";
    EXPECT_EQ(tail->GetReadPtr(), head->GetReadPtr() + 2);

    // Writing to the kept block must not overwrite the tail's bytes.
    uint32_t n = 0;
    // The head's end was moved back to the split point. If the old space were still open to it,
    // this write would land on "cdef" in the shared blob.
    EXPECT_EQ(head->Write("ZZZZ", 4, &n), RV_ERROR_PARTIAL_DATA);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(Unread(*tail), "cdefgh");
    tail->DestroyPackage();
    head->DestroyPackage();
}

TEST(DataPackage, DisjointInsideACallerBlockCopiesTheRest) {
    char buffer[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    CDataPackage a(6, buffer, 0, 6);
    CDataPackage* tail = a.Disjoint(2);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(Unread(a), "ab");
    EXPECT_EQ(Unread(*tail), "cdef");
    // Changes the byte that was "d"; only a tail that still pointed at the buffer would show it.
    buffer[3] = 'X';
    EXPECT_EQ(Unread(*tail), "cdef") << "the tail owns a copy of caller memory";
    tail->DestroyPackage();
}

TEST(DataPackage, DisjointTableOfOffsets) {
    struct Case {
        uint32_t offset;
        const char* kept;
        const char* rest;  // nullptr: no tail
    };
    // The blocks hold 3, 0, 2 and 3 bytes. The offsets 3 and 5 fall on block ends, 1 and 7 inside
    // a block, 0 moves everything to the tail and 8 is the whole length, for which there is no
    // tail.
    const Case cases[] = {
        {0, "", "abcdefgh"}, {1, "a", "bcdefgh"}, {3, "abc", "defgh"}, {5, "abcde", "fgh"},
        {7, "abcdefg", "h"}, {8, "abcdefgh", nullptr},
    };
    for (const Case& c : cases) {
        CDataPackage* head = MakeChain({"abc", "", "de", "fgh"});
        CDataPackage* tail = head->Disjoint(c.offset);
        EXPECT_EQ(Unread(*head), c.kept) << c.offset;
        if (c.rest) {
            ASSERT_NE(tail, nullptr) << c.offset;
            EXPECT_EQ(Unread(*tail), c.rest) << c.offset;
            tail->DestroyPackage();
        } else {
            EXPECT_EQ(tail, nullptr) << c.offset;
        }
        head->DestroyPackage();
    }
}

TEST(DataPackage, DisjointBeyondTheLengthIsReported) {
    CDataPackage* head = MakeChain({"abc"});
    LogCapture capture;
    // The chain has three bytes; an offset past them gives no tail and leaves the chain whole.
    EXPECT_EQ(head->Disjoint(5), nullptr);
    EXPECT_EQ(capture.Count("Assert failed: aStart <= GetPackageLength()"), 1);
    EXPECT_EQ(Unread(*head), "abc");
    head->DestroyPackage();
}

TEST(DataPackage, SaveAndRewind) {
    CDataPackage* head = MakeChain({"abc", "def"});
    head->AdvancePackageReadPtr(1);
    // Saves the positions of the whole chain, here at "b" in the first block and at "d" in the
    // second.
    head->SavePackageReadPtr();
    // Four bytes take "bc" from the first block and "de" from the second, so the rewind has to
    // restore both.
    head->AdvancePackageReadPtr(4);
    EXPECT_EQ(Unread(*head), "f");
    head->RewindPackage();
    EXPECT_EQ(Unread(*head), "bcdef");
    head->DestroyPackage();
}

TEST(DataPackage, RewindWithoutSaveKeepsPositions) {
    CDataPackage a(3, "abc", 0, 3);
    a.AdvancePackageReadPtr(1);
    LogCapture capture;
    // Nothing was saved, so the call is reported and the position stays where it is.
    a.RewindPackage();
    EXPECT_EQ(capture.Count("Assert failed: i->m_pSaveReadPtr || !i->m_pReadPtr"), 1);
    EXPECT_EQ(Unread(a), "bc");
}

TEST(DataPackage, ReclaimFreesConsumedDuplicates) {
    CDataPackage* head = MakeChain({"ab", "cd", "ef"});
    CDataPackage* third = head->GetNext()->GetNext();
    // A holder of its own, so the count can still be read after the block is gone: 2 with the
    // block, 1 without.
    CSmartPointer<CBlobData> firstBlob(head->GetDataBlock());
    // Uses up the first two blocks but does not free them; that is left to ReclaimGarbage.
    head->AdvancePackageReadPtr(4);
    EXPECT_EQ(firstBlob->GetReference(), 2u);
    // The call frees the used blocks at the front and returns the first one with unread bytes. The
    // old head must not be used after this.
    CDataPackage* rest = head->ReclaimGarbage();
    EXPECT_EQ(rest, third);
    EXPECT_EQ(firstBlob->GetReference(), 1u) << "the consumed block released its blob";
    EXPECT_EQ(Unread(*rest), "ef");
    rest->AdvancePackageReadPtr(2);
    // With nothing unread the whole chain is freed and null comes back, so there is nothing left
    // to destroy.
    EXPECT_EQ(rest->ReclaimGarbage(), nullptr);
}

TEST(DataPackage, NodesReusedAfterAReclaimStartClean) {
    // Blocks freed by a reclaim are made again from the same memory: each new
    // one must hold only its own bytes, positions and flags.
    for (int round = 0; round < 50; ++round) {
        const std::string text = "round " + std::to_string(round);
        CDataPackage* head = MakeChain({"x", text, "yz"});
        // Leaves a flag set on a block that is about to be freed, to see whether a block made
        // later from that memory still has it.
        head->GetNext()->SetFlag(CDataPackage::WRITE_LOCKED);
        // The sum is one byte for "x", the whole text and two for "yz", so every block is used up.
        head->AdvancePackageReadPtr(static_cast<uint32_t>(1 + text.size() + 2));
        ASSERT_EQ(head->ReclaimGarbage(), nullptr);

        // Only two bytes count as written, so the copy must show two unread bytes and the rest as
        // space; for "round 0" that is five.
        CDataPackage wrapped(static_cast<uint32_t>(text.size()), text.data(), 0, 2);
        CDataPackage* copy = wrapped.DuplicatePackage();
        EXPECT_EQ(copy->GetNext(), nullptr);
        EXPECT_EQ(copy->GetFlag(), static_cast<uint32_t>(CDataPackage::DUPLICATED));
        EXPECT_EQ(copy->GetDataBlock()->GetReference(), 1u);
        EXPECT_EQ(Unread(*copy), text.substr(0, 2));
        EXPECT_EQ(copy->GetTopLevelSpace(), text.size() - 2);
        copy->DestroyPackage();
    }
}

TEST(DataPackage, ADuplicateSharingACopiedBlockKeepsItsBytesAfterThatBlockIsFreed) {
    // A copy of caller memory holds its node and its bytes in one piece of
    // memory. A duplicate of that copy shares the bytes, and they must stay
    // its own after the copy is reclaimed, while blocks of the same size are
    // made and freed again.
    for (int round = 0; round < 20; ++round) {
        const std::string text = "shared bytes " + std::to_string(round);
        CDataPackage* first = MakeChain({text});
        CDataPackage* second = first->DuplicatePackage();
        ASSERT_EQ(second->GetDataBlock(), first->GetDataBlock());
        EXPECT_EQ(second->GetDataBlock()->GetReference(), 2u);
        first->AdvancePackageReadPtr(static_cast<uint32_t>(text.size()));
        // Frees the first node while the second still needs the bytes, so the memory must not go
        // back for reuse yet.
        ASSERT_EQ(first->ReclaimGarbage(), nullptr);
        EXPECT_EQ(second->GetDataBlock()->GetReference(), 1u);

        // Asks for a block of the same size; if the shared memory had been given back, this one
        // could overwrite it with "x".
        CDataPackage* other = MakeChain({std::string(text.size(), 'x')});
        EXPECT_EQ(Unread(*other), std::string(text.size(), 'x'));
        EXPECT_EQ(Unread(*second), text);
        other->DestroyPackage();
        EXPECT_EQ(Unread(*second), text);
        second->DestroyPackage();
    }
}

TEST(BlobData, BlobsOfManySizesMadeAgainAfterAReleaseEachGetMemoryOfTheirOwn) {
    // Freed blocks are kept for reuse by their size: blobs of many sizes made
    // again after a release must each get whole memory of their own, not a
    // block of another size or one handed out twice.
    const std::vector<uint32_t> sizes = {16, 4096, 24, 1500, 4096, 40, 188, 7, 65536, 3000, 16, 900, 70000};
    // The list has 13 sizes, and because 13 and 5 share no factor, the release order i * 5 % 13
    // (0, 5, 10, 2, 7 and so on) reaches each blob exactly once.
    for (int round = 0; round < 4; ++round) {
        std::vector<CSmartPointer<CBlobData>> blobs(sizes.size());
        for (size_t i = 0; i < sizes.size(); ++i) {
            // Each blob is filled with a letter of its own, so two blobs sharing memory would show
            // the wrong letter. The contents are checked only once all blobs of the round exist.
            const std::string bytes(sizes[i], static_cast<char>('a' + i));
            ASSERT_EQ(CBlobData::Create(blobs[i], sizes[i], bytes.data()), RV_OK);
        }
        for (size_t i = 0; i < sizes.size(); ++i) {
            ASSERT_EQ(blobs[i]->GetSize(), sizes[i]);
            EXPECT_EQ(std::string(blobs[i]->GetData(), sizes[i]), std::string(sizes[i], static_cast<char>('a' + i)))
                << "blob " << i << " of round " << round;
        }
        // Released in another order than made, so the next round's blocks come back mixed.
        for (size_t i = 0; i < sizes.size(); ++i)
            blobs[(i * 5) % sizes.size()] = nullptr;
    }
}

TEST(BlobData, HoldersOnTwoThreadsReleaseItOnce) {
    // The last holder frees the blob whichever thread it is on.
    for (int round = 0; round < 200; ++round) {
        CSmartPointer<CBlobData> mine;
        // The text has 17 characters and 16 are asked for; the blob takes just the given size and
        // no closing zero.
        ASSERT_EQ(CBlobData::Create(mine, 16, "shared by threads"), RV_OK);
        // The second holder sits behind a unique_ptr so that it can be moved into the thread and
        // released there, without a further reference being taken on the way.
        auto theirs = std::make_unique<CSmartPointer<CBlobData>>(mine.Get());
        ASSERT_EQ(mine->GetReference(), 2u);
        std::thread other([held = std::move(theirs)]() mutable {
            EXPECT_EQ(std::string((*held)->GetData(), 6), "shared");
            held.reset();
        });
        EXPECT_EQ(std::string(mine->GetData(), 6), "shared");
        // This may happen before or after the release on the other thread, so over many rounds
        // either side can be the last holder.
        mine = nullptr;
        other.join();
    }
}

TEST(DataPackage, FlattenJoinsUnreadBytes) {
    CDataPackage* head = MakeChain({"ab", "", "cd\0e"});
    head->AdvancePackageReadPtr(1);
    EXPECT_EQ(head->FlattenPackage(), "bcd");
    // The explicit length keeps the zero in the middle; flattening must go by the block's length
    // and not stop there.
    std::string binary("x\0y", 3);
    CDataPackage b(3, binary.data(), 0, 3);
    EXPECT_EQ(b.FlattenPackage(), binary);
    head->DestroyPackage();
}

TEST(DataPackage, BlobConstructorSpansTheBlob) {
    CSmartPointer<CBlobData> blob;
    ASSERT_EQ(CBlobData::Create(blob, 8), RV_OK);
    LogCapture capture;
    // Neither flag survives: DONT_DELETE does not fit memory held by reference and is reported,
    // while the lock bit is simply cleared.
    CDataPackage p(blob.Get(), CDataPackage::DONT_DELETE | CDataPackage::WRITE_LOCKED);
    EXPECT_EQ(capture.Count("Assert failed: OS_BIT_DISABLED(aFlag, CDataPackage::DONT_DELETE)"), 1);
    EXPECT_EQ(p.GetFlag(), 0u);
    EXPECT_EQ(p.GetTopLevelSpace(), 8u);
    // A block made from a blob starts as empty space, even though the blob's memory is already
    // there; the writer has to advance over it.
    EXPECT_EQ(p.GetTopLevelLength(), 0u);
    // The block takes a reference of its own beside the test's holder.
    EXPECT_EQ(blob->GetReference(), 2u);
}

TEST(DataPackage, LockedBlocksAreReportedButStillWork) {
    CDataPackage a(3, "abc", 0, 3);
    a.SetFlag(CDataPackage::READ_LOCKED);
    LogCapture capture;
    char out[3];
    EXPECT_EQ(a.Read(out, 3), RV_OK);
    EXPECT_EQ(capture.Count("Assert failed: OS_BIT_DISABLED(pMbMove->m_Flag, READ_LOCKED)"), 1);
}

// Each operation on a locked block logs one assertion and still does its work.
TEST(DataPackage, LockedBlocksTable) {
    // Each case has the lock to set, the call to make, the condition expected in the log and the
    // unread bytes afterwards. The last of these shows that the call did its work despite the
    // lock.
    struct Case {
        const char* what;
        uint32_t lock;
        std::function<void(CDataPackage&)> op;
        const char* assertion;
        const char* unreadAfter;
    };
    const Case cases[] = {
        {"GetReadPtr", CDataPackage::READ_LOCKED,
         [](CDataPackage& p) { EXPECT_EQ(*p.GetReadPtr(), 'a'); }, "OS_BIT_DISABLED(m_Flag, READ_LOCKED)", "ab"},
        {"AdvancePackageReadPtr", CDataPackage::READ_LOCKED,
         [](CDataPackage& p) { EXPECT_EQ(p.AdvancePackageReadPtr(1), RV_OK); },
         "OS_BIT_DISABLED(pMbMove->m_Flag, READ_LOCKED)", "b"},
        {"GetTopLevelWritePtr", CDataPackage::WRITE_LOCKED,
         [](CDataPackage& p) { EXPECT_EQ(p.GetTopLevelWritePtr(), p.GetBeginPtr() + 2); },
         "OS_BIT_DISABLED(m_Flag, WRITE_LOCKED)", "ab"},
        {"Write", CDataPackage::WRITE_LOCKED, [](CDataPackage& p) { EXPECT_EQ(p.Write("c", 1), RV_OK); },
         "OS_BIT_DISABLED(m_Flag, WRITE_LOCKED)", "abc"},
        {"AdvancePackageWritePtr", CDataPackage::WRITE_LOCKED,
         [](CDataPackage& p) {
             // Puts the byte straight into the first free place; the advance then only has to
             // count it as written.
             p.GetBeginPtr()[2] = 'z';
             EXPECT_EQ(p.AdvancePackageWritePtr(1), RV_OK);
         },
         "OS_BIT_DISABLED(m_Flag, WRITE_LOCKED)", "abz"},
        {"AdvanceTopLevelWritePtr", CDataPackage::WRITE_LOCKED,
         [](CDataPackage& p) {
             p.GetBeginPtr()[2] = 'y';
             EXPECT_EQ(p.AdvanceTopLevelWritePtr(1), RV_OK);
         },
         "OS_BIT_DISABLED(m_Flag, WRITE_LOCKED)", "aby"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDataPackage p(4);
        ASSERT_EQ(p.Write("ab", 2), RV_OK);
        p.SetFlag(c.lock);
        // Set up after the first write and the lock, so the single line counted below comes from
        // the call under test.
        LogCapture capture;
        c.op(p);
        EXPECT_EQ(capture.Lines().size(), 1u);
        EXPECT_EQ(capture.Count(std::string("Assert failed: ") + c.assertion + "\n"), 1);
        // The lock is taken off first so that the final read is made on an ordinary block.
        p.ClearFlag(c.lock);
        EXPECT_EQ(Unread(p), c.unreadAfter);
    }
}

TEST(DataPackage, DuplicatesTravelToAnotherThread) {
    // Made here, read and freed there; blob memory freed on one thread may be
    // reused by the next blob made there.
    std::vector<CDataPackage*> sent;
    for (uint32_t i = 0; i < 200; ++i) {
        // Sizes run from 1 byte to 199 * 37 + 1 = 7364, so blobs of many different sizes are sent
        // across.
        std::string text(1 + i * 37 % 9000, static_cast<char>('a' + i % 26));
        // The wrapper and the text end with this loop step, so the duplicate has to own its bytes.
        CDataPackage wrapped(static_cast<uint32_t>(text.size()), text.data(), 0, static_cast<uint32_t>(text.size()));
        sent.push_back(wrapped.DuplicatePackage());
    }
    // The thread starts after the vector is complete and this thread only waits from then on, so
    // the vector needs no lock.
    std::thread receiver([&] {
        for (uint32_t i = 0; i < sent.size(); ++i) {
            std::string expected(1 + i * 37 % 9000, static_cast<char>('a' + i % 26));
            EXPECT_EQ(sent[i]->FlattenPackage(), expected);
            sent[i]->DestroyPackage();
            // Made right after a blob of the same size was freed on this thread, which is when
            // that memory may come back; the copy must still be whole.
            CDataPackage fresh(static_cast<uint32_t>(expected.size()), expected.data(), CDataPackage::OWN_MEMORY,
                               static_cast<uint32_t>(expected.size()));
            EXPECT_EQ(fresh.FlattenPackage(), expected);
        }
    });
    receiver.join();
}

}  // namespace
