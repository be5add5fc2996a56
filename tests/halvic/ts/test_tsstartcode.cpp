// The start-code scans of the reader's video units, each run whatever the
// processor would pick: codes at every place of a buffer and across the
// scans' 16- and 32-byte blocks, at the end, outside the range, none, and
// runs of zeros. Buffers are allocated to their exact size, so that the
// sanitizer build catches a read past the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tsstartcode.h"

namespace {

using Buffer = std::vector<uint8_t>;

struct Found {
    int offset = -1;  // -1: none
    int size = 0;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f)
{
    return os << "(" << f.offset << ", " << f.size << ")";
}

// Zeros and ones that never form a start code: 00 01 03 FF ...
Buffer Decoys(size_t inLength)
{
    static const uint8_t kPattern[] = {0x00, 0x01, 0x03, 0xFF};
    Buffer bytes(inLength);
    for (size_t i = 0; i < inLength; ++i)
        bytes[i] = kPattern[i % 4];
    return bytes;
}

// inCode written over inBytes at inAt, with a non-zero byte before it.
Buffer With(Buffer inBytes, size_t inAt, const Buffer& inCode)
{
    if (inAt > 0)
        inBytes[inAt - 1] = 0xFF;
    std::copy(inCode.begin(), inCode.end(), inBytes.begin() + static_cast<std::ptrdiff_t>(inAt));
    return inBytes;
}

const Buffer kThree = {0, 0, 1};
const Buffer kFour = {0, 0, 0, 1};

Found Scan(TsStartCodeScan inScan, const Buffer& inBytes, int inFrom, int inLimit)
{
    const Buffer exact(inBytes.begin(), inBytes.end());
    Found found;
    if (!TsFindStartCode(exact.data(), static_cast<int>(exact.size()), inFrom, inLimit, found.offset, found.size,
                         inScan))
        return {};
    return found;
}

// The same answer one place at a time, without the scans' shortcuts.
Found Reference(const Buffer& inBytes, int inFrom, int inLimit)
{
    const int length = static_cast<int>(inBytes.size());
    for (int k = inFrom; k <= inLimit && k + 2 < length; ++k) {
        if (inBytes[k] == 0 && inBytes[k + 1] == 0 && inBytes[k + 2] == 1) {
            if (k - 1 >= inFrom && inBytes[k - 1] == 0)
                return {k - 1, 4};
            return {k, 3};
        }
    }
    return {};
}

class StartCodeScan : public testing::TestWithParam<TsStartCodeScan> {};

// The plain scan, and each wide one this processor runs: a scan it cannot
// run gets no tests rather than skipped ones.
std::vector<TsStartCodeScan> RunnableScans()
{
    std::vector<TsStartCodeScan> scans = {TsStartCodeScan::Plain};
    for (TsStartCodeScan wide : {TsStartCodeScan::Sse2, TsStartCodeScan::Avx2})
        if (TsStartCodeScanSupported(wide))
            scans.push_back(wide);
    return scans;
}

TEST(StartCodeScans, ThePlainScanRunsEverywhereAndTheDefaultIsTheWidestThatRuns)
{
    EXPECT_TRUE(TsStartCodeScanSupported(TsStartCodeScan::Plain));
    // The widest scan that runs here.
    EXPECT_EQ(TsBestStartCodeScan(), RunnableScans().back());
}

// Lengths around the blocks of 16 and 32 bytes the wide scans load (each
// load reads one byte further than its block).
const int kLengths[] = {3, 4, 5, 15, 16, 17, 18, 19, 31, 32, 33, 34, 35, 47, 48, 49, 50, 63, 64, 65, 66, 67, 100};

TEST_P(StartCodeScan, FindsACodeAtEveryPlaceOfEveryLength)
{
    for (int length : kLengths) {
        for (int at = 0; at + 3 <= length; ++at) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", code at " << at);
            const Buffer three = With(Decoys(static_cast<size_t>(length)), static_cast<size_t>(at), kThree);
            EXPECT_EQ(Scan(GetParam(), three, 0, length - 3), (Found{at, 3}));
            EXPECT_EQ(Scan(GetParam(), three, at, at), (Found{at, 3})) << "the code at the limit";
            if (at > 0) {
                EXPECT_EQ(Scan(GetParam(), three, 0, at - 1), Found{}) << "the code just past the limit";
            }
            if (at + 4 <= length) {
                const Buffer four = With(Decoys(static_cast<size_t>(length)), static_cast<size_t>(at), kFour);
                EXPECT_EQ(Scan(GetParam(), four, 0, length - 3), (Found{at, 4}));
                // Its leading zero before the range: the three-byte code inside it.
                EXPECT_EQ(Scan(GetParam(), four, at + 1, length - 3), (Found{at + 1, 3}));
            }
        }
    }
}

