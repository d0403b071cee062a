// The device's facts as the system calls give them, and what the calls refuse.

#include <gtest/gtest.h>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using DeviceFactsTest = WinceTest;

TEST_F(DeviceFactsTest, FactsASetDeviceGives) {
  WinceDeviceFacts f = WinceDeviceDefaults();
  // Bits 1, 9 and 23 are the three features the checks below find present; PF_ARM_V5 has no bit
  // here, so it must read as absent.
  f.arm_features = (1u << 1) | (1u << 9) | (1u << 23);
  f.processor_type = PROCESSOR_ARM920;
  f.major = 6, f.minor = 1;
  f.ui_language = 0x0804;
  // 75000 of the 100000 bytes are then in use, which is where the memory load of 75 percent at the
  // end comes from.
  f.total_phys = 100000, f.avail_phys = 25000;
  WinceSetDeviceFacts(f);

  EXPECT_TRUE(IsProcessorFeaturePresent(PF_ARM_V4));
  EXPECT_TRUE(IsProcessorFeaturePresent(PF_ARM_VFP10));
  EXPECT_TRUE(IsProcessorFeaturePresent(PF_ARM_L2CACHE_COPROC));
  EXPECT_FALSE(IsProcessorFeaturePresent(PF_ARM_V5));
  EXPECT_FALSE(IsProcessorFeaturePresent(1)) << "only the ARM features are known";

  SYSTEM_INFO info;
  GetSystemInfo(&info);
  EXPECT_EQ(info.dwProcessorType, DWORD{PROCESSOR_ARM920});
  EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_ARM);

  // The braces zero the record, so its size field is 0 on the first call and that call must fail;
  // only the second call, with the size filled in, is answered.
  OSVERSIONINFOW version{};
  EXPECT_FALSE(GetVersionExW(&version)) << "the record's size must be given";
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_TRUE(GetVersionExW(&version));
  EXPECT_EQ(version.dwMajorVersion, 6u);
  EXPECT_EQ(version.dwMinorVersion, 1u);
  EXPECT_EQ(version.dwPlatformId, DWORD{VER_PLATFORM_WIN32_CE});

  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0804);
  MEMORYSTATUS memory;
  GlobalMemoryStatus(&memory);
  EXPECT_EQ(memory.dwTotalPhys, 100000u);
  EXPECT_EQ(memory.dwAvailPhys, 25000u);
  EXPECT_EQ(memory.dwMemoryLoad, 75u);
}

TEST_F(DeviceFactsTest, PlatformAndMakerTextsFitTheirBuffer) {
  WCHAR text[64];
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof text, text, 0));
  EXPECT_EQ(std::u16string(text), u"PocketPC");
  WinceDeviceFacts f = WinceDeviceDefaults();
  std::u16string maker = u"LGE";
  // copy() writes the three letters without a terminator, so the next line puts one at index 3.
  maker.copy(f.oem_info, maker.size());
  f.oem_info[maker.size()] = 0;
  WinceSetDeviceFacts(f);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof text, text, 0));
  EXPECT_EQ(std::u16string(text), u"LGE");
  // The size counts bytes: the text "LGE" and its terminator need 4 units of 2 bytes, 8 in all,
  // and 6 hold the letters alone.
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETOEMINFO, 6, text, 0)) << "the terminator does not fit";
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
  EXPECT_FALSE(SystemParametersInfoW(0x55, sizeof text, text, 0)) << "an action nobody answers";
  WinceReset();
  EXPECT_EQ(WinceDeviceFactsGet().processor_type, DWORD{PROCESSOR_STRONGARM}) << "a reset gives the defaults";
}


TEST_F(DeviceFactsTest, AProcessorByNameSetsItsFeaturesAlone) {
  WinceDeviceFacts f = WinceDeviceDefaults();
  f.processor_type = PROCESSOR_ARM920;
  f.major = 6;
  WinceSetDeviceFacts(f);
  // The version brings its lesser ones along with Thumb and DSP, and the "+VFP" suffix adds the
  // three VFP features.
  ASSERT_TRUE(WinceSetProcessor("ARMv6+VFP"));
  for (DWORD feature : {PF_ARM_V4, PF_ARM_V5, PF_ARM_V6, PF_ARM_THUMB, PF_ARM_DSP, PF_ARM_VFP10,
                        PF_ARM_VFP_SINGLE_PRECISION, PF_ARM_VFP_DOUBLE_PRECISION}) {
    EXPECT_TRUE(IsProcessorFeaturePresent(feature)) << std::hex << feature;
  }
  EXPECT_FALSE(IsProcessorFeaturePresent(PF_ARM_V7));
  EXPECT_FALSE(IsProcessorFeaturePresent(PF_ARM_JAZELLE));
  EXPECT_EQ(WinceDeviceFactsGet().processor_type, DWORD{PROCESSOR_ARM920}) << "the other facts stay";
  EXPECT_EQ(WinceDeviceFactsGet().major, 6u);
  // Letter case does not matter, and the new name replaces the features instead of adding to them:
  // the VFP and v6 bits set above are gone.
  ASSERT_TRUE(WinceSetProcessor("armv4t"));
  EXPECT_EQ(WinceDeviceFactsGet().arm_features, (1u << 1) | (1u << 5)) << "v4 and Thumb only";
  // Refused are an unknown version, an incomplete name, an empty or unknown suffix, an empty text
  // and a leading space.
  for (const char* refused : {"ARMv8", "ARMv5", "ARMv5TE+", "ARMv5TE+NEON", "ARMv5TE+VFPv3", "", " ARMv5TE"}) {
    EXPECT_FALSE(WinceSetProcessor(refused)) << refused;
  }
  EXPECT_FALSE(WinceSetProcessor(nullptr));
  EXPECT_EQ(WinceDeviceFactsGet().arm_features, (1u << 1) | (1u << 5)) << "a refused name changes nothing";
}

}  // namespace
