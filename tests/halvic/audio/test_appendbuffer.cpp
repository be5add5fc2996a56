// AppendBuffer: in place while the data fits, a new buffer with 100 bytes of
// room otherwise, and a stop on caller errors.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "appendbuffer.h"

namespace appendbuffer_test {
namespace {

// Views a string as the bytes AppendBuffer takes, without copying, so the pointer is valid only
// while the string lives and is not changed. Input is built as strings so that Text can turn a
// result back and compare it with plain concatenation.
const uint8_t* AsBytes(const std::string& inText) { return reinterpret_cast<const uint8_t*>(inText.data()); }

// The length has to be passed because the bytes carry no terminator. The result is a copy and
// outlives the buffer.
std::string Text(const uint8_t* inBuffer, int inLength) {
    return std::string(reinterpret_cast<const char*>(inBuffer), static_cast<size_t>(inLength));
}

// Data stays in place only while old length plus appended length is below the capacity: 200 + 99 =
// 299 fits in 300, but 200 + 100 = 300 moves. A move gives the sum plus 100, so 200 + 250 becomes
// 550, and even appending nothing to a full buffer of 50 gives 150.
TEST(AppendBuffer, Cases) {
    const struct {
        const char* name;
        int capacity;  // 0: no buffer
        int oldLength;
        int appendLength;
        bool moves;  // a new buffer
        int newCapacity;
    } cases[] = {
        {"no buffer, 200 bytes", 0, 0, 200, true, 300},
        {"no buffer, nothing", 0, 0, 0, true, 100},
        {"fits with room left", 300, 200, 99, false, 300},
        {"fills the buffer exactly", 300, 200, 100, true, 400},
        {"beyond the capacity", 300, 200, 250, true, 550},
        {"empty buffer, data fits", 50, 0, 49, false, 50},
        {"nothing appended to a full buffer", 50, 50, 0, true, 150},
        {"nothing appended with room", 50, 10, 0, false, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string old(static_cast<size_t>(c.oldLength), 'o');
        const std::string data(static_cast<size_t>(c.appendLength), 'd');
        uint8_t* buffer = nullptr;
        if (c.capacity > 0) {
            // Must come from new[], because when the data fits this same pointer is what the
            // delete[] at the end of the loop receives.
            buffer = new uint8_t[static_cast<size_t>(c.capacity)];
            std::copy(old.begin(), old.end(), buffer);
        }
        // No row expects -1, so a value that AppendBuffer failed to write shows up in the checks
        // below.
        int newLength = -1;
        int newCapacity = -1;
        uint8_t* result =
            AppendBuffer(buffer, c.capacity, c.oldLength, AsBytes(data), c.appendLength, &newLength, &newCapacity);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result != buffer, c.moves);
        EXPECT_EQ(newLength, (c.capacity > 0 ? c.oldLength : 0) + c.appendLength);
        EXPECT_EQ(newCapacity, c.newCapacity);
        EXPECT_EQ(Text(result, newLength), (c.capacity > 0 ? old : std::string()) + data);
        delete[] result;  // the old buffer was released when it moved
    }
}

// 200 bytes into nothing, then the 100 bytes that fill its room exactly.
TEST(AppendBuffer, GrowsWhenTheRoomIsFilledExactly) {
    int length = 0;
    int capacity = 0;
    const std::string first(200, 'a');
    uint8_t* buffer = AppendBuffer(nullptr, 0, 0, AsBytes(first), 200, &length, &capacity);
    EXPECT_EQ(length, 200);
    EXPECT_EQ(capacity, 300);
    const std::string second(100, 'b');
    // The returned pointer has to replace the old one, since this append moves the data. Length
    // and capacity are updated along with it, which keeps the three in step for a further call.
    buffer = AppendBuffer(buffer, capacity, length, AsBytes(second), 100, &length, &capacity);
    EXPECT_EQ(length, 300);
    EXPECT_EQ(capacity, 400);
    EXPECT_EQ(Text(buffer, length), first + second);
    delete[] buffer;
}

using AppendBufferDeathTest = testing::Test;

// Each EXPECT_DEATH runs its call in a child process, so this process still owns the buffer
// afterwards and deletes it once at the end. The last argument is a pattern looked for in what the
// child wrote to stderr.
TEST_F(AppendBufferDeathTest, CallerErrorsStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint8_t* buffer = new uint8_t[10];
    const std::string data = "x";
    int length = 0;
    int capacity = 0;
    EXPECT_DEATH(AppendBuffer(buffer, 10, 0, nullptr, 1, &length, &capacity), "pAppend != nullptr");
    EXPECT_DEATH(AppendBuffer(buffer, 10, 0, AsBytes(data), -1, &length, &capacity), "iAppendLen >= 0");
    // An old length of 11 in a buffer of 10 stops with the same message as the negative length
    // below, so one condition covers both bounds.
    EXPECT_DEATH(AppendBuffer(buffer, 10, 11, AsBytes(data), 1, &length, &capacity), "iOldLen >= 0");
    EXPECT_DEATH(AppendBuffer(buffer, 10, -1, AsBytes(data), 1, &length, &capacity), "iOldLen >= 0");
    EXPECT_DEATH(AppendBuffer(buffer, 10, 0, AsBytes(data), 1, nullptr, &capacity), "piNewLen != nullptr");
    // 5 + (INT_MAX - 100) is still a valid int, but the 100 bytes of room would take it to INT_MAX
    // + 5. The data is a single byte, so the stop has to come before any copying.
    EXPECT_DEATH(AppendBuffer(buffer, 10, 5, AsBytes(data), INT_MAX - 100, &length, &capacity), "INT_MAX");
    delete[] buffer;
}

}  // namespace
}  // namespace appendbuffer_test
