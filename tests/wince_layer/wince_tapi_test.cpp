// Telephony lines: version negotiation, capabilities that need a second read once they do
// not fit, and the one address of a line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

// Registers made-up lines with the layer and drives the telephony calls in their working order:
// initialise for an app handle, negotiate a version for a line, read capabilities with that
// version, shut down. Init does the first step for the long test, while the short one calls
// lineInitializeEx itself because it wants the refusals. TextAt reads the strings that a
// capability record holds at an offset with a byte size. Both tests end by checking that no app is
// left open.
class TapiTest : public WinceTest {
 protected:
  HLINEAPP Init(DWORD* devices) {
    HLINEAPP app = 0;
    DWORD version = 0x00020000;
    LINEINITIALIZEEXPARAMS params{};
    params.dwTotalSize = sizeof params;
    params.dwOptions = LINEINITIALIZEEXOPTION_USEEVENT;
    EXPECT_EQ(lineInitializeEx(&app, nullptr, nullptr, u"test", devices, &version, &params), 0);
    EXPECT_EQ(version, 0x00020000u);
    return app;
  }
};

std::u16string TextAt(const void* record, DWORD offset, DWORD size) {
  const WCHAR* p = reinterpret_cast<const WCHAR*>(static_cast<const BYTE*>(record) + offset);
  // Sizes are in bytes and count the terminator: 28 bytes give 28 / 2 - 1 = 13 units. Without the
  // check a size of 0 would wrap the unsigned length to a huge one.
  return size >= 2 ? std::u16string(p, size / 2 - 1) : std::u16string();
}

TEST_F(TapiTest, CapabilitiesReadAgainWithTheSizeAsked) {
  WinceTapiAddLine(u"Modem", nullptr, nullptr);
  DWORD cell = WinceTapiAddLine(u"Cellular Line", std::u16string(200, u'p').c_str(), u"+15551234");
  DWORD devices = 0;
  HLINEAPP app = Init(&devices);
  EXPECT_EQ(devices, 2u);
  DWORD version = 0;
  LINEEXTENSIONID ext;
  EXPECT_EQ(lineNegotiateAPIVersion(app, cell, 0x00030000, 0x00030000, &version, &ext), LINEERR_INCOMPATIBLEAPIVERSION);
  ASSERT_EQ(lineNegotiateAPIVersion(app, cell, 0x00020000, 0x00020000, &version, &ext), 0);
  EXPECT_EQ(lineNegotiateAPIVersion(app, 2, 0x00020000, 0x00020000, &version, &ext), LINEERR_BADDEVICEID);

  std::vector<BYTE> buffer(512);
  LINEDEVCAPS* caps = reinterpret_cast<LINEDEVCAPS*>(buffer.data());
  caps->dwTotalSize = 512;
  ASSERT_EQ(lineGetDevCaps(app, cell, version, 0, caps), 0);
  // The 200 letters and their terminator take 402 bytes and the name takes 28, so 682 are needed
  // where 512 were offered. The call still answers 0, so a caller has to look at dwNeededSize.
  EXPECT_EQ(caps->dwNeededSize, 252u + 402u + 28u);
  EXPECT_EQ(caps->dwLineNameSize, 0u) << "the name does not fit behind the provider's text";
  DWORD needed = caps->dwNeededSize;
  // Growing from 512 to 682 bytes moves the vector's storage, so caps is taken anew, and the
  // zeroed record needs its dwTotalSize again.
  buffer.assign(needed, 0);
  caps = reinterpret_cast<LINEDEVCAPS*>(buffer.data());
  caps->dwTotalSize = needed;
  ASSERT_EQ(lineGetDevCaps(app, cell, version, 0, caps), 0);
  EXPECT_EQ(caps->dwUsedSize, needed);
  EXPECT_EQ(TextAt(caps, caps->dwLineNameOffset, caps->dwLineNameSize), u"Cellular Line");

  LINEADDRESSCAPS address{};
  address.dwTotalSize = 100;
  EXPECT_EQ(lineGetAddressCaps(app, cell, 0, version, 0, &address), LINEERR_STRUCTURETOOSMALL);
  std::vector<BYTE> a(512);
  LINEADDRESSCAPS* ac = reinterpret_cast<LINEADDRESSCAPS*>(a.data());
  ac->dwTotalSize = 512;
  EXPECT_EQ(lineGetAddressCaps(app, cell, 0xFFFFFFFFu, version, 0, ac), LINEERR_INVALADDRESSID);
  EXPECT_EQ(lineGetAddressCaps(app, cell, 1, version, 0, ac), LINEERR_INVALADDRESSID);
  ASSERT_EQ(lineGetAddressCaps(app, cell, 0, version, 0, ac), 0);
  EXPECT_EQ(TextAt(ac, ac->dwAddressOffset, ac->dwAddressSize), u"+15551234");
  EXPECT_EQ(lineShutdown(app), 0);
  EXPECT_EQ(lineGetDevCaps(app, cell, version, 0, caps), LINEERR_INVALAPPHANDLE);
  EXPECT_EQ(WinceTapiOpenApps(), 0);
}

TEST_F(TapiTest, VersionTwoNeedsItsEventOptions) {
  HLINEAPP app = 0;
  DWORD devices = 0, version = 0x00020000;
  EXPECT_EQ(lineInitializeEx(&app, nullptr, nullptr, u"test", &devices, &version, nullptr), LINEERR_INVALPOINTER);
  // Valid parameters follow, so the failure can only come from this injection.
  WinceFailCall("lineInitializeEx", 1, ERROR_GEN_FAILURE);
  LINEINITIALIZEEXPARAMS params{sizeof params, 0, 0, LINEINITIALIZEEXOPTION_USEEVENT, nullptr, 0};
  EXPECT_NE(lineInitializeEx(&app, nullptr, nullptr, u"test", &devices, &version, &params), 0);
  EXPECT_EQ(WinceTapiOpenApps(), 0);
}

}  // namespace
