// Uncontended ThreadLockAcquire / ThreadLockRelease pairs and ThreadCreate / ThreadJoin
// round trips made by an image through the loader (tests/apps/thread_bench.c, run by
// loader_linux under qemu-arm with stack switching on), against pthread_mutex_lock / unlock
// (an error-checking mutex, as the extension's locks are) and pthread_create / pthread_join
// in this plain program, in the same run. Prints both and the ratios; targets: a lock pair
// at most 3x the pthread pair, a create-join at most 2x.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "image_bench_run.h"

namespace {

const unsigned kPasses = 3, kLockPairs = 1000000, kRoundTrips = 300;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}


void* Nothing(void* argument) { return argument; }

}  // namespace

int main() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  pthread_mutex_t mutex;
  pthread_mutex_init(&mutex, &attr);
  // The lock pairs twice: in this process while it has one thread, and while a second one
  // exists, as the loader's process always has (qemu's atomics cost more then).
  auto lockPairs = [&mutex] {
    double best = 0;
    for (unsigned pass = 0; pass < kPasses; ++pass) {
      double start = Now();
      for (unsigned i = 0; i < kLockPairs; ++i) {
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
      }
      double pairs = kLockPairs / (Now() - start);
      if (pairs > best) best = pairs;
    }
    return best;
  };
  double directLockAlone = lockPairs();
  volatile int stop = 0;
  pthread_t idle;
  pthread_create(&idle, nullptr, [](void* flag) -> void* {
    while (!*static_cast<volatile int*>(flag)) usleep(1000);
    return nullptr;
  }, const_cast<int*>(&stop));
  double directLock = lockPairs();
  stop = 1;
  pthread_join(idle, nullptr);
  double directTrip = 0;
  for (unsigned pass = 0; pass < kPasses; ++pass) {
    double start = Now();
    start = Now();
    for (unsigned i = 0; i < kRoundTrips; ++i) {
      pthread_t thread;
      void* value = nullptr;
      if (pthread_create(&thread, nullptr, Nothing, nullptr) == 0) pthread_join(thread, &value);
    }
    double trips = kRoundTrips / (Now() - start);
    if (trips > directTrip) directTrip = trips;
  }

  std::vector<std::string> lines;
  if (!n7q_test::RunImageForBench(N7Q_LOADER, N7Q_APP_DIR, N7Q_SOURCE_DIR, "thread_bench.n7q", "", &lines)) return 1;
  double imageLock = 0, imageTrip = 0;
  for (const std::string& line : lines) {
    sscanf(line.c_str(), "thread_bench: lock pairs %lf", &imageLock);
    sscanf(line.c_str(), "thread_bench: create-join %lf", &imageTrip);
  }
  if (imageLock <= 0 || imageTrip <= 0) {
    fprintf(stderr, "the image gave no figures\n");
    return 1;
  }
  printf("%-14s %14s %14s %8s %8s\n", "per second", "pthread", "image", "ratio", "target");
  printf("%-14s %14.0f %14.0f %7.2fx %7s\n", "lock pair", directLock, imageLock, directLock / imageLock, "3x");
  printf("%-14s %14.0f %14.0f %7.2fx %7s\n", "(one thread)", directLockAlone, imageLock, directLockAlone / imageLock, "");
  printf("%-14s %14.0f %14.0f %7.2fx %7s\n", "create-join", directTrip, imageTrip, directTrip / imageTrip, "2x");
  return 0;
}
