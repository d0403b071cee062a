/* Writes one byte of its heap and ends: what the heap costs the device when it is hardly used. */
#include "sdk/n7q_app.h"

int AppMain(void) {
  volatile uint8_t* byte = (volatile uint8_t*)n7qMalloc(1);
  if (!byte) return 1;
  *byte = 1;
  n7qDebugOutputString("heap_touch: wrote one byte");
  n7qFree((void*)byte);
  return 0;
}
