// A small stand-in for libFuzzer's driver: replays every file of a seed corpus folder, then
// runs a seeded, bounded sequence of mutations of those seeds. Sanitizers report faults.
#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Runs a fuzz target linked in from elsewhere, first on each seed as read, then on mutated copies.
// main reads the options, ReadCorpus loads the seeds into memory, and one random state, passed by
// reference, drives both the choice of seed and the edits in Mutate. The target's return value is
// ignored: a fault has to end the process, so the closing line prints only when none did.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::vector<uint8_t>> ReadCorpus(const char* dir) {
  std::vector<std::vector<uint8_t>> seeds;
  DIR* d = opendir(dir);
  if (!d) return seeds;
  while (dirent* e = readdir(d)) {
    std::string path = std::string(dir) + "/" + e->d_name;
    struct stat st;
    // Also skips "." and "..", since subfolders are not searched.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = bytes.empty() ? 0 : fread(bytes.data(), 1, bytes.size(), f);
    bytes.resize(got);
    fclose(f);
    seeds.push_back(std::move(bytes));
  }
  closedir(d);
  return seeds;
}

// A xorshift step: a state of zero would stay zero forever, so callers must start from another
// value.
uint32_t NextRandom(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

void Mutate(std::vector<uint8_t>& data, uint32_t& rng) {
  int edits = 1 + static_cast<int>(NextRandom(rng) % 8);
  for (int i = 0; i < edits; ++i) {
    uint32_t r = NextRandom(rng);
    switch (r % 5) {
      case 0:
        // The low part of r chose the case, higher bits choose the bit: r = 770 gives case 0 and
        // mask 1 << 3.
        if (!data.empty()) data[NextRandom(rng) % data.size()] ^= static_cast<uint8_t>(1u << (r >> 8) % 8);
        break;
      case 1:
        if (!data.empty()) data[NextRandom(rng) % data.size()] = static_cast<uint8_t>(NextRandom(rng));
        break;
      case 2:
        // The + 1 lets a byte land after the last one.
        data.insert(data.begin() + (data.empty() ? 0 : NextRandom(rng) % (data.size() + 1)),
                    static_cast<uint8_t>(NextRandom(rng)));
        break;
      case 3:
        if (!data.empty()) data.erase(data.begin() + NextRandom(rng) % data.size());
        break;
      case 4:
        // The new length is below the old one and may be 0.
        if (data.size() > 1) data.resize(NextRandom(rng) % data.size());
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* corpus = nullptr;
  long runs = 10000;
  long seconds = 20;
  uint32_t seed = 0x9e3779b9u;
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "--runs=", 7) == 0) runs = atol(argv[i] + 7);
    else if (strncmp(argv[i], "--seconds=", 10) == 0) seconds = atol(argv[i] + 10);
    else if (strncmp(argv[i], "--seed=", 7) == 0) seed = static_cast<uint32_t>(strtoul(argv[i] + 7, nullptr, 0));
    else corpus = argv[i];
  }
  std::vector<std::vector<uint8_t>> seeds;
  if (corpus) seeds = ReadCorpus(corpus);
  // Keeps the modulo below from dividing by zero.
  if (seeds.empty()) seeds.push_back({});
  for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  uint32_t rng = seed ? seed : 1;
  long done = 0;
  // The clock is read only between runs, so a hanging input is not interrupted.
  for (; done < runs && std::chrono::steady_clock::now() < deadline; ++done) {
    std::vector<uint8_t> input = seeds[NextRandom(rng) % seeds.size()];
    Mutate(input, rng);
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  printf("fuzz: %zu seeds, %ld mutated runs, no faults\n", seeds.size(), done);
  return 0;
}
