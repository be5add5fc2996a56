// Decoding of the page's bitmaps into RGBA rows, within the bitmap limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "swfdefinition.h"

// A JPEG stream; tables (from JPEGTables) are put before it when given.
// SWF's leading FF D9 FF D8 marker pair is dropped.
bool SwfDecodeJpeg(const uint8_t* data, size_t size, const std::vector<uint8_t>* tables, SwfBitmap& out,
    std::string* error);
// Size of a JPEG picture from its header only (for the replacement picture's frame).
bool SwfJpegSize(const uint8_t* data, size_t size, int& width, int& height);
// The zlib-compressed alpha plane of DefineBitsJPEG3, one byte per pixel.
bool SwfApplyJpegAlpha(const uint8_t* data, size_t size, SwfBitmap& bitmap, std::string* error);
// DefineBitsLossless (withAlpha false) and DefineBitsLossless2 (true), the
// tag body after the character id.
bool SwfDecodeLossless(const uint8_t* data, size_t size, bool withAlpha, SwfBitmap& out, std::string* error);