TEST_P(StartCodeScan, TheRangeBoundsTheSearch)
{
    const Buffer twoCodes = With(With(Decoys(100), 10, kThree), 70, kThree);
    struct Case {
        const char* name;
        int from;
        int limit;
        Found found;
    };
    const Case cases[] = {
        {"whole buffer", 0, 97, {10, 3}},
        {"from the code", 10, 97, {10, 3}},
        {"past the first code", 11, 97, {70, 3}},
        {"limit on the second code", 11, 70, {70, 3}},
        {"limit before the second code", 11, 69, {}},
        {"limit before the first code", 0, 9, {}},
        {"limit past the end is clamped", 11, 1000, {70, 3}},
        {"empty range", 50, 49, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Scan(GetParam(), twoCodes, c.from, c.limit), c.found);
    }
}

TEST_P(StartCodeScan, FindsNothingWithoutACode)
{
    struct Case {
        const char* name;
        Buffer bytes;
    };
    Buffer escapes;
    for (int i = 0; i < 40; ++i)
        escapes.insert(escapes.end(), {0, 0, 3});
    const Case cases[] = {
        {"decoys", Decoys(100)},
        {"all zeros", Buffer(100, 0)},
        {"all ones", Buffer(100, 1)},
        {"escapes", escapes},
        {"a code that ends past the buffer", With(Decoys(66), 64, {0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int length = static_cast<int>(c.bytes.size());
        EXPECT_EQ(Scan(GetParam(), c.bytes, 0, length - 3), Found{});
    }
}

// A run of zeros before 01 is a four-byte code whose three-byte part is the
// run's last two zeros, wherever the run starts and however long it is.
TEST_P(StartCodeScan, RunsOfZerosEndAtTheirLastPairs)
{
    for (int start : {0, 1, 13, 15, 16, 30, 31, 32, 33, 47}) {
        for (int run = 2; run <= 40; ++run) {
            SCOPED_TRACE(testing::Message() << run << " zeros from " << start);
            Buffer bytes = Decoys(static_cast<size_t>(start + run + 1 + 20));
            if (start > 0)
                bytes[static_cast<size_t>(start - 1)] = 0xFF;
            std::fill(bytes.begin() + start, bytes.begin() + start + run, 0);
            bytes[static_cast<size_t>(start + run)] = 1;
            const int three = start + run - 2;
            const Found expected = run >= 3 ? Found{three - 1, 4} : Found{three, 3};
            EXPECT_EQ(Scan(GetParam(), bytes, 0, static_cast<int>(bytes.size()) - 3), expected);
        }
    }
}

// Byte soups rich in zeros and ones, ranges anywhere: the scan answers as a
// search one place at a time does.
TEST_P(StartCodeScan, AgreesWithAPlaceByPlaceSearchOnRandomBytes)
{
    static const uint8_t kSoup[] = {0, 0, 0, 0, 1, 3, 0xFF};
    std::mt19937 random(20261218);
    for (int round = 0; round < 20000; ++round) {
        const int length = 3 + static_cast<int>(random() % 130);
        Buffer bytes(static_cast<size_t>(length));
        for (uint8_t& byte : bytes)
            byte = kSoup[random() % sizeof kSoup];
        const int from = static_cast<int>(random() % static_cast<unsigned>(length - 2));
        const int limit = from + static_cast<int>(random() % static_cast<unsigned>(length - from));
        SCOPED_TRACE(testing::Message() << "round " << round << ", length " << length << ", range " << from << " to "
                                        << limit);
        ASSERT_EQ(Scan(GetParam(), bytes, from, limit), Reference(bytes, from, std::min(limit, length - 3)));
    }
}

std::string ScanName(const testing::TestParamInfo<TsStartCodeScan>& inInfo)
{
    switch (inInfo.param) {
    case TsStartCodeScan::Plain:
        return "Plain";
    case TsStartCodeScan::Sse2:
        return "Sse2";
    case TsStartCodeScan::Avx2:
        return "Avx2";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(EveryScan, StartCodeScan, testing::ValuesIn(RunnableScans()), ScanName);

}  // namespace
