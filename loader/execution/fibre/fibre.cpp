// Fibres: the module row runs; fibres themselves arrive with the context switch.
#include "fibre/fibre.h"

int FibreInit() { return 0; }
void FibreTerminate() {}
FibreRecord* FibreCurrent() { return nullptr; }
