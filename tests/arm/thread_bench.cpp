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

namespace {

const unsigned kPasses = 3, kLockPairs = 1000000, kRoundTrips = 300;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

int Run(const std::string& command) { return system(command.c_str()); }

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

  char folder[] = "/tmp/n7q_thread_bench.XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string dir = folder;
  if (Run("cp '" N7Q_LOADER "' '" + dir + "/loader' && cp '" N7Q_APP_DIR "/thread_bench.n7q' '" + dir +
          "/' && python3 '" N7Q_SOURCE_DIR "/tools/sigkey_patch.py' '" + dir + "/loader' --flag 0xFF >/dev/null") != 0)
    return 1;
  FILE* config = fopen((dir + "/n7q.wqt").c_str(), "w");
  if (!config) return 1;
  fprintf(config, "[N7Q]\nGameExecutable = thread_bench.n7q\n");
  fclose(config);
  FILE* run = popen(("cd '" + dir + "' && N7Q_HEADLESS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy qemu-arm ./loader </dev/null 2>&1").c_str(), "r");
  if (!run) return 1;
  double imageLock = 0, imageTrip = 0;
  char line[512];
  while (fgets(line, sizeof line, run)) {
    sscanf(line, "thread_bench: lock pairs %lf", &imageLock);
    sscanf(line, "thread_bench: create-join %lf", &imageTrip);
  }
  pclose(run);
  Run("rm -rf '" + dir + "'");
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
