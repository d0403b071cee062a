// Formatter throughput: the loader's StrNPrintf against glibc's snprintf on the kind of
// lines the loader formats (trace lines, error messages, paths, heap reports).
//
// Usage: format_bench [calls-per-repetition]
// In the host build our code carries the sanitizers and glibc does not; docs/benchmarks.md gives the
// command for a build without them as well.
// Prints, per group and for the whole mix, glibc's time, ours, and glibc / ours (above 1
// means ours is faster). Each figure is the best of several repetitions after a warm-up.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clib/format.h"

#pragma GCC diagnostic ignored "-Wformat"

namespace {

volatile uint32_t sink;  // keeps the compiler from dropping the calls

using Clock = std::chrono::steady_clock;

// One group of formats; `formatter` is StrNPrintf or snprintf behind the same signature.
template <typename F>
void Integers(F formatter, char* buf, uint32_t i) {
  sink = sink + formatter(buf, 128, "%d", static_cast<int32_t>(i * 2654435761u));
  sink = sink + formatter(buf, 128, "count=%u errors=%d", i, -static_cast<int32_t>(i & 1023));
  sink = sink + formatter(buf, 128, "[%5d] %3d%%", i & 0xFFFF, i % 100);
}

template <typename F>
void Hex(F formatter, char* buf, uint32_t i) {
  sink = sink + formatter(buf, 128, "%08x", i * 2654435761u);
  sink = sink + formatter(buf, 128, "0x%X:%04x", i, i & 0xFFFF);
  sink = sink + formatter(buf, 128, "%x", i);
}

template <typename F>
void Strings(F formatter, char* buf, uint32_t i) {
  static const char* names[] = {"ram://data/config.txt", "rom://app.n7q", "tmp://crash.log", "n7qFileOpen"};
  sink = sink + formatter(buf, 128, "%s", names[i & 3]);
  sink = sink + formatter(buf, 128, "cannot open %s (%s)", names[i & 3], names[(i + 1) & 3]);
  sink = sink + formatter(buf, 128, "%s/%s", "ram://data", names[(i + 2) & 3] + 6);
}

template <typename F>
void Fixed(F formatter, char* buf, uint32_t i) {
  sink = sink + formatter(buf, 128, "%f", static_cast<double>(i & 4095) / 16.0);
  sink = sink + formatter(buf, 128, "fps %f load %f", 59.94, static_cast<double>(i % 1000) / 8.0);
}

template <typename F>
void Padded(F formatter, char* buf, uint32_t i) {
  sink = sink + formatter(buf, 128, "%-24s|%10d|%-8x|", "n7qSurfaceBlit", static_cast<int32_t>(i), i);
  sink = sink + formatter(buf, 128, "%08.3d %+6d % 5d", i & 0xFF, static_cast<int32_t>(i & 0xFFF) - 2048, i & 7);
  sink = sink + formatter(buf, 128, "%p %12s", reinterpret_cast<void*>(static_cast<uintptr_t>(i << 4)), "heap");
}

template <typename F>
void Mix(F formatter, char* buf, uint32_t i) {
  Integers(formatter, buf, i);
  Hex(formatter, buf, i);
  Strings(formatter, buf, i);
  Fixed(formatter, buf, i);
  Padded(formatter, buf, i);
}

int Ours(char* buf, uint32_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = StrVNPrintf(buf, size, format, args);
  va_end(args);
  return n;
}

int Glibc(char* buf, uint32_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buf, size, format, args);
  va_end(args);
  return n;
}

using Formatter = int (*)(char*, uint32_t, const char*, ...);
using Group = void (*)(Formatter, char*, uint32_t);

double BestSeconds(Group group, Formatter formatter, uint32_t calls, int repetitions) {
  char buf[128];
  for (uint32_t i = 0; i < calls / 10; ++i) group(formatter, buf, i);  // warm-up
  double best = 1e30;
  for (int r = 0; r < repetitions; ++r) {
    auto start = Clock::now();
    for (uint32_t i = 0; i < calls; ++i) group(formatter, buf, i);
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (s < best) best = s;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t calls = argc > 1 ? static_cast<uint32_t>(strtoul(argv[1], nullptr, 10)) : 100000;
  const int repetitions = 7;
  struct {
    const char* name;
    Group group;
  } groups[] = {
      {"integers", Integers<Formatter>}, {"hex", Hex<Formatter>},       {"strings", Strings<Formatter>},
      {"fixed-point", Fixed<Formatter>}, {"padded", Padded<Formatter>}, {"mix", Mix<Formatter>},
  };
#if defined(__SANITIZE_ADDRESS__)
  const char* build = "ours with ASan+UBSan, glibc uninstrumented";
#else
  const char* build = "no sanitizers";
#endif
  printf("format_bench: %u iterations x best of %d (%s)\n", calls, repetitions, build);
  printf("%-12s %14s %14s %8s\n", "group", "glibc ns/iter", "ours ns/iter", "ratio");
  for (const auto& g : groups) {
    double glibc = BestSeconds(g.group, Glibc, calls, repetitions);
    double ours = BestSeconds(g.group, Ours, calls, repetitions);
    printf("%-12s %14.1f %14.1f %8.2f\n", g.name, glibc * 1e9 / calls, ours * 1e9 / calls, glibc / ours);
  }
  return 0;
}
