// Compatibility warnings: version, architecture matrix and floating-point unit.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "device/device_state.h"
#include "image/image_binder.h"
#include "image/image_compat.h"
#if !defined(__arm__)
#include "host_fake_control.h"
#endif

namespace {

// The index is the architecture id the tests use, so 0 is ARM4T, 3 is ARM5TE and 13 is MIPS. An id
// outside 0 to 13 gives an empty string, which is why the row with device 20 expects empty
// parentheses in its message.
const char* Name(int id) {
  static const char* const names[] = {"ARM4T", "ARM4",  "ARM5T", "ARM5TE", "ARM5TEJ", "ARM6", "ARM6K",
                                      "ARM6T2", "ARM6Z", "X86",   "PPC",    "AMD64",   "ARM7", "MIPS"};
  return id >= 0 && id < 14 ? names[id] : "";
}

// Takes the input by value, so setting the name callback here leaves the caller's copy alone. Each
// finding is formatted on its own, which lets a test compare the complete texts as well as their
// number and order.
std::vector<std::string> Warnings(ImageCompatInput in) {
  in.architectureName = Name;
  // One place each for a version, an architecture and a floating-point finding.
  ImageFault f[3];
  int n = ImageCompatWarnings(in, f);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    char text[512];
    // All eight arguments are passed whatever the format uses; printf evaluates the surplus ones
    // and ignores them.
    snprintf(text, sizeof text, f[i].format, f[i].args[0], f[i].args[1], f[i].args[2], f[i].args[3],
             f[i].args[4], f[i].args[5], f[i].args[6], f[i].args[7]);
    out.push_back(text);
  }
  return out;
}

// The baseline yields no warning: its version is the loader's own 4.29.1 and its other fields
// raise nothing. A test changes only the fields it is about, so a text that appears comes from
// those.
ImageCompatInput Base() { return ImageCompatInput{4, 29, 1, 0, 0, 5, 1, 0, nullptr}; }

// The version is part of the text, so an input compared with this must be exactly 4.30.0, revision
// included.
const char* kNewer =
    "Game N7Q version 4.30.0 is incompatible with loader N7Q version 4.29.1\n(Game minor version number is "
    "greater)\nThere may be unexpected behaviour\n";
const char* kMajor =
    "Game N7Q version 5.0.0 is incompatible with loader N7Q version 4.29.1\n(Major versions are "
    "different)\nThere may be unexpected behaviour\n";
const char* kFpu =
    "This application was build to run on devices with floating point units.  This application is likely to "
    "crash";

TEST(ImageCompat, Versions) {
  struct Row {
    int major, minor, revision, skip;
    std::vector<std::string> expect;
  } rows[] = {
      {4, 29, 5, 0, {}},
      {4, 0, 0, 0, {}},
      {4, 30, 0, 0, {kNewer}},
      {5, 0, 0, 0, {kMajor}},
      {1, 7, 0, 0, {}},      // current form with major 1 is not checked
      {4, 30, 0, 1, {}},     // PermitNewerGameVersion or ignore_version_mismatch
      {3, 0, 0, 0, {"Game N7Q version 3.0.0 is incompatible with loader N7Q version 4.29.1\n(Major versions are "
                    "different)\nThere may be unexpected behaviour\n"}},
  };
  for (const Row& r : rows) {
    ImageCompatInput in = Base();
    in.major = r.major;
    in.minor = r.minor;
    in.revision = r.revision;
    in.skipVersion = r.skip;
    EXPECT_EQ(Warnings(in), r.expect) << r.major << "." << r.minor;
  }
}

