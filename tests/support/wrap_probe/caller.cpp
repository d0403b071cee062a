// The wrap check's fixture: a caller of the callee from another file, and a caller of the
// C library's allocator, which the probe calls but does not define.
#include <cstdlib>
int WrapProbeCallee();
int WrapProbeOtherFileCaller() { return WrapProbeCallee() + 2; }
void* WrapProbeAllocatingCaller(std::size_t size) { return std::malloc(size); }
