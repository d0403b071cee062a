// Configuration loading: one stream of N settings read through the text parser into the
// store, as discovery reads a large .wqt file. Every setting has a key and a value text of
// its own, and one in four repeats an earlier value, so both the entry search and the pool
// search see the store at its fullest.
//
// Usage: config_load_bench [settings]   (default 20000)
// Prints the time for half and for all of the settings, and their ratio: about 2 when
// loading grows linearly with the number of settings, about 4 when it grows with its square.
// Each figure is the best of several repetitions.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/config.h"
#include "config/wqt_parser.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Stream {
  std::string text;
  size_t pos = 0;
} stream;

N7Q_APPCALL int32_t StreamEof(uint32_t) { return stream.pos >= stream.text.size() ? 1 : 0; }
N7Q_APPCALL int32_t StreamGetChar(uint32_t) {
  if (stream.pos >= stream.text.size()) return -1;
  return static_cast<uint8_t>(stream.text[stream.pos++]);
}

const WqtServices kServices = {StreamEof, StreamGetChar, nullptr, nullptr, nullptr, nullptr, nullptr};

std::string Settings(int count) {
  std::string text = "[N7Q]\n";
  char line[96];
  for (int i = 0; i < count; ++i) {
    int value = i % 4 == 3 ? i / 2 : i;
    snprintf(line, sizeof line, "Setting%06d = value text %06d\n", i, value);
    text += line;
  }
  return text;
}

// Best time of a few loads into a fresh store; also checks that every setting arrived.
double LoadMs(int count) {
  std::string text = Settings(count);
  double best = 1e30;
  for (int rep = 0; rep < 3; ++rep) {
    if (ConfigInit() != 0) {
      fprintf(stderr, "ConfigInit failed\n");
      exit(1);
    }
    stream.text = text;
    stream.pos = 0;
    auto start = Clock::now();
    WqtLoad(1, "LINUX", "Phone", 0, "bench");
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Two screen-size settings come with every stream.
    uint32_t stored = ConfigStoreGet()->entryCount;
    if (stored != static_cast<uint32_t>(count) + 2) {
      fprintf(stderr, "%d settings read, %u stored\n", count, stored);
      exit(1);
    }
    ConfigTerminate();
    if (ms < best) best = ms;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? atoi(argv[1]) : 20000;
  if (count < 2) count = 2;
  WqtSetServices(&kServices);
  double half = LoadMs(count / 2);
  double all = LoadMs(count);
  printf("config load: %6d settings %10.2f ms\n", count / 2, half);
  printf("config load: %6d settings %10.2f ms\n", count, all);
  printf("ratio %d / %d settings: %.2f\n", count, count / 2, half > 0 ? all / half : 0.0);
  WqtSetServices(nullptr);
  return 0;
}
