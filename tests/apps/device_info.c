/* Prints the device facts the host reads from the kernel and which conditional settings of
   the [Marks] section applied. */
#include "sdk/n7q_app.h"

/* Sends each device fact out as its own labelled debug line, then one line for each key in kMarks,
   and exits with 9. Properties 0, 1, 2, 8 and 13 are read both as a number and as text, so the two
   forms can be compared. */
int n7qConfigGetString(const char* section, const char* key, char* out);
const char* n7qDeviceGetString(int property);

/* AppAppend is given no buffer size, so label and text together must stay below 200 characters; a
   null text prints as (null). */
static void PrintText(const char* label, const char* text) {
  char line[200];
  line[0] = 0;
  AppAppend(line, label);
  AppAppend(line, text ? text : "(null)");
  n7qDebugOutputString(line);
}

static const char* const kMarks[] = {"os", "os_version", "os_newer", "class", "id", "id_name", "id_range",
                                     "other_os"};

int AppMain(void) {
  AppPrintInt("device_info: id ", n7qDeviceGetInt(2));
  PrintText("device_info: name ", n7qDeviceGetString(2));
  AppPrintInt("device_info: architecture ", n7qDeviceGetInt(8));
  PrintText("device_info: architecture name ", n7qDeviceGetString(8));
  AppPrintInt("device_info: fpu ", n7qDeviceGetInt(16));
  AppPrintInt("device_info: os version ", n7qDeviceGetInt(13));
  PrintText("device_info: os text ", n7qDeviceGetString(13));
  AppPrintInt("device_info: memory total ", n7qDeviceGetInt(29));
  AppPrintInt("device_info: memory free ", n7qDeviceGetInt(30));
  PrintText("device_info: locale ", n7qDeviceGetString(20));
  PrintText("device_info: os ", n7qDeviceGetString(0));
  PrintText("device_info: class ", n7qDeviceGetString(1));
  AppPrintInt("device_info: os number ", n7qDeviceGetInt(0));
  AppPrintInt("device_info: class number ", n7qDeviceGetInt(1));
  for (unsigned i = 0; i < sizeof(kMarks) / sizeof(kMarks[0]); i++) {
    char value[256];
    char line[200];
    line[0] = 0;
    AppAppend(line, "device_info: mark ");
    AppAppend(line, kMarks[i]);
    /* Only the return code decides: 0 means the key was found, whatever its text, so value is
       filled but not printed. */
    AppAppend(line, n7qConfigGetString("Marks", kMarks[i], value) == 0 ? " set" : " unset");
    n7qDebugOutputString(line);
  }
  n7qDeviceExit(9);
  return 0;
}
