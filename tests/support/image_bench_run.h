// For benchmarks that time an application image: runs it once on an unsigned copy of the built
// loader (headless, in a scratch data folder) and hands back the lines it printed.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <time.h>

#include <functional>
#include <string>
#include <vector>

namespace n7q_test {

// The environment of a run off screen.
constexpr char kBenchHeadless[] = "N7Q_HEADLESS=1 SDL_VIDEODRIVER=dummy";

// image: the image's file name in appDir; settings: lines added to its [N7Q] section after
// GameExecutable; launch: what comes before qemu-arm on the command line (environment
// settings, or a program that runs the rest, such as xvfb-run); prepare, when given, adds to
// the data folder before the run; seconds, when given, receives the run's wall time (the
// loader's process alone). False when the folder, the copy or the run could not be made.
inline bool RunImageForBench(const char* loader, const char* appDir, const char* sourceDir, const std::string& image,
                             const std::string& settings, std::vector<std::string>* lines,
                             const std::string& launch = kBenchHeadless,
                             const std::function<bool(const std::string& dir)>& prepare = nullptr,
                             double* seconds = nullptr) {
  char folder[] = "/tmp/n7q_bench.XXXXXX";
  if (!mkdtemp(folder)) return false;
  const std::string dir = folder;
  auto shell = [](const std::string& command) { return system(command.c_str()); };
  bool ran = false;
  if (shell("cp '" + std::string(loader) + "' '" + dir + "/loader' && cp '" + appDir + "/" + image + "' '" + dir +
            "/' && python3 '" + sourceDir + "/tools/sigkey_patch.py' '" + dir + "/loader' --flag 0xFF >/dev/null") == 0 &&
      (!prepare || prepare(dir))) {
    if (FILE* config = fopen((dir + "/n7q.wqt").c_str(), "w")) {
      fprintf(config, "[N7Q]\nGameExecutable = %s\n%s", image.c_str(), settings.c_str());
      fclose(config);
      // Under qemu-arm the loader's console keyboard, /dev/tty0, would be this machine's
      // console: the overlay folder (-L) gives it an empty ordinary file there instead, and
      // the processor qemu-arm emulates as proc/cpuinfo (images are built for it).
      std::string command = "cd '" + dir + "' && mkdir -p overlay/dev overlay/proc && : >overlay/dev/tty0 && cp '" +
                            sourceDir + "/demo/sdk/qemu_cpuinfo' overlay/proc/cpuinfo && " + launch +
                            " SDL_AUDIODRIVER=dummy qemu-arm -L overlay ./loader </dev/null 2>&1";
      timespec t0, t1;
      clock_gettime(CLOCK_MONOTONIC, &t0);
      if (FILE* run = popen(command.c_str(), "r")) {
        char line[512];
        lines->clear();
        while (fgets(line, sizeof line, run)) lines->push_back(line);
        pclose(run);
        ran = true;
      }
      clock_gettime(CLOCK_MONOTONIC, &t1);
      if (seconds) *seconds = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) * 1e-9;
    }
  }
  shell("rm -rf '" + dir + "'");
  return ran;
}

}  // namespace n7q_test
