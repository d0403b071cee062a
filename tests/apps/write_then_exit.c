/* Prints, shows the device surface's size, writes a file into a new folder of ram:// (asking
   its size while it is open) and reads it back, asks raw:// what the file, its folder and a missing name are, then ends through the device exit call with the code 7: whatever follows that call
   must never run. */
#include "sdk/n7q_app.h"

static const char kText[] = "written by write_then_exit\n";

static int Same(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return 0;
  return 1;
}

int AppMain(void) {
  n7qDebugOutputString("write_then_exit: started");
  AppPrintInt("write_then_exit: device width ", n7qSurfaceGetInt(N7Q_SURFACE_DEVICE_WIDTH));
  AppPrintInt("write_then_exit: device height ", n7qSurfaceGetInt(N7Q_SURFACE_DEVICE_HEIGHT));
  int size = (int)sizeof kText - 1;
  AppPrintInt("write_then_exit: folder made ", n7qFileMakeDirectory("ram://out"));
  AppPrintInt("write_then_exit: file error ", n7qFileGetError());
  uint32_t out = n7qFileOpen("ram://out/written.txt", "wb");
  AppPrintInt("write_then_exit: opened ", out != 0);
  AppPrintInt("write_then_exit: wrote ", out ? n7qFileWrite(kText, size, 1, out) : -1);
  /* Flushed, the file still open for writing has its whole size. */
  if (out) n7qFileFlush(out);
  AppPrintInt("write_then_exit: size while open ", out ? (int)n7qFileGetPathInt("ram://out/written.txt", 4) : -1);
  AppPrintInt("write_then_exit: size error ", n7qFileGetError());
  AppPrintInt("write_then_exit: closed ", out ? n7qFileClose(out) : -1);
  char back[sizeof kText] = {0};
  uint32_t in = n7qFileOpen("ram://out/written.txt", "rb");
  int read = in ? n7qFileRead(back, size, 1, in) : -1;
  if (in) n7qFileClose(in);
  AppPrintInt("write_then_exit: read back ", read == 1 && Same(back, kText, size));
  /* raw:// hands the path to the host as it stands (relative: to the data folder, where ram://
     is here): a file, a folder and nothing, each asked whether it is a file, then a folder. */
  static const char* const kRawPaths[] = {"raw://out/written.txt", "raw://out", "raw://out/missing.txt"};
  for (int i = 0; i < 3; ++i) {
    char line[96] = "write_then_exit: raw ";
    AppAppendInt(AppAppend(AppAppendInt(AppAppend(AppAppend(line, kRawPaths[i] + 6), " file "),
                                        (int)n7qFileGetPathInt(kRawPaths[i], 0)),
                           " folder "),
                 (int)n7qFileGetPathInt(kRawPaths[i], 1));
    n7qDebugOutputString(line);
  }
  n7qDeviceExit(7);
  n7qDebugOutputString("write_then_exit: still running after exit");
  return 1;
}
