#pragma once
// PNG files read the strict way, without the image library the program
// reads its own files with: that library forgives a wrong zlib checksum,
// which other readers refuse. Every chunk's CRC is checked, the IDAT chunks
// are joined and inflated by zlib (which checks the Adler-32), and the
// stream must hold exactly the image's rows and end with the last IDAT.
//
//   const Outcome<engine::Image> read = read_png_strictly(path);
//   ASSERT_TRUE(std::holds_alternative<engine::Image>(read)) << std::get<Diagnostic>(read).message;
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/diagnostic.h"
#include "engine/render.h"

// The pixels of an 8-bit RGB or RGBA PNG, not interlaced, as RGBA (opaque
// for RGB), or what a strict reader refuses in it.
Outcome<engine::Image> decode_png_strictly(std::span<const std::uint8_t> bytes);
Outcome<engine::Image> read_png_strictly(const std::filesystem::path& path);

// The pixels as the program's image library reads them, with a test failure
// when it refuses them, or when the strict reader refuses them or sees other
// pixels; an empty image after a failure. `what` names the PNG in messages.
engine::Image decode_png_both_ways(std::span<const std::uint8_t> bytes, const char* what);
