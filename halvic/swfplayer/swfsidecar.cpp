/*
 * Reads a page's XML sidecar into its transition and list of effects, and works out which steps
 * the player may stop at. ParseSwfSidecar finds the slide, copies its texts cut to fixed lengths,
 * then marks the clips that start hidden; found stays false when there is no slide to read.
 * BuildSwfStepTables takes the effects in that order and fills the two tables that NextAnimation,
 * PrevAnimation and GotoAnimation look up.
 */
#include "swfsidecar.h"
#include "tinyxmlparse.h"

#include <tinyxml.h>

#include <array>
#include <cstring>

namespace {

// The transition type is the place in this list plus one: BlindsHorizontal is 1, Randmon 38, and 0
// means unknown. A name inserted in the middle would shift the types after it. The array size must
// match the names, since a surplus entry would be null.
constexpr std::array<const char*, 38> kTransitionNames = {"BlindsHorizontal", "BlindsVertical", "BoxIn", "BoxOut",
    "CheckerboardAcross", "CheckerboardDown", "CombHorizontal", "CombVertical", "CoverDown", "CoverLeft",
    "CoverLeftDown", "CoverLeftUp", "CoverRight", "CoverRightDown", "CoverRightUp", "CoverUp", "Dissolve", "FadeIn",
    "FadeOut", "PlusOut", "RandomBarsHorizontal", "RandomBarsVertical", "SplitHorizontalIn", "SplitHorizontalOut",
    "SplitVerticalIn", "SplitVerticalOut", "StripsLeftDown", "StripsLeftUp", "StripsRightDown", "StripsRightUp",
    "Wedge", "Wheel1Spoke", "Wheel2Spoke", "Wheel3Spoke", "Wheel4Spoke", "Wheel8Spoke", "WipeUp",
    // The converter's own spelling.
    "Randmon"};

std::string Cut(const char* text, size_t max)
{
    if (!text)
        return {};
    return std::string(text, strnlen(text, max));
}

std::string ChildText(const TiXmlElement& parent, const char* name, size_t max)
{
    const TiXmlElement* child = parent.FirstChildElement(name);
    // A missing child and one without text both read as empty.
    return child ? Cut(child->GetText(), max) : std::string();
}

// The slide element: the root itself, or conf/module/docpage/slide.
const TiXmlElement* FindSlide(const TiXmlDocument& doc)
{
    const TiXmlElement* root = doc.RootElement();
    if (!root)
        return nullptr;
    if (std::strcmp(root->Value(), "slide") == 0)
        return root;
    if (std::strcmp(root->Value(), "conf") != 0)
        return nullptr;
    const TiXmlElement* module = root->FirstChildElement("module");
    const TiXmlElement* docpage = module ? module->FirstChildElement("docpage") : nullptr;
    return docpage ? docpage->FirstChildElement("slide") : nullptr;
}

} // namespace

int SwfTransitionType(const std::string& name)
{
    for (size_t i = 0; i < kTransitionNames.size(); ++i)
        if (name == kTransitionNames[i])
            return static_cast<int>(i) + 1;
    return 0;
}

SwfSidecar ParseSwfSidecar(const char* text, size_t size)
{
    SwfSidecar sidecar;
    if (!text || size == 0)
        return sidecar;
    // TinyXML reads a terminated text: the bytes up to the first NUL count.
    const std::string copy(text, size);
    TiXmlDocument doc;
    const TiXmlElement* slide = ParseXmlText(doc, copy, TIXML_DEFAULT_ENCODING) ? FindSlide(doc) : nullptr;
    if (!slide)
        return sidecar;
    sidecar.found = true;
    if (const char* type = slide->Attribute("type")) {
        // An unknown name is kept with type 0, so the opening trace can still show it.
        sidecar.transitionName = Cut(type, kSwfClipNameMax);
        sidecar.transitionType = SwfTransitionType(sidecar.transitionName);
    }
    if (const TiXmlElement* animations = slide->FirstChildElement("animations")) {
        for (const TiXmlElement* effect = animations->FirstChildElement("Effect"); effect;
             effect = effect->NextSiblingElement("Effect")) {
            SwfClipItem item;
            item.name = ChildText(*effect, "MovieClip", kSwfClipNameMax);
            item.trigger = ChildText(*effect, "Trigger", kSwfEffectFieldMax);
            item.type = ChildText(*effect, "Type", kSwfEffectFieldMax);
            item.dir = ChildText(*effect, "Direction", kSwfEffectFieldMax);
            item.speed = ChildText(*effect, "Speed", kSwfEffectFieldMax);
            // Only the exact text true counts; True or a missing element means no exit.
            item.isExit = ChildText(*effect, "IsExit", kSwfEffectFieldMax) == "true";
            sidecar.clips.push_back(std::move(item));
        }
    }
    if (const TiXmlElement* invisible = slide->FirstChildElement("InvisibleWhenLoad")) {
        for (const TiXmlElement* clip = invisible->FirstChildElement("MovieClip"); clip;
             clip = clip->NextSiblingElement("MovieClip")) {
            // Cut to the same length as the effects' names, so long names still match. Every
            // effect of the clip is marked, and a name without effects is passed over.
            const std::string name = Cut(clip->GetText(), kSwfClipNameMax);
            for (SwfClipItem& item : sidecar.clips)
                if (item.name == name)
                    item.visibleWhenLoad = false;
        }
    }
    return sidecar;
}

// A step is a resting place only where the effect after it is not automatic. With three effects,
// the second automatic, next is 0, 2, 2, 3 and prev is 0, 0, 2, 3: from step 0 the player goes to
// 2, and back from 2 to 0.
void BuildSwfStepTables(const std::vector<SwfClipItem>& clips, std::map<int, int>& next, std::map<int, int>& prev)
{
    const int n = static_cast<int>(clips.size());
    for (int j = 0; j <= n; ++j) {
        int k = j;
        while (k < n && clips[k].IsAutomatic())
            ++k;
        next[j] = k;
    }
    for (int j = 0; j < n; ++j) {
        int k = j;
        while (k >= 0 && clips[k].IsAutomatic())
            --k;
        prev[j] = k < 0 ? 0 : k;
    }
    if (n > 0)
        prev[n] = clips[n - 1].IsAutomatic() ? prev[n - 1] : n;
    else
        prev[0] = 0;
}
