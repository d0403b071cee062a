// The device's facts read from /proc/cpuinfo: boards by the names on its lines, the
// architecture by its digit, VFP and NEON from the features.
#include "device_facts.h"

#include <stdio.h>
#include <string.h>

namespace {

DeviceFacts facts;

// Boards named on a cpuinfo line, tried before the Hardware line's own board names.
struct BoardName {
  const char* text;
  int deviceId;
};
const BoardName kBoardLines[] = {
    {"ARM-Integrator", 7}, {"ARM-Versatile", 7}, {"Sharp-Collie", 6}, {"SHARP Poodle", 6},
    {"SHARP Shepherd", 6}, {"Sirloin", 15},      {"TI OMAP2430", 4},
};
const BoardName kHardwareBoards[] = {
    {"Nokia RX-44", 9}, {"Nokia RX-51", 10}, {"3DLabs S5", 12}, {"Samsung-SDP83", 13},
};
struct ArchitectureDigit {
  char digit;
  int architecture;
};
const ArchitectureDigit kArchitectureDigits[] = {{'5', 2}, {'6', 5}, {'7', 12}};

void ScanHardwareLine(const char* line) {
  for (const BoardName& board : kHardwareBoards)
    if (strstr(line, board.text)) facts.deviceId = board.deviceId;
  const char* colon = strchr(line, ':');
  if (!colon || strlen(colon) < 3) return;
  size_t n = strcspn(colon + 2, "\n");
  memcpy(facts.hardwareText, colon + 2, n);
  facts.hardwareText[n] = 0;
  facts.hasHardwareText = true;
}

void ScanArchitectureLine(const char* line) {
  if (facts.architecture != kDeviceFactUnknown) return;
  const char* colon = strstr(line, ": ");
  if (!colon) return;
  for (const ArchitectureDigit& row : kArchitectureDigits)
    if (colon[2] == row.digit) facts.architecture = row.architecture;
}

// One chunk of at most 127 characters; the first rule that matches decides.
void ScanCpuInfoLine(const char* line) {
  for (const BoardName& board : kBoardLines) {
    if (strstr(line, board.text)) {
      facts.deviceId = board.deviceId;
      return;
    }
  }
  if (strstr(line, "Hardware")) {
    ScanHardwareLine(line);
  } else if (strstr(line, "CPU architecture")) {
    ScanArchitectureLine(line);
  } else if (strstr(line, "Features")) {
    if (strstr(line, "vfp")) facts.fpu = 1;
    if (strstr(line, " neon")) facts.neon = true;
  }
}

}  // namespace

DeviceFacts* DeviceFactsGet() { return &facts; }

void DeviceFactsScanCpuInfo() {
  FILE* file = fopen("/proc/cpuinfo", "r");
  if (!file) return;
  char line[kCpuInfoChunk];
  while (fgets(line, sizeof(line), file)) ScanCpuInfoLine(line);
  fclose(file);
}
