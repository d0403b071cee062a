/* Reads ram://sw/secret.txt and appends a byte to ram://sw/w.txt [Swap] rounds times (default
   2000), while a test swaps the folder sw for a link out of the data folder and back: counts
   the reads that saw other bytes than the inside file's, the reads and appends that went
   through, and ends with the code 0. */
#include "sdk/n7q_app.h"

static const char kInside[] = "inside";

int AppMain(void) {
  int32_t rounds = 2000;
  if (n7qConfigGetInt("Swap", "rounds", &rounds) != 0) rounds = 2000;
  int read = 0, foreign = 0, appended = 0;
  n7qDebugOutputString("path_swap: started");
  for (int32_t i = 0; i < rounds; ++i) {
    char back[16] = {0};
    uint32_t in = n7qFileOpen("ram://sw/secret.txt", "rb");
    if (in) {
      int n = n7qFileRead(back, 1, (int)sizeof back - 1, in);
      n7qFileClose(in);
      ++read;
      for (int k = 0; k < n || kInside[k] != 0; ++k) {
        if (k >= n || back[k] != kInside[k]) {
          ++foreign;
          break;
        }
      }
    }
    uint32_t out = n7qFileOpen("ram://sw/w.txt", "ab");
    if (out) {
      appended += n7qFileWrite("w", 1, 1, out);
      n7qFileClose(out);
    }
  }
  AppPrintInt("path_swap: reads ", read);
  AppPrintInt("path_swap: foreign reads ", foreign);
  AppPrintInt("path_swap: appends ", appended);
  n7qDeviceExit(0);
  return 1;
}
