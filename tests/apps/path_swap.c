/* Opens sw/secret.txt and reads it, and appends a byte to sw/w.txt, many times over, while the
   test swaps the folder sw for a link that leads out of the data folder. Prints how many reads
   gave the outside file's text and how many of each call went through. */
#include "sdk/n7q_app.h"

enum { kRounds = 4000 };

int AppMain(void) {
  int reads = 0, outside = 0, appends = 0;
  for (int i = 0; i < kRounds; ++i) {
    uint32_t in = n7qFileOpen("sw/secret.txt", "rb");
    if (in) {
      char text[8] = {0};
      if (n7qFileRead(text, 7, 1, in) == 1) {
        ++reads;
        /* The outside file says OUTSIDE, the one inside says inside. */
        if (text[0] == 'O') ++outside;
      }
      n7qFileClose(in);
    }
    uint32_t out = n7qFileOpen("sw/w.txt", "ab");
    if (out) {
      if (n7qFileWrite("w", 1, 1, out) == 1) ++appends;
      n7qFileClose(out);
    }
  }
  AppPrintInt("path_swap: reads ", reads);
  AppPrintInt("path_swap: outside reads ", outside);
  AppPrintInt("path_swap: appends ", appends);
  return 0;
}
