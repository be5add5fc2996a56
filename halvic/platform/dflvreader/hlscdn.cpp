#include "hlscdn.h"

uint32_t FoldCdnRate(uint32_t kept, uint32_t measure)
{
    if (kept == kCdnUnmeasured)
        return measure;
    return static_cast<uint32_t>((static_cast<uint64_t>(measure) + kept) / 2);
}

std::string CdnRateText(const std::vector<uint32_t>& rates)
{
    std::string text = "[";
    for (uint32_t rate : rates)
        text += rate == kCdnUnmeasured ? std::string("NULL,") : std::to_string(rate) + " ";
    return text + "]";
}

uint32_t ChooseNextCdn(const std::vector<uint32_t>& rates, uint32_t current)
{
    const uint32_t n = static_cast<uint32_t>(rates.size());
    if (n < 2 || current >= n)
        return current;
    for (uint32_t k = 1; k < n; ++k) {
        const uint32_t i = (current + k) % n;
        if (rates[i] == kCdnUnmeasured)
            return i;
    }
    // Only URL 0 (the current one) can still be unmeasured here: it has
    // failed before any measure, so it ranks below every measured URL.
    const auto rate = [&](uint32_t i) { return rates[i] == kCdnUnmeasured ? 0u : rates[i]; };
    uint32_t chosen = 0;
    for (uint32_t k = 1; k < n; ++k) {
        const uint32_t i = (current + k) % n;
        if (rate(i) > rate(chosen))
            chosen = i;
    }
    return chosen;
}
