/*
 * Holds the kit's process-wide settings and the library of shared definitions, and offers the
 * entry points that read movies with them. Bytes passed in memory go through Open first, so an
 * installed memory opener sees them before the header reader or the definition does. Creating a
 * definition needs a render handler to be installed beforehand and replaces the content of the
 * library.
 */
#include "swfkit.h"

#include <fstream>
#include <iterator>

namespace {

struct KitState {
    CSwfRenderHandler* handler = nullptr;
    SwfFileOpener fileOpener;
    SwfMemoryOpener memoryOpener;
    int fontTextures = 0;
    int keepAspect = 0;
    std::vector<uint8_t> picture;
    std::vector<CSwfMovieDef*> library;
};

KitState& State()
{
    // Built on first use, so a call made during static initialization elsewhere still finds it
    // ready.
    static KitState state;
    return state;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Open(const uint8_t* data, size_t size)
{
    if (State().memoryOpener)
        return State().memoryOpener(data, size);
    // Null data gives an empty vector, which the header readers then refuse as too short.
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

} // namespace

CSwfRenderHandler* SwfCreateRenderHandler()
{
    return new CSwfRenderHandler;
}

void SwfDeleteRenderHandler(CSwfRenderHandler* handler)
{
    // Uninstalled before the delete, or State would keep a dangling pointer that drawing takes for
    // an installed handler.
    if (handler && State().handler == handler)
        State().handler = nullptr;
    delete handler;
}

void SwfSetRenderHandler(CSwfRenderHandler* handler)
{
    State().handler = handler;
}

CSwfRenderHandler* SwfGetRenderHandler()
{
    return State().handler;
}

void SwfSetFileOpener(SwfFileOpener opener)
{
    State().fileOpener = std::move(opener);
}

void SwfSetMemoryOpener(SwfMemoryOpener opener)
{
    State().memoryOpener = std::move(opener);
}

void SwfSetFontTextureMode(int on)
{
    State().fontTextures = on;
}

int SwfGetFontTextureMode()
{
    return State().fontTextures;
}

void SwfSetKeepAspect(int on)
{
    State().keepAspect = on;
}

int SwfGetKeepAspect()
{
    return State().keepAspect;
}

void SwfSetReplacementPicture(const uint8_t* data, size_t size)
{
    if (!data || size == 0)
        State().picture.clear();
    else
        State().picture.assign(data, data + size);
}

void SwfClearReplacementPicture()
{
    State().picture.clear();
}

bool SwfHasReplacementPicture()
{
    return !State().picture.empty();
}

SwfMovieInfo SwfGetMovieInfo(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes = Open(data, size);
    return SwfReadMovieInfo(bytes.data(), bytes.size());
}

SwfMovieInfo SwfGetMovieInfoFromFile(const std::string& path)
{
    // The file opener replaces ReadFile completely; the memory opener is not asked here. An opener
    // that returns nothing gives version 0.
    const auto bytes = State().fileOpener ? State().fileOpener(path) : ReadFile(path);
    return bytes ? SwfReadMovieInfo(bytes->data(), bytes->size()) : SwfMovieInfo{};
}

int SwfGetTagCount(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes = Open(data, size);
    return SwfCountTags(bytes.data(), bytes.size());
}

void SwfClearLibrary()
{
    // Drops the library's own reference only, so a definition that a caller or a movie still holds
    // lives on.
    for (CSwfMovieDef* def : State().library)
        def->DropRef();
    State().library.clear();
}

CSwfMovieDef* SwfCreateMovieDefinition(const uint8_t* data, size_t size)
{
    // Comes before the checks, so the previous page's library is emptied even when this call
    // returns null.
    SwfClearLibrary();
    if (!State().handler) {
        SwfMessage("swf: no render handler installed, the movie is not read", true);
        return nullptr;
    }
    const std::vector<uint8_t> bytes = Open(data, size);
    std::string error;
    // The picture is lent by address for the length of this call; null means that no bitmap is
    // replaced.
    CSwfMovieDef* def = CSwfMovieDef::Create(bytes.data(), bytes.size(),
        State().picture.empty() ? nullptr : &State().picture, &error);
    if (!def) {
        SwfMessage("swf: page refused: " + error, true);
        return nullptr;
    }
    // The second reference is the library's. The first goes to the caller, who must drop it.
    def->AddRef();
    State().library.push_back(def);
    return def;
}

void SwfResetForTests()
{
    SwfClearLibrary();
    KitState& state = State();
    state.handler = nullptr;  // owned by whoever created it
    state.fileOpener = nullptr;
    state.memoryOpener = nullptr;
    state.fontTextures = 0;
    state.keepAspect = 0;
    state.picture.clear();
    SwfSetMessageCallback(nullptr);
    SwfResetReportedKinds();
}
