// The SIM's identity from its IMSI file and the phone number from the cellular line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_device.h"
#include "host_fixture.h"
#include "wince_api.h"
#include "wince_control.h"
#include "device_info/wince_device.h"
#include "device_info/wince_phone.h"

using namespace wce;

namespace {

// Drives the IMSI and phone number properties through a simulated SIM and simulated phone lines,
// then reads the logged calls to see which files, lines and buffer sizes were asked for. A test
// sets up the card or the lines first and then asks for the property, often several times, so an
// answer has to follow the present state. Buffer limits are tested one level lower, on the SIM
// readers themselves. Teardown counts open handles, so reads that fail must close what they opened
// too.
class PhoneTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    *WinceDeviceStateGet() = WinceDeviceState{};
  }
  void TearDown() override {
    EXPECT_EQ(WinceSimOpenHandles(), 0) << "the SIM is closed";
    EXPECT_EQ(WinceTapiOpenApps(), 0) << "TAPI is shut down";
    WinceHostTest::TearDown();
  }
  // The file is set under its directory's entry; the type can be overridden to offer a file of the
  // wrong kind.
  static void Imsi(std::vector<BYTE> record, DWORD type = SIM_RECORDTYPE_TRANSPARENT) {
    WinceSimSetFile(0x7F20, SIM_RECORDTYPE_DEDICATED, nullptr, 0);
    WinceSimSetFile(0x6F07, type, record.data(), static_cast<DWORD>(record.size()));
  }
};

TEST_F(PhoneTest, ImsiDigitsFromTheRecord) {
  struct Row {
    std::vector<BYTE> record;
    const char* digits;
  };
  // The first byte counts the bytes that follow. Each of those gives its low half before its high
  // half, except that the first gives only its high half: 0x29, 0x26, 0x07 read as 2, 62, 70.
  const Row rows[] = {
      {{8, 0x29, 0x26, 0x07, 0x10, 0x32, 0x54, 0x76, 0x98}, "262700123456789"},
      {{8, 0x29, 0x26, 0x07}, "26270"},  // the count claims more than the card gave
      {{3, 0x29, 0xF6, 0x1F}, "261"},  // filler halves are skipped
      {{1, 0x39}, "3"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.digits);
    Imsi(row.record);
    EXPECT_STREQ(HostDeviceGetString(kDevPropImsi), row.digits);
  }
  EXPECT_STREQ(HostDeviceGetString(kDevPropSimText), "") << "the SIM text is cleared";
  auto info = CallsNamed({"SimGetRecordInfo"});
  ASSERT_GE(info.size(), 2u);
  EXPECT_EQ(info[0].args[1], 0x7F20u) << "the GSM directory first";
  EXPECT_EQ(info[1].args[1], 0x6F07u);
  // The handle is not known beforehand, so the first argument is compared with itself and only the
  // other three are pinned.
  EXPECT_EQ(CallsNamed({"SimReadRecord"}).back().args, (std::vector<uint32_t>{CallsNamed({"SimReadRecord"}).back().args[0], 0x6F07, 1, 128}));
}

