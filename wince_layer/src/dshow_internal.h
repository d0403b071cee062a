// What the filter graph and the filter mapper share.
#pragma once

#include <stdio.h>

#include <string>

#include "wince_api.h"

namespace wce {

// The file a source filter's pin loaded; false for a pin that is not the layer's or whose
// filter loaded nothing.
bool PinSourceFile(IPin* pin, std::u16string* file);
// A movie's picture size from the first video track header of an MP4 or 3GP file open for
// reading ("tkhd", 16.16 fixed point): false when the file does not say it.
bool MovieSizeRead(::FILE* f, LONG* width, LONG* height);
// Forgets the registered filters (the reset).
void MapperReset();

}  // namespace wce
