// The SIM card: record information and transparent reads, and what is refused.

#include <gtest/gtest.h>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

using SimTest = WinceTest;

// Puts two files on the card, opens a session and goes through what it answers and refuses. The
// calls give S_OK or a negative code, so failures are checked as less than 0.
TEST_F(SimTest, RecordInformationAndATransparentRead) {
  const BYTE imsi[] = {8, 0x29, 0x26, 0x07, 0x10, 0x32, 0x54, 0x76, 0x98};
  WinceSimSetFile(0x7F20, SIM_RECORDTYPE_DEDICATED, nullptr, 0);
  WinceSimSetFile(0x6F07, SIM_RECORDTYPE_TRANSPARENT, imsi, sizeof imsi);
  HSIM sim = nullptr;
  ASSERT_EQ(SimInitialize(SIM_INIT_NONE, nullptr, 0, &sim), S_OK);
  SIMRECORDINFO info{};
  // The structure is zeroed, so its cbSize is 0 and the query is refused although the file exists.
  EXPECT_LT(SimGetRecordInfo(sim, 0x6F07, &info), 0) << "the record's size must be given";
  info.cbSize = sizeof info;
  ASSERT_EQ(SimGetRecordInfo(sim, 0x7F20, &info), S_OK);
  EXPECT_EQ(info.dwRecordType, DWORD{SIM_RECORDTYPE_DEDICATED});
  ASSERT_EQ(SimGetRecordInfo(sim, 0x6F07, &info), S_OK);
  EXPECT_EQ(info.dwRecordType, DWORD{SIM_RECORDTYPE_TRANSPARENT});
  EXPECT_EQ(info.dwSize, sizeof imsi);
  BYTE buffer[128];
  DWORD read = 0;
  // The buffer has 128 bytes and the file 9, so read must report the file's size and not the
  // buffer's.
  ASSERT_EQ(SimReadRecord(sim, 0x6F07, SIM_RECORDTYPE_TRANSPARENT, 1, buffer, sizeof buffer, &read), S_OK);
  ASSERT_EQ(read, sizeof imsi);
  EXPECT_EQ(0, memcmp(buffer, imsi, sizeof imsi));
  ASSERT_EQ(SimReadRecord(sim, 0x6F07, SIM_RECORDTYPE_TRANSPARENT, 1, buffer, 4, &read), S_OK);
  EXPECT_EQ(read, 4u) << "a read stops at the buffer's end";
  EXPECT_LT(SimReadRecord(sim, 0x6F07, SIM_RECORDTYPE_LINEAR, 1, buffer, sizeof buffer, &read), 0)
      << "the type must be the file's";
  // No file was set under this number.
  EXPECT_LT(SimGetRecordInfo(sim, 0x6F3A, &info), 0);
  EXPECT_EQ(SimDeinitialize(sim), S_OK);
  // The same read worked earlier; it fails now because its session has ended.
  EXPECT_LT(SimReadRecord(sim, 0x6F07, SIM_RECORDTYPE_TRANSPARENT, 1, buffer, sizeof buffer, &read), 0);
  EXPECT_EQ(WinceSimOpenHandles(), 0);
}

// A failed SimInitialize must leave no session counted as open.
TEST_F(SimTest, NoCardNoHandle) {
  WinceSimInsert(false);
  HSIM sim = nullptr;
  EXPECT_LT(SimInitialize(SIM_INIT_NONE, nullptr, 0, &sim), 0);
  EXPECT_EQ(WinceSimOpenHandles(), 0);
}

}  // namespace
