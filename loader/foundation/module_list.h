// Init and stop functions of every module in the module list. Each module's own header
// declares the same functions; this list lets the start-up's rows name them without
// including them all.
#pragma once

#define N7Q_MODULE(name, bit, block, device, init, stop, ...) \
  int init();                                                 \
  void stop();
#include "module_list.def"
#undef N7Q_MODULE
