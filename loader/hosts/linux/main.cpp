// Program entry of loader_linux. The loader takes no command-line arguments.
#include "crash_signal.h"
#include "host/host_upcalls.h"

int main(int argc, char** argv) {
  HostCrashSignalInstall();
  int result = LoaderEntry();
  CrashSignalStackRelease();
  return result;
}
