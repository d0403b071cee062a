/* Name lookups against the test's name server: a slow lookup cancelled, a fast one after it,
   then lookups without a callback. */
#include "sdk/n7q_app.h"

static int events = 0;
static uint32_t event_user = 0;
static uint32_t event_ipv4 = 0;

static int OnLookup(void* data, void* user) {
  events++;
  event_user = (uint32_t)(uintptr_t)user;
  event_ipv4 = data ? ((SocketAddress*)data)->ipv4 : 0;
  return 0;
}

static void PrintAddress(const char* label, uint32_t ipv4) {
  char text[32];
  char line[100] = "";
  AppAppend(line, label);
  n7qDebugOutputString(AppAppend(line, n7qSocketFormatAddress(ipv4, text, sizeof text) ? text : "?"));
}

int AppMain(void) {
  SocketAddress slow, fast, now;
  AppPrintInt("socket_lookup: slow start ", n7qSocketLookupHost("slow.test", &slow, OnLookup, (void*)1));
  n7qDeviceYield(200);
  AppPrintInt("socket_lookup: second while pending ", n7qSocketLookupHost("fast.test", &fast, OnLookup, (void*)2));
  AppPrintInt("socket_lookup: error ", n7qSocketGetError());
  n7qSocketLookupHostCancel();
  AppPrintInt("socket_lookup: fast start ", n7qSocketLookupHost("fast.test", &fast, OnLookup, (void*)2));
  for (int i = 0; i < 200 && events == 0; ++i) n7qDeviceYield(10);
  AppPrintInt("socket_lookup: event user ", (int)event_user);
  PrintAddress("socket_lookup: event address ", event_ipv4);
  /* The slow answer comes while these yields run; it must go nowhere. */
  for (int i = 0; i < 25; ++i) n7qDeviceYield(100);
  AppPrintInt("socket_lookup: events after the slow answer ", events);
  PrintAddress("socket_lookup: fast record ", fast.ipv4);
  PrintAddress("socket_lookup: slow record ", slow.ipv4);

  AppPrintInt("socket_lookup: localhost ", n7qSocketLookupHost("localhost", &now, 0, 0));
  PrintAddress("socket_lookup: localhost address ", now.ipv4);
  AppPrintInt("socket_lookup: unknown ", n7qSocketLookupHost("unknown.test", &now, 0, 0));
  AppPrintInt("socket_lookup: unknown error ", n7qSocketGetError());
  /* Left pending at the end of the run: the loader stops without waiting for it. */
  AppPrintInt("socket_lookup: slow again ", n7qSocketLookupHost("slow.test", &slow, OnLookup, (void*)3));
  n7qDeviceExit(0);
  return 0;
}
