// The SWF rendering kit as the page player uses it: process-wide state
// (render handler, openers, message callback, switches, replacement
// picture), movie facts and tag counts, movie definitions and instances.
// Everything runs on the caller's GL thread; nothing here starts a thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "swfdefinition.h"
#include "swfheader.h"
#include "swfkitlog.h"
#include "swfmovie.h"

// The OpenGL ES 1.1 renderer: movies draw through the installed one.
class CSwfRenderHandler {
public:
    CSwfRenderHandler() = default;
    CSwfRenderHandler(const CSwfRenderHandler&) = delete;
    CSwfRenderHandler& operator=(const CSwfRenderHandler&) = delete;
};

CSwfRenderHandler* SwfCreateRenderHandler();
void SwfDeleteRenderHandler(CSwfRenderHandler* handler);  // uninstalls it when installed
void SwfSetRenderHandler(CSwfRenderHandler* handler);     // null: none
CSwfRenderHandler* SwfGetRenderHandler();

// Openers: the file opener reads a page file, the memory opener hands the
// kit the bytes of a range it reads. Defaults read the file whole and copy.
using SwfFileOpener = std::function<std::optional<std::vector<uint8_t>>(const std::string& path)>;
using SwfMemoryOpener = std::function<std::vector<uint8_t>(const uint8_t* data, size_t size)>;
void SwfSetFileOpener(SwfFileOpener opener);
void SwfSetMemoryOpener(SwfMemoryOpener opener);

// Switches: glyph textures while creating a movie (kept and reported; the
// kit draws glyphs from their outlines either way) and keep aspect.
void SwfSetFontTextureMode(int on);
int SwfGetFontTextureMode();
void SwfSetKeepAspect(int on);
int SwfGetKeepAspect();

// The picture that replaces the bitmap of every DefineBitsJPEG2 tag read
// while a movie is created; empty clears it.
void SwfSetReplacementPicture(const uint8_t* data, size_t size);
void SwfClearReplacementPicture();
bool SwfHasReplacementPicture();

SwfMovieInfo SwfGetMovieInfo(const uint8_t* data, size_t size);
SwfMovieInfo SwfGetMovieInfoFromFile(const std::string& path);
int SwfGetTagCount(const uint8_t* data, size_t size);

// A new definition (one reference, the caller's) after emptying the
// library of shared movies; null without a render handler or for a page
// the kit refuses.
CSwfMovieDef* SwfCreateMovieDefinition(const uint8_t* data, size_t size);
// Empties the library (the previous page's cache).
void SwfClearLibrary();

// Back to the state of a fresh process (tests).
void SwfResetForTests();
