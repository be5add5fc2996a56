// The dissolve order shared by the clip masks and the slide transition.
#include "swfeffects.h"

#include <algorithm>

namespace {

// Entries the page converter's decks rely on: the table's first entries and
// those of the first batch (position 32). The other cells follow them in a
// fixed shuffle.
constexpr uint16_t kFirstEntries[] = {122, 944, 628, 368, 529, 811, 611, 447};
constexpr uint16_t kFirstBatchEntries[] = {123, 261, 293, 163, 507, 107, 226, 762};
constexpr int kFirstBatchPosition = 32;

constexpr std::array<uint16_t, 1024> MakeDissolveOrder()
{
    std::array<uint16_t, 1024> order{};
    std::array<bool, 1024> fixed{};
    std::array<bool, 1024> used{};
    auto place = [&](int position, uint16_t cell) {
        order[position] = cell;
        fixed[position] = true;
        used[cell] = true;
    };
    for (int i = 0; i < 8; ++i) {
        place(i, kFirstEntries[i]);
        place(kFirstBatchPosition + i, kFirstBatchEntries[i]);
    }
    // The remaining cells in a Fisher-Yates shuffle driven by a fixed
    // linear congruential sequence, so every build has the same table.
    std::array<uint16_t, 1024> rest{};
    int restCount = 0;
    for (int cell = 0; cell < 1024; ++cell) {
        if (!used[cell])
            rest[restCount++] = static_cast<uint16_t>(cell);
    }
    uint32_t seed = 0x2545F491u;
    for (int i = restCount - 1; i > 0; --i) {
        seed = seed * 1664525u + 1013904223u;
        const int j = static_cast<int>((seed >> 8) % static_cast<uint32_t>(i + 1));
        std::swap(rest[i], rest[j]);
    }
    int next = 0;
    for (int position = 0; position < 1024; ++position) {
        if (!fixed[position])
            order[position] = rest[next++];
    }
    return order;
}

constexpr std::array<uint16_t, 1024> kDissolveOrder = MakeDissolveOrder();

} // namespace

const std::array<uint16_t, 1024>& SwfDissolveOrder()
{
    return kDissolveOrder;
}
