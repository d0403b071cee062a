/*
 * Tests an image's version, architecture and FPU need against the runtime and device, in that
 * order. ImageCompatWarnings appends each finding through Set, with n as both the next free slot
 * and the result. Nothing is printed here: the caller gets formats and raw arguments.
 */
#include "image/image_compat.h"

// The table is directional: an ARM5TE image on an ARM7 device reads row 3, column 12, which is 1;
// the reverse pair reads row 12, column 3, which is 0.
const uint8_t kArchitectureMatrix[kArchitectureCount][kArchitectureCount] = {
    //  4T 4  5T 5TE J  6  6K T2 6Z x86 PPC x64 7 MIPS
    {1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0},  // ARM4T
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0},  // ARM4
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0},  // ARM5T
    {0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0},  // ARM5TE
    {0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0},  // ARM5TEJ
    {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0},  // ARM6
    {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0},  // ARM6K
    {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0},  // ARM6T2
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0},  // ARM6Z
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},  // X86
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},  // PPC
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},  // AMD64
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},  // ARM7
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // MIPS
};

namespace {

void Set(ImageFault* f, const char* format, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0,
         uintptr_t d = 0, uintptr_t e = 0, uintptr_t g = 0, uintptr_t h = 0) {
  *f = ImageFault{format, {a, b, c, d, e, g, h, 0}};
}

}  // namespace

int ImageCompatWarnings(const ImageCompatInput& in, ImageFault out[3]) {
  int n = 0;
  // Major 1 passes with any minor, major 4 up to minor 29; the revision is not compared. So 4.30
  // warns about the minor version and 5.0 about the major.
  if (!in.skipVersion && in.major != 1 && !(in.major == kRuntimeAbiMajor && in.minor <= kRuntimeAbiMinor)) {
    const char* reason = in.major == kRuntimeAbiMajor ? "Game minor version number is greater"
                                                      : "Major versions are different";
    Set(&out[n++],
        "Game N7Q version %d.%d.%d is incompatible with loader N7Q version %d.%d.%d\n(%s)\n"
        "There may be unexpected behaviour\n",
        uintptr_t(in.major), uintptr_t(in.minor), uintptr_t(in.revision), kRuntimeAbiMajor, kRuntimeAbiMinor,
        kRuntimeAbiRevision, reinterpret_cast<uintptr_t>(reason));
  }
  // An unknown architecture has no row in the table, so this must return before the lookup; the
  // FPU rule is skipped with it.
  if (in.architecture >= kArchitectureCount) {
    Set(&out[n++], "Unknown processor architecture %d in game binary", uintptr_t(in.architecture));
    return n;
  }
  int device = in.deviceArchitecture;
  // The range tests come first, so a device value outside 0 to 13 counts as incompatible instead
  // of indexing past the row.
  bool compatible = device >= 0 && device < kArchitectureCount && kArchitectureMatrix[in.architecture][device];
  if (!compatible)
    Set(&out[n++],
        "Architecture %s used by this application is not compatible with this device's architecture(%s). "
        "This application is likely to crash.",
        reinterpret_cast<uintptr_t>(in.architectureName(in.architecture)),
        reinterpret_cast<uintptr_t>(in.architectureName(device)));
  if (in.needsFpu && in.deviceFpu == 0)
    Set(&out[n++],
        "This application was build to run on devices with floating point units.  This application is likely "
        "to crash");
  return n;
}
