/* The socket options through both names of the options extension. */
#include "sdk/n7q_app.h"

/* Runs the same calls through the table fetched under each of two names, so the two blocks of
   output can be compared. Options 1 and 2 go to the TCP socket and 3 to the UDP one, each set to
   1, then 0, and read back after each set. Multicast membership and two odd calls follow. */
static void Check(const char* name) {
  SocketOptExtTable t;
  char line[120] = "socket_options: ";
  AppAppend(line, name);
  AppPrintInt(AppAppend(line, " get "), n7qExtGet(name, &t, sizeof t));
  uint32_t tcp = n7qSocketCreate(0, 0);
  uint32_t udp = n7qSocketCreate(1, 0);
  for (int option = 1; option <= 3; ++option) {
    uint32_t s = option == 3 ? udp : tcp;
    for (int value = 1; value >= 0; --value) {
      int32_t read = -1, length = 4;
      int set = t.setOpt(s, option, &value, 4);
      int got = t.getOpt(s, option, &read, &length);
      char row[80] = "socket_options: option ";
      AppAppendInt(row, option);
      AppAppend(row, " value ");
      AppAppendInt(row, value);
      AppAppend(row, " set ");
      AppAppendInt(row, set);
      AppAppend(row, " get ");
      AppAppendInt(row, got);
      AppAppend(row, " read ");
      /* Printed as 0 or 1, because an option that is on may read back as another nonzero number. */
      n7qDebugOutputString(AppAppendInt(row, read != 0));
    }
  }
  SocketAddress any;
  memset(&any, 0, sizeof any);
  n7qSocketBind(udp, &any, 1);
  /* The multicast group comes first, then the local interface's address, 8 bytes together. */
  uint32_t group[2];
  n7qSocketParseAddress(&group[0], "239.1.2.3");
  n7qSocketParseAddress(&group[1], "127.0.0.1");
  AppPrintInt("socket_options: join ", t.setOpt(udp, 4, group, sizeof group));
  AppPrintInt("socket_options: leave ", t.setOpt(udp, 5, group, sizeof group));
  /* The membership ended with the call before, so this prints the answer for a group not joined. */
  AppPrintInt("socket_options: leave again ", t.setOpt(udp, 5, group, sizeof group));
  int one = 1;
  AppPrintInt("socket_options: option 6 ", t.setOpt(tcp, 6, &one, 4));
  AppPrintInt("socket_options: option 6 error ", n7qSocketGetError());
  AppPrintInt("socket_options: null value ", t.setOpt(tcp, 1, 0, 4));
  AppPrintInt("socket_options: null value error ", n7qSocketGetError());
  n7qSocketClose(tcp);
  n7qSocketClose(udp);
}

int AppMain(void) {
  Check("n7qSocketOpt");
  Check("n7qExtSocketOpt");
  n7qDeviceExit(0);
  return 0;
}
