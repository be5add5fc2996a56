// The page's sidecar XML: its slide transition and its animation effects,
// and the step tables that group the effects into click steps.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "swfmovie.h"

// One effect of the sidecar, on the movie clip it names.
struct SwfClipItem {
    std::string name;     // up to kSwfClipNameMax bytes
    std::string trigger;  // "WithPrevious" and "AfterPrevious" play automatically
    std::string type;     // effect family
    std::string dir;
    std::string speed;    // kept, not used
    bool isExit = false;
    bool visibleWhenLoad = true;
    // The clip as it was right after loading (found: the clip exists).
    bool found = false;
    SwfClipState saved;
    float bounds[4] = {0, 0, 0, 0};

    bool IsAutomatic() const { return trigger == "WithPrevious" || trigger == "AfterPrevious"; }
};

// Longer texts are cut to these byte counts.
constexpr size_t kSwfClipNameMax = 255;
constexpr size_t kSwfEffectFieldMax = 63;

struct SwfSidecar {
    bool found = false;  // a usable slide element
    std::string transitionName;  // the type attribute as read
    int transitionType = 0;      // 1 to 38, 0 none or unknown
    std::vector<SwfClipItem> clips;
};

// Reads the sidecar text (exactly size bytes, not terminated). Anything
// that is not a sidecar gives found false and no effects.
SwfSidecar ParseSwfSidecar(const char* text, size_t size);

// The number of a slide transition name, 0 when it is not one.
int SwfTransitionType(const std::string& name);

// next[j]: the end of the group step j belongs to; prev[j]: the start of
// the group of effect j. Keys 0 to n (n effects); the caller adds the
// sentinels.
void BuildSwfStepTables(const std::vector<SwfClipItem>& clips, std::map<int, int>& next, std::map<int, int>& prev);
