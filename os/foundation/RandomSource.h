#pragma once

#include <cstdint>
#include <random>

namespace os {

// A seedable source of uniform random integers from 0 to kMax (the range of
// the C library's random()). Made from a fresh system seed by default; a
// fixed seed gives the same sequence every run, which tests rely on.
class RandomSource {
public:
    static constexpr std::uint32_t kMax = 2147483647;

    RandomSource() : m_engine(std::random_device{}()) {}
    explicit RandomSource(std::uint64_t seed) : m_engine(seed) {}

    void seed(std::uint64_t seed) { m_engine.seed(seed); }

    // 0 to kMax, each equally likely.
    std::uint32_t next() { return std::uniform_int_distribution<std::uint32_t>(0, kMax)(m_engine); }
    // 0 to count - 1, each equally likely; 0 when count is not positive.
    int below(int count) { return count > 0 ? std::uniform_int_distribution<int>(0, count - 1)(m_engine) : 0; }

private:
    std::mt19937_64 m_engine;
};

}  // namespace os