// Image and device are not interchangeable: an ARM4 image runs on ARM4T, but an ARM4T image warns
// on ARM4, which has no Thumb. The row with image 20 also lacks the needed FPU, so its single text
// shows that an unknown architecture ends the check.
TEST(ImageCompat, ArchitectureMatrixAndFpu) {
  auto arch = [](const char* image, const char* device) {
    return std::string("Architecture ") + image + " used by this application is not compatible with this device's "
           "architecture(" + device + "). This application is likely to crash.";
  };
  struct Row {
    int image, device, fpu, deviceFpu;
    std::vector<std::string> expect;
  } rows[] = {
      {3, 0, 0, 1, {arch("ARM5TE", "ARM4T")}},
      {0, 5, 0, 1, {}},
      {0, 1, 0, 1, {arch("ARM4T", "ARM4")}},
      {1, 0, 0, 1, {}},
      {13, 13, 0, 1, {arch("MIPS", "MIPS")}},
      {0, 20, 0, 1, {arch("ARM4T", "")}},       // no column: warn
      {20, 5, 1, 0, {"Unknown processor architecture 20 in game binary"}},  // and nothing after it
      {0, 5, 1, 0, {kFpu}},
      {0, 5, 1, 1, {}},
      {12, 0, 1, 0, {arch("ARM7", "ARM4T"), kFpu}},
  };
  for (const Row& r : rows) {
    ImageCompatInput in = Base();
    in.architecture = r.image;
    in.deviceArchitecture = r.device;
    in.needsFpu = r.fpu;
    in.deviceFpu = r.deviceFpu;
    EXPECT_EQ(Warnings(in), r.expect) << r.image << " on " << r.device;
  }
  // Version and architecture findings come together, version first.
  ImageCompatInput in = Base();
  // Minor 30 with revision 0 makes this 4.30.0, the version written out in kNewer.
  in.minor = 30;
  in.revision = 0;
  in.architecture = 3;
  in.deviceArchitecture = 0;
  EXPECT_EQ(Warnings(in), (std::vector<std::string>{kNewer, arch("ARM5TE", "ARM4T")}));
}

// The compatibility check and the binder read the device's architecture through one
// function, which counts an unknown one (-1) as ARM4T: both then agree on ARMv4T, the
// check warning for an ARM5T image and the binder writing 20-byte stubs.
TEST(ImageCompat, DeviceArchitectureIsOneValueForCheckAndBinder) {
  DeviceState* d = DeviceStateGet();
  // The device state is shared with other tests, so the override is put back at the end. The
  // checks between are EXPECTs, which carry on after a failure, so the restoring line is still
  // reached.
  int32_t saved = d->overrideArch;
  for (int over : {0, 1, 3, 12}) {
    d->overrideArch = over;
    EXPECT_EQ(ImageDeviceArchitecture(), over);
  }
  d->overrideArch = -1;  // none: the host answers
#if defined(__arm__)
  // The Linux host, which reads no architecture from the kernel yet, answers ARM6.
  EXPECT_EQ(ImageDeviceArchitecture(), 5);
  EXPECT_EQ(ImageStubSizeFor(ImageDeviceArchitecture()), 16u);
#else
  int savedAnswer = n7q_test::device_int_answer;
  n7q_test::device_int_answer = -1;
  EXPECT_EQ(ImageDeviceArchitecture(), 0);
  EXPECT_EQ(ImageStubSizeFor(ImageDeviceArchitecture()), 20u);
  ImageCompatInput in = Base();
  in.architecture = 2;
  in.deviceArchitecture = ImageDeviceArchitecture();
  EXPECT_EQ(Warnings(in), std::vector<std::string>{
                              "Architecture ARM5T used by this application is not compatible with this device's "
                              "architecture(ARM4T). This application is likely to crash."});
  in.architecture = 0;
  EXPECT_TRUE(Warnings(in).empty());
  // A known answer from the host passes through unchanged; only the -1 above became 0.
  n7q_test::device_int_answer = 5;
  EXPECT_EQ(ImageDeviceArchitecture(), 5);
  n7q_test::device_int_answer = savedAnswer;
#endif
  d->overrideArch = saved;
}

TEST(ImageCompat, MatrixShape) {
  for (int i = 0; i < kArchitectureCount; ++i) {
    EXPECT_EQ(kArchitectureMatrix[i][i], i == 13 ? 0 : 1) << i;  // MIPS is never compatible
    EXPECT_EQ(kArchitectureMatrix[i][13], 0) << i;
    EXPECT_EQ(kArchitectureMatrix[13][i], 0) << i;
  }
  int ones = 0;
  for (auto& row : kArchitectureMatrix)
    for (uint8_t v : row) ones += v;
  // The sum is 56, of which 13 are the diagonal without MIPS. Changing a cell of the matrix means
  // changing its row's number here.
  EXPECT_EQ(ones, 9 + 10 + 8 + 7 + 7 + 5 + 2 + 2 + 2 + 1 + 1 + 1 + 1 + 0);  // row by row
}

}  // namespace
