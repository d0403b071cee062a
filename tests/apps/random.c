/* Two random words from the runtime and the Crypto error after each. */
#include "sdk/n7q_app.h"

int AppMain(void) {
  uint32_t a = n7qCryptoRandom();
  int error_a = n7qCryptoGetError();
  uint32_t b = n7qCryptoRandom();
  int error_b = n7qCryptoGetError();
  AppPrintInt("random: errors ", error_a * 10 + error_b);
  AppPrintInt("random: words differ ", a != b);
  AppPrintInt("random: zero words ", (a == 0) + (b == 0));
  n7qDeviceExit(5);
  return 0;
}
