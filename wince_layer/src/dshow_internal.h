// What the filter graph and the filter mapper share.
#pragma once

#include <string>

#include "wince_api.h"

namespace wce {

// The file a source filter's pin loaded; false for a pin that is not the layer's or whose
// filter loaded nothing.
bool PinSourceFile(IPin* pin, std::u16string* file);
// Forgets the registered filters (the reset).
void MapperReset();

}  // namespace wce
