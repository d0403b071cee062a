// Uncontended ThreadLockAcquire / ThreadLockRelease pairs and ThreadCreate / ThreadJoin
// round trips made by an image through the loader (tests/apps/thread_bench.c, run by
// loader_linux under qemu-arm with stack switching on), against pthread_mutex_lock / unlock
// (an error-checking mutex, as the extension's locks are) and pthread_create / pthread_join
// in this plain program. The two sides run in turn, round after round (this program's
// passes, then one run of the image), each the best of two passes; each round gives one
// ratio, and the median of the rounds and their spread are printed. Targets: a lock pair at
// most 3x the pthread pair, a create-join at most 2x.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_ratio_rounds.h"
#include "image_bench_run.h"

namespace {

// The image's loop counts and passes.
const unsigned kPasses = 2, kLockPairs = 1000000, kRoundTrips = 300;
const int kRounds = 7;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

void* Nothing(void* argument) { return argument; }

void* IdleUntil(void* flag) {
  while (!__atomic_load_n(static_cast<int*>(flag), __ATOMIC_ACQUIRE)) usleep(1000);
  return nullptr;
}

// The best of the passes, per second.
template <typename Pass>
double Best(unsigned count, Pass pass) {
  double best = 0;
  for (unsigned p = 0; p < kPasses; ++p) {
    double start = Now();
    pass();
    double rate = count / (Now() - start);
    if (rate > best) best = rate;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : kRounds;
  if (rounds < 1) rounds = kRounds;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  pthread_mutex_t mutex;
  pthread_mutex_init(&mutex, &attr);
  auto lockPairs = [&mutex] {
    for (unsigned i = 0; i < kLockPairs; ++i) {
      pthread_mutex_lock(&mutex);
      pthread_mutex_unlock(&mutex);
    }
  };
  auto roundTrips = [] {
    for (unsigned i = 0; i < kRoundTrips; ++i) {
      pthread_t thread;
      void* value = nullptr;
      if (pthread_create(&thread, nullptr, Nothing, nullptr) == 0) pthread_join(thread, &value);
    }
  };

  n7q_test::RatioRounds lock, lockAlone, trip;
  double sums[5] = {0, 0, 0, 0, 0};  // pthread lock, alone, trip; image lock, trip
  for (int round = 0; round < rounds; ++round) {
    // The lock pairs twice: while this process has one thread, and while a second one exists,
    // as the loader's process always has (qemu's atomics cost more then).
    double directLockAlone = Best(kLockPairs, lockPairs);
    int stop = 0;
    pthread_t idle;
    if (pthread_create(&idle, nullptr, IdleUntil, &stop) != 0) return 1;
    double directLock = Best(kLockPairs, lockPairs);
    __atomic_store_n(&stop, 1, __ATOMIC_RELEASE);
    pthread_join(idle, nullptr);
    double directTrip = Best(kRoundTrips, roundTrips);

    std::vector<std::string> lines;
    if (!n7q_test::RunImageForBench(N7Q_LOADER, N7Q_APP_DIR, N7Q_SOURCE_DIR, "thread_bench.n7q", "", &lines)) return 1;
    double imageLock = 0, imageTrip = 0;
    for (const std::string& line : lines) {
      sscanf(line.c_str(), "thread_bench: lock pairs %lf", &imageLock);
      sscanf(line.c_str(), "thread_bench: create-join %lf", &imageTrip);
    }
    if (imageLock <= 0 || imageTrip <= 0) {
      fprintf(stderr, "round %d: the image gave no figures\n", round);
      return 1;
    }
    lock.Add(directLock / imageLock);
    lockAlone.Add(directLockAlone / imageLock);
    trip.Add(directTrip / imageTrip);
    double figures[5] = {directLock, directLockAlone, directTrip, imageLock, imageTrip};
    for (int i = 0; i < 5; ++i) sums[i] += figures[i];
  }
  printf("%-14s %14s %14s   %-30s %7s\n", "per second", "pthread", "image", "ratio: median (spread)", "target");
  auto row = [rounds](const char* name, double direct, double image, const n7q_test::RatioRounds& r,
                      const char* target) {
    printf("%-14s %14.0f %14.0f   ", name, direct / rounds, image / rounds);
    r.Print(stdout);
    printf("%*s\n", 7, target);
  };
  row("lock pair", sums[0], sums[3], lock, "3x");
  row("(one thread)", sums[1], sums[3], lockAlone, "");
  row("create-join", sums[2], sums[4], trip, "2x");
  return 0;
}