TEST_F(PhoneTest, RecordsThatGiveNoIdentity) {
  // 39 bytes after the count would make 1 + 38 * 2 = 77 digits; the record is refused whole, not
  // cut short.
  std::vector<BYTE> longRecord(40, 0x11);
  longRecord[0] = 39;
  struct Row {
    std::vector<BYTE> record;
    DWORD type;
    const char* why;
  };
  // The count of 0 and the linear file both carry bytes that would otherwise give digits, so the
  // count and the type alone must turn them down.
  const Row rows[] = {
      {{}, SIM_RECORDTYPE_TRANSPARENT, "an empty record"},
      {{8}, SIM_RECORDTYPE_TRANSPARENT, "a count and nothing else"},
      {{0, 0x29}, SIM_RECORDTYPE_TRANSPARENT, "a count of 0"},
      {longRecord, SIM_RECORDTYPE_TRANSPARENT, "more bytes than half the text"},
      {{8, 0x29, 0x26}, SIM_RECORDTYPE_LINEAR, "not a transparent file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    Imsi(row.record, row.type);
    EXPECT_STREQ(HostDeviceGetString(kDevPropImsi), "");
  }
  WinceSimInsert(false);
  EXPECT_STREQ(HostDeviceGetString(kDevPropImsi), "") << "no card";
}

TEST_F(PhoneTest, AHostileRecordStaysInItsBuffers) {
  // A count of 255 behind 8 bytes: only the bytes read give digits.
  std::vector<BYTE> record(9, 0x99);
  record[0] = 0xFF;
  Imsi(record);
  char text[20];
  // Filled with a visible letter, so that bytes the reader fails to clear show up.
  memset(text, 'X', sizeof text);
  // Capacity on the way in, number of digits on the way out: 1 + 7 * 2 = 15 here.
  uint32_t length = sizeof text;
  ASSERT_EQ(SimReadImsi(text, &length), 1);
  EXPECT_EQ(length, 15u) << "8 bytes after the count hold 15 digits";
  EXPECT_EQ(std::string(text), std::string(15, '9'));
  for (int i = 15; i < 20; ++i) EXPECT_EQ(text[i], 0) << "cleared up to its length";
  // 19 characters would hold the 15 digits and their end, yet the call is refused: the capacity is
  // judged, not the need.
  uint32_t tooShort = 19;
  EXPECT_EQ(SimReadImsi(text, &tooShort), 0);
  uint8_t buffer[4];
  uint32_t size = sizeof buffer;
  ASSERT_EQ(SimReadImsiRecord(buffer, &size), 1);
  EXPECT_EQ(size, 4u) << "a read stops at the buffer";
  EXPECT_EQ(SimReadImsiRecord(nullptr, &size), 0);
  EXPECT_EQ(SimReadImsiRecord(buffer, nullptr), 0);
}

TEST_F(PhoneTest, ThePhoneNumberOfTheCellularLine) {
  // 300 two-byte characters take 600 bytes, so a first read into 512 bytes cannot hold the line's
  // data and has to be repeated with a larger buffer.
  WinceTapiAddLine(u"Modem", std::u16string(300, u'm').c_str(), u"111");
  WinceTapiAddLine(u"Cellular Line", std::u16string(300, u'p').c_str(), u"+4915112345678");
  // A second line of the same name: the first match wins, and this one's capabilities are not even
  // read.
  WinceTapiAddLine(u"Cellular Line", nullptr, u"999");
  EXPECT_STREQ(HostDeviceGetString(kDevPropPhoneNumber), "+4915112345678");
  auto init = CallsNamed({"lineInitializeEx"});
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].args[2], 0x00020000u);
  EXPECT_EQ(init[0].args[3], 2u) << "event notification";
  auto caps = CallsNamed({"lineGetDevCaps"});
  ASSERT_EQ(caps.size(), 4u) << "both lines read twice, past 512 bytes";
  // The first two reads belong to the modem, so index 2 is the cellular line's first try and index
  // 3 its retry.
  EXPECT_EQ(caps[2].args[3], 512u);
  EXPECT_GT(caps[3].args[3], 512u);
  auto address = CallsNamed({"lineGetAddressCaps"});
  ASSERT_EQ(address.size(), 1u);
  EXPECT_EQ(address[0].args[1], 1u) << "the second line";
  EXPECT_EQ(address[0].args[2], 0u) << "its first address";
  EXPECT_EQ(WinceCallsOf("lineShutdown"), 1);
}

TEST_F(PhoneTest, NoNumberGivesAnEmptyText) {
  EXPECT_STREQ(HostDeviceGetString(kDevPropPhoneNumber), "") << "no line";
  WinceTapiAddLine(u"Cellular Line", nullptr, nullptr);
  EXPECT_STREQ(HostDeviceGetString(kDevPropPhoneNumber), "") << "an address without a number";
  WinceTapiAddLine(u"Cellular", nullptr, u"123");
  WinceReset();
  // One letter longer than the name looked for, so a comparison of the beginning alone would
  // wrongly accept it.
  WinceTapiAddLine(u"Cellular Lines", nullptr, u"123");
  EXPECT_STREQ(HostDeviceGetString(kDevPropPhoneNumber), "") << "another line's name";
  WinceReset();
  WinceTapiAddLine(u"Cellular Line", nullptr, u"123");
  // An injected failure hits one call only. The two refusals give empty texts one after the other,
  // and the third request finds the number, so a failed answer is not kept.
  WinceFailCall("lineInitializeEx", 1, ERROR_GEN_FAILURE);
  EXPECT_STREQ(HostDeviceGetString(kDevPropPhoneNumber), "");
  WinceFailCall("lineGetAddressCaps", 1, ERROR_GEN_FAILURE);
  EXPECT_STREQ(HostDeviceGetString(kDevPropPhoneNumber), "");
  EXPECT_STREQ(HostDeviceGetString(kDevPropPhoneNumber), "123");
  wce::WCHAR number[8];
  EXPECT_EQ(TapiReadLineNumber(number, 8, 0), 1) << "address -1 is none";
}

}  // namespace
