// The Sound module's command ring: room and wrap rules, commands whose arguments look like
// the terminator, and one producer thread against one consumer thread across many wraps.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "sound/sound_control.h"
#include "sound/sound_ring.h"
#include "../support/wait_until.h"

namespace {

struct Seen {
  std::vector<uint32_t> heads;
  std::vector<std::vector<uint32_t>> args;
};

void Record(void* context, uint32_t head, const uint32_t* args) {
  Seen* seen = static_cast<Seen*>(context);
  seen->heads.push_back(head);
  seen->args.emplace_back(args, args + SoundOpcodeArgCount(head >> 16));
}

void Place(SoundCommandRing* ring, uint32_t read, uint32_t write) {
  ring->readIndex.store(read);
  ring->writeIndex.store(write);
}

TEST(SoundRing, RoomCountsTheSpareWordAndTheWrap) {
  struct Row {
    uint32_t read, write;
    int args;
    int fits;
  } rows[] = {
      {0, 0, 253, 1},    // 255 free words, 255 used
      {0, 0, 254, 0},
      {250, 250, 4, 1},  // ends exactly at word 255: no wrap
      {250, 250, 5, 1},  // wraps: one word more, still room
      {10, 250, 12, 1},  // 15 free, 14 words + 1 for the wrap
      {10, 250, 13, 0},  // 15 words + 1 for the wrap > 15
      {0, 250, 3, 1},    // 5 free, 5 words, no wrap
      {0, 250, 4, 0},    // 6 words wrap: 7 > 5
      {5, 4, 0, 0},      // full: no free word at all
  };
  std::vector<uint32_t> args(256, 7);
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.read << "/" << r.write << " args " << r.args);
    SoundCommandRing ring{};
    Place(&ring, r.read, r.write);
    EXPECT_EQ(r.fits, SoundRingTryWrite(&ring, SoundRingHead(99, 0), args.data(), r.args));
    uint32_t moved = r.fits ? (r.write + r.args + 2) % 256 : r.write;
    EXPECT_EQ(moved, ring.writeIndex.load());
    EXPECT_EQ(r.read, ring.readIndex.load());
  }
}

TEST(SoundRing, ArgumentsEqualToTheTerminatorAndUnknownOpcodesArriveWhole) {
  SoundCommandRing ring{};
  Place(&ring, 254, 254);  // across the wrap
  uint32_t start[4] = {kSoundRingTerminator, 1, kSoundRingTerminator, 2};
  uint32_t junk[2] = {11, 12};
  uint32_t volume = kSoundRingTerminator;
  ASSERT_EQ(1, SoundRingTryWrite(&ring, SoundRingHead(kSoundOpStart, 3), start, 4));
  ASSERT_EQ(1, SoundRingTryWrite(&ring, SoundRingHead(5, 1), junk, 2));  // no arguments known
  ASSERT_EQ(1, SoundRingTryWrite(&ring, SoundRingHead(kSoundOpVolume, 4), &volume, 1));
  Seen seen;
  SoundRingDrain(&ring, SoundOpcodeArgCount, Record, &seen);
  ASSERT_EQ(3u, seen.heads.size());
  EXPECT_EQ(SoundRingHead(kSoundOpStart, 3), seen.heads[0]);
  EXPECT_EQ(std::vector<uint32_t>(start, start + 4), seen.args[0]);
  EXPECT_EQ(SoundRingHead(5, 1), seen.heads[1]);
  EXPECT_EQ(SoundRingHead(kSoundOpVolume, 4), seen.heads[2]);
  EXPECT_EQ(std::vector<uint32_t>{kSoundRingTerminator}, seen.args[2]);
  EXPECT_EQ(1, SoundRingEmpty(&ring));
}

// Commands written while a drain runs wait for the next drain.
struct Reentrant {
  SoundCommandRing* ring;
  int applied = 0;
};
void WriteDuringApply(void* context, uint32_t, const uint32_t*) {
  Reentrant* r = static_cast<Reentrant*>(context);
  if (r->applied++ == 0) SoundRingTryWrite(r->ring, SoundRingHead(kSoundOpStop, 0), nullptr, 0);
}

TEST(SoundRing, ADrainTakesOnlyWhatWasPublishedWhenItStarted) {
  SoundCommandRing ring{};
  Reentrant r{&ring};
  ASSERT_EQ(1, SoundRingTryWrite(&ring, SoundRingHead(kSoundOpStop, 0), nullptr, 0));
  SoundRingDrain(&ring, SoundOpcodeArgCount, WriteDuringApply, &r);
  EXPECT_EQ(1, r.applied);
  SoundRingDrain(&ring, SoundOpcodeArgCount, WriteDuringApply, &r);
  EXPECT_EQ(2, r.applied);
}

// Producer and consumer on two threads: every command arrives whole and in order, across
// hundreds of wraps, with arguments that equal the terminator now and then.
struct Checker {
  std::vector<uint32_t> expected;  // head, args... of every command, in order
  size_t at = 0;
  int commands = 0;
  int bad = 0;
};
void Check(void* context, uint32_t head, const uint32_t* args) {
  Checker* c = static_cast<Checker*>(context);
  int n = SoundOpcodeArgCount(head >> 16);
  if (c->at + n + 1 > c->expected.size() || c->expected[c->at] != head) {
    c->bad++;
    return;
  }
  for (int i = 0; i < n; i++)
    if (c->expected[c->at + 1 + i] != args[i]) c->bad++;
  c->at += n + 1;
  c->commands++;
}

TEST(SoundRing, OneProducerAndOneConsumerThread) {
  static const uint32_t kOpcodes[] = {kSoundOpStart, kSoundOpStop, kSoundOpVolume, kSoundOpRate,
                                      kSoundOpEndCallback, kSoundOpPauseAll};
  constexpr int kCommands = 60000;
  std::mt19937 random(17);
  Checker checker;
  std::vector<int> sizes;
  for (int i = 0; i < kCommands; i++) {
    uint32_t op = kOpcodes[random() % 6];
    checker.expected.push_back(SoundRingHead(op, random() % 24));
    for (int a = 0; a < SoundOpcodeArgCount(op); a++)
      checker.expected.push_back(random() % 4 == 0 ? kSoundRingTerminator : random());
    sizes.push_back(SoundOpcodeArgCount(op));
  }
  SoundCommandRing ring{};
  std::atomic<int> done{0};
  std::thread consumer([&] {
    while (!done.load(std::memory_order_acquire) || !SoundRingEmpty(&ring))
      SoundRingDrain(&ring, SoundOpcodeArgCount, Check, &checker);
  });
  size_t at = 0;
  for (int i = 0; i < kCommands; i++) {
    const uint32_t* words = &checker.expected[at];
    if (!WaitUntil("room in the ring", [&] { return SoundRingTryWrite(&ring, words[0], words + 1, sizes[i]); })) break;
    at += sizes[i] + 1;
  }
  done.store(1, std::memory_order_release);
  consumer.join();
  EXPECT_EQ(0, checker.bad);
  EXPECT_EQ(kCommands, checker.commands);
  EXPECT_EQ(checker.expected.size(), checker.at);
}

}  // namespace
