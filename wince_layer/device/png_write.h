// Writing a picture as a PNG file: 8-bit RGB, no interlace.
#pragma once

#include <stdint.h>

#include <string>

// Writes width x height pixels (3 bytes each, rows top to bottom, no padding) to path; false,
// with the reason in *error, when the file cannot be written.
bool PngWriteRgb(const char* path, int width, int height, const uint8_t* rgb, std::string* error);
