// Message queues, power notifications into them, the power status and state requests.

#include <gtest/gtest.h>

#include <string.h>

#include <thread>

#include "../support/wait_until.h"
#include "layer_fixture.h"
#include "wince_api.h"

using namespace wce;

namespace {

// The arguments run largest message first, then count, the reverse of their places in the struct,
// so Options(8, 2) means at most two messages of up to 8 bytes each. The size must be filled in,
// since a queue with a wrong one is refused. With the count left at 0 the queue still takes
// messages, as the later tests show.
MSGQUEUEOPTIONS Options(DWORD largest, DWORD count = 0) { return MSGQUEUEOPTIONS{sizeof(MSGQUEUEOPTIONS), 0, count, largest, TRUE}; }

using PowerLayerTest = WinceTest;

TEST_F(PowerLayerTest, AQueueCarriesMessagesInOrderAndWaitsLikeAnEvent) {
  MSGQUEUEOPTIONS o = Options(8, 2);
  HANDLE q = CreateMsgQueue(nullptr, &o);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(WaitForSingleObject(q, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(WriteMsgQueue(q, "abc", 3, 0, 0));
  EXPECT_TRUE(WriteMsgQueue(q, "defgh", 5, 0, 0));
  EXPECT_FALSE(WriteMsgQueue(q, "x", 1, 0, 0));  // two at most
  EXPECT_FALSE(WriteMsgQueue(nullptr, "x", 1, 0, 0));
  // The handle is signalled while a message is queued. Both a refused write and a wait leave the
  // messages as they were, so "abc" is still first.
  EXPECT_EQ(WaitForSingleObject(q, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  char buffer[8] = {};
  DWORD read = 0, flags = 7;
  EXPECT_FALSE(ReadMsgQueue(q, buffer, 2, &read, 0, &flags));  // too small: it stays
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_TRUE(ReadMsgQueue(q, buffer, sizeof(buffer), &read, 0, &flags));
  EXPECT_EQ(std::string(buffer, read), "abc");
  ASSERT_TRUE(ReadMsgQueue(q, buffer, sizeof(buffer), &read, 0, &flags));
  EXPECT_EQ(std::string(buffer, read), "defgh");
  // Reading the last message takes the signal away again, with no reset by the caller.
  EXPECT_EQ(WaitForSingleObject(q, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // A timeout of 0 makes a read of an empty queue fail at once instead of blocking.
  EXPECT_FALSE(ReadMsgQueue(q, buffer, sizeof(buffer), &read, 0, &flags));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  // EventModify wakes a waiter without a message.
  EXPECT_TRUE(EventModify(q, EVENT_SET));
  // The queue is empty here, so only the event set above can end this wait.
  EXPECT_EQ(WaitForSingleObject(q, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(CloseMsgQueue(q));
  EXPECT_FALSE(CloseMsgQueue(q));
  EXPECT_FALSE(EventModify(q, EVENT_SET));
}

TEST_F(PowerLayerTest, AReadWaitsByTheClock) {
  // With the clock held, the 1000 ms of the read below cannot run out by themselves, so a read
  // that succeeds was ended by the message and not by time.
  WinceClockHold();
  MSGQUEUEOPTIONS o = Options(4);
  HANDLE q = CreateMsgQueue(nullptr, &o);
  std::thread writer([q] {
    // The writer holds back until the reader is counted as waiting on the clock. A message written
    // earlier would be found at once, and the wait would go untested.
    WaitUntil("the reader's timed wait", [] { return WinceClockWaiters() != 0; });
    WriteMsgQueue(q, "hi", 2, 0, 0);
  });
  char buffer[4];
  DWORD read = 0, flags = 0;
  EXPECT_TRUE(ReadMsgQueue(q, buffer, sizeof(buffer), &read, 1000, &flags));
  writer.join();
  EXPECT_EQ(read, 2u);
  CloseMsgQueue(q);
}

TEST_F(PowerLayerTest, NoticesGoToTheQueuesThatAskedForTheirKind) {
  // The status notice is read back below as 44 bytes, so the queue must allow a message that long.
  MSGQUEUEOPTIONS o = Options(44);
  HANDLE both = CreateMsgQueue(nullptr, &o), status = CreateMsgQueue(nullptr, &o);
  HANDLE r1 = RequestPowerNotifications(both, PBT_TRANSITION | PBT_POWERSTATUSCHANGE);
  HANDLE r2 = RequestPowerNotifications(status, PBT_POWERSTATUSCHANGE);
  ASSERT_NE(r1, nullptr);
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(WincePowerRequests(), 2);
  SYSTEM_POWER_STATUS_EX2 s = {};
  s.ACLineStatus = AC_LINE_ONLINE;
  s.BatteryLifePercent = 40;
  // The status is set before the notice goes out, because the notice carries its values: 40
  // percent and mains power are looked for in the message.
  WinceSetPowerStatus(s);
  WincePowerNotify(PBT_TRANSITION, POWER_STATE_ON);
  WincePowerNotify(PBT_POWERSTATUSCHANGE, 0);
  alignas(4) BYTE m[44];
  DWORD read = 0, flags = 0;
  ASSERT_TRUE(ReadMsgQueue(both, m, sizeof(m), &read, 0, &flags));
  POWER_BROADCAST b;
  memcpy(&b, m, sizeof(b));
  EXPECT_EQ(b.Message, static_cast<DWORD>(PBT_TRANSITION));
  EXPECT_EQ(b.Flags, static_cast<DWORD>(POWER_STATE_ON));
  ASSERT_TRUE(ReadMsgQueue(both, m, sizeof(m), &read, 0, &flags));
  EXPECT_EQ(read, 44u);
  POWER_BROADCAST_POWER_INFO info;
  // The power details follow directly after the broadcast header in the same message. Copying them
  // out avoids reading the byte buffer through a struct pointer.
  memcpy(&info, m + sizeof(POWER_BROADCAST), sizeof(info));
  EXPECT_EQ(info.bACLineStatus, AC_LINE_ONLINE);
  EXPECT_EQ(info.bBatteryLifePercent, 40);
  ASSERT_TRUE(ReadMsgQueue(status, m, sizeof(m), &read, 0, &flags));
  EXPECT_FALSE(ReadMsgQueue(status, m, sizeof(m), &read, 0, &flags));  // no transition here
  EXPECT_TRUE(StopPowerNotifications(r1));
  EXPECT_FALSE(StopPowerNotifications(r1));
  // Only the first request has been stopped, and it was the one asking for transitions, so this
  // notice has no queue to go to.
  WincePowerNotify(PBT_TRANSITION, POWER_STATE_SUSPEND);
  EXPECT_FALSE(ReadMsgQueue(both, m, sizeof(m), &read, 0, &flags));
  EXPECT_EQ(RequestPowerNotifications(nullptr, PBT_TRANSITION), nullptr);
  CloseMsgQueue(both);
  CloseMsgQueue(status);
}

TEST_F(PowerLayerTest, StatusAndStateRequests) {
  SYSTEM_POWER_STATUS_EX2 s = {};
  // The return value is the number of bytes filled in: 56 for the whole struct, and 4 when only 4
  // are asked for below. Before a test sets a status, the mains state is unknown and the battery
  // full.
  EXPECT_EQ(GetSystemPowerStatusEx2(&s, sizeof(s), FALSE), 56u);
  EXPECT_EQ(s.ACLineStatus, AC_LINE_UNKNOWN);
  EXPECT_EQ(s.BatteryLifePercent, 100);
  EXPECT_EQ(GetSystemPowerStatusEx2(&s, 4, FALSE), 4u);
  // The 1 counts from here: two calls have already succeeded, and the next one fails.
  WinceFailCall("GetSystemPowerStatusEx2", 1, ERROR_GEN_FAILURE);
  EXPECT_EQ(GetSystemPowerStatusEx2(&s, sizeof(s), TRUE), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_EQ(SetSystemPowerState(nullptr, POWER_STATE_ON, 0), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WinceCallsOf("SetSystemPowerState"), 1);
}

TEST_F(PowerLayerTest, BadQueueOptionsAreRefused) {
  MSGQUEUEOPTIONS o = Options(44);
  // The struct has five members of four bytes, 20 in all, so 16 does not match it.
  o.dwSize = 16;
  EXPECT_EQ(CreateMsgQueue(nullptr, &o), nullptr);
  EXPECT_EQ(CreateMsgQueue(nullptr, nullptr), nullptr);
  o = Options(0);
  EXPECT_EQ(CreateMsgQueue(nullptr, &o), nullptr);
}

}  // namespace
