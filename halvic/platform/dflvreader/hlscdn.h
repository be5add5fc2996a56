// Choosing among a lecture's base URLs (CDNs) by measured download rate.
#ifndef HALVIC_DFLVREADER_HLSCDN_H
#define HALVIC_DFLVREADER_HLSCDN_H

#include <cstdint>
#include <string>
#include <vector>

// A base URL not measured yet.
constexpr uint32_t kCdnUnmeasured = 0xFFFFFFFFu;

// The kept rate after a new measure: the first replaces the unmeasured
// value, later ones are averaged with the kept one.
uint32_t FoldCdnRate(uint32_t kept, uint32_t measure);

// "[" then "NULL," per unmeasured URL or the rate and a space, then "]".
std::string CdnRateText(const std::vector<uint32_t>& rates);

// The base URL to use after index current: the first unmeasured other URL
// in cyclic order, else the fastest (URL 0 first, a later one only when
// strictly faster; an unmeasured URL 0 ranks last); current itself with
// fewer than two URLs.
uint32_t ChooseNextCdn(const std::vector<uint32_t>& rates, uint32_t current);

#endif
