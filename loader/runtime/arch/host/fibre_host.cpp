// The 32-bit x86 build has no fibre context switch (it is ARM code): no fibre can be made
// there, so only the thread's own stack exists and switching, joining and exit find
// nothing to act on, exactly as they do on a thread without fibres.
#include "fibre/fibre.h"

FibreRecord* FibreCreate(FibreEntry, int32_t, void*, void*, uint8_t) { return nullptr; }
void FibreSwitch(FibreRecord*) {}
uintptr_t FibreJoin(FibreRecord*) { return 0; }
void FibreExit(FibreRecord*, uintptr_t) {}

