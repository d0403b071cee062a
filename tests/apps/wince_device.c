/* The devices of loader_wince's world as an application meets them, by the setting
   [Device] mode: 1 audio, video and a still picture; 2 the contacts; 3 location fixes;
   4 vibration and the accelerometer; 5 a datagram round trip and a connection by name (the
   peers' ports in [Device] udp and tcp); 6 the device's memory, its data connection's kind
   and an MP3 played through the filter lookup; 7 the data connection once a datagram to
   "echo.test" (port 9) went out over it, or could not: its kind and its name. Every answer is printed as it comes; every wait is
   bounded and says what it waited for when it gives up. */
#include "sdk/n7q_app.h"

/* Runs one device scenario per start, picked by a number in the settings, and reports through
   debug output alone: AppMain returns 0 whatever the answers were. Callbacks hand their news to
   the scenarios through volatile flags and counters, which are polled with short yields in
   between. Scenarios and callbacks build their text in this one buffer, so each print empties it
   first and must be finished before the next begins. */
static char line[160];

/* Prints a, x, b and y as one line. A null b drops the second pair and y is ignored, so
   Say("contacts ", 3, 0, 0) gives "contacts 3". The arguments are worked out before the buffer is
   emptied, so a callback that prints during one of those calls does not spoil this line. */
static void Say(const char* a, int x, const char* b, int y) {
  line[0] = 0;
  AppAppend(line, a);
  AppAppendInt(line, x);
  if (b) AppAppendInt(AppAppend(line, b), y);
  n7qDebugOutputString(line);
}

/* Yields until *flag is set, at most ms; 1 when it was. */
static int WaitFor(volatile int* flag, int ms, const char* what) {
  /* With ms 0 the loop body is not entered, and the call only tests the flag and reports a miss. */
  int64_t end = n7qTimerGetMs() + ms;
  while (!*flag && n7qTimerGetMs() < end) n7qDeviceYield(20);
  if (!*flag) {
    line[0] = 0;
    n7qDebugOutputString(AppAppend(AppAppend(line, "gave up waiting for "), what));
  }
  return *flag;
}

/* ---- 1: media ---- */
static volatile int audio_ended, video_ended, video_started;

/* One handler serves every event: the event number itself travels in the user pointer, so no
   storage has to outlive the registration. Event 2 releases the waits in Media and World. */
static int OnAudio(void* data, void* user) {
  (void)data;
  int event = (int)(intptr_t)user;
  Say("audio event ", event, " status ", n7qAudioGetInt(1));
  if (event == 2) audio_ended = 1;
  return 0;
}

static int OnVideo(void* data, void* user) {
  (void)data;
  int event = (int)(intptr_t)user;
  Say("video event ", event, " status ", n7qVideoGetInt(1));
  /* Counted rather than flagged, so a repeated start would show as 2. */
  if (event == 0) video_started++;
  if (event == 2) video_ended = 1;
  return 0;
}

static void Media(void) {
  for (int e = 0; e <= 2; ++e) n7qAudioRegister(e, OnAudio, (void*)(intptr_t)e);
  for (int e = 0; e <= 2; ++e) n7qVideoRegister(e, OnVideo, (void*)(intptr_t)e);

  Say("audio play ", n7qAudioPlay("ram://tune.mp3", 1), " status ", n7qAudioGetInt(1));
  n7qDeviceYield(300);
  Say("audio pause ", n7qAudioPause(), " status ", n7qAudioGetInt(1));
  /* Taken while paused and compared after another 300 ms; an unchanged position prints 1. */
  int held = n7qAudioGetInt(2);
  n7qDeviceYield(300);
  Say("audio position held ", n7qAudioGetInt(2) == held, " position below length ", held < 1500);
  Say("audio resume ", n7qAudioResume(), " status ", n7qAudioGetInt(1));
  if (WaitFor(&audio_ended, 20000, "the end of tune.mp3")) Say("audio ended status ", n7qAudioGetInt(1), 0, 0);
  /* A long file still plays after the short one's whole length. */
  audio_ended = 0;
  Say("audio play long ", n7qAudioPlay("ram://long.mp3", 1), 0, 0);
  /* 1600 ms goes past the 1500 that the held position was compared with, so a player that ended
     this file at the short one's length would show up in the next line. */
  n7qDeviceYield(1600);
  Say("audio long still playing ", n7qAudioGetInt(1) == 1, " ended ", audio_ended);
  n7qAudioStop();
  Say("audio stopped status ", n7qAudioGetInt(1), 0, 0);
  /* The answer is dropped: the call matters only for what it does to the error state before the
     failing plays. */
  n7qAudioGetError();
  Say("audio play failing ", n7qAudioPlay("ram://bad.mp3", 1), " error ", n7qAudioGetError());
  Say("audio play missing ", n7qAudioPlay("ram://gone.mp3", 1), " error ", n7qAudioGetError());

  Say("video play ", n7qVideoPlay("ram://clip.mp4", 1, 0, 40, 240, 180), " status ", n7qVideoGetInt(1));
  n7qDeviceYield(200);
  Say("video pause ", n7qVideoPause(), " status ", n7qVideoGetInt(1));
  n7qDeviceYield(200);
  Say("video resume ", n7qVideoResume(), " status ", n7qVideoGetInt(1));
  if (WaitFor(&video_ended, 20000, "the end of clip.mp4")) Say("video ended status ", n7qVideoGetInt(1), 0, 0);

  video_ended = 0;
  video_started = 0;
  Say("still show ", n7qVideoPlay("ram://photo.jpg", 1, 20, 60, 100, 80), " started ", video_started);
  n7qDeviceYield(500);  /* on the screen a while */
  n7qVideoGetError();
  Say("still not a picture ", n7qVideoPlay("ram://fake.jpg", 1, 20, 60, 100, 80), " error ", n7qVideoGetError());
}

/* ---- 2: contacts ---- */
static void ListContacts(const ContactsExtTable* t) {
  int n = t->getNumRecords();
  Say("contacts ", n, 0, 0);
  for (int i = 0; i < n; ++i) {
    int id = t->getUID(i);
    char first[64], last[64];
    /* Both start empty, so a field that getField leaves unwritten prints as nothing instead of
       stack contents. */
    first[0] = last[0] = 0;
    t->getField(id, 1, 0, first, sizeof first);
    t->getField(id, 3, 0, last, sizeof last);
    line[0] = 0;
    AppAppendInt(AppAppend(line, "contact id "), id);
    /* The innermost append runs first, giving "contact id 5 name Grace Hopper". Two names of 63
       characters and an 11-character id make 155 characters plus the terminator, which just fits
       the 160-byte buffer; longer names need a larger one. */
    n7qDebugOutputString(AppAppend(AppAppend(AppAppend(AppAppend(line, " name "), first), " "), last));
  }
}

static void Contacts(void) {
  ContactsExtTable t;
  Say("contacts table ", n7qExtGet(N7Q_EXT_CONTACTS, &t, sizeof t), " available ", t.getInt(1));
  Say("contact writable -1 ", t.isFieldWritable(-1), " 15 ", t.isFieldWritable(15));
  Say("contact writable 0 ", t.isFieldWritable(0), " 1 ", t.isFieldWritable(1));
  ListContacts(&t);
  /* Taken before the new contact is created, so the removal below aims at a record from the first
     listing. */
  int first = t.getUID(0);
  int id = t.create();
  Say("contact created ", id != 1, " set ", t.setField(id, 1, 0, "Grace"));
  Say("contact set last ", t.setField(id, 3, 0, "Hopper"), 0, 0);
  ListContacts(&t);
  Say("contact deleted ", t.remove(first), " again ", t.remove(first));
  ListContacts(&t);
}

/* ---- 3: location ---- */
static volatile int fixes;

static int OnFix(void* data, void* user) {
  (void)user;
  const LocationRecord* r = data;
  fixes++;
  /* Say prints integers only, so degrees are scaled by a million and cut toward zero: 47.5 becomes
     47500000. Even 180 degrees gives 180000000, well within an int. */
  Say("fix latitude micro ", (int)(r->latitude * 1000000.0), " longitude micro ", (int)(r->longitude * 1000000.0));
  Say("fix altitude ", (int)r->altitude, " time set ", r->fixTime != 0);
  return 0;
}

static void Location(void) {
  LocationExtTable t;
  LocationRecord r;
  Say("location table ", n7qExtGet(N7Q_EXT_LOCATION, &t, sizeof t), 0, 0);
  Say("location register ", t.registerCallback(0, OnFix, 0), 0, 0);
  Say("location get before start ", t.get(&r), 0, 0);
  Say("location start ", t.start(), 0, 0);
  /* WaitFor needs a flag but the fixes are a count, so the loop below does the waiting and this
     flag carries its outcome; WaitFor with 0 ms then only prints the message if fewer than two
     came. */
  volatile int two = 0;
  int64_t end = n7qTimerGetMs() + 20000;
  while (fixes < 2 && n7qTimerGetMs() < end) n7qDeviceYield(20);
  two = fixes >= 2;
  if (WaitFor(&two, 0, "two fixes")) {
    Say("location get ", t.get(&r), " latitude micro ", (int)(r.latitude * 1000000.0));
    Say("location position valid ", t.getInt(N7Q_LOCATION_POSITION_VALID), 0, 0);
    LocationCourse c = {0};
    LocationGpsData g = {0};
    Say("location course ", t.getCourse(&c), " speed mm ", (int)(c.speed * 1000.0 + 0.5));
    Say("location heading ", (int)c.heading, 0, 0);
    Say("location gps data ", t.getGPSData(&g), " in view ", (int)g.inView);
    /* Adding 0.5 makes the cast round positive values to the nearest: 1.26 becomes 12.6, then
       13.1, and prints 13. */
    Say("location used ", (int)g.used, " hdop tenths ", (int)(g.horizontalDilution * 10.0 + 0.5));
    Say("location satellite number ", (int)g.satellites[0].number, " snr ", (int)g.satellites[0].signalToNoise);
  }
  Say("location stop ", t.stop(), 0, 0);
}

/* ---- 4: vibration and the accelerometer ---- */
static void Sensors(void) {
  Say("vibra available ", n7qVibraGetInt(0), 0, 0);
  Say("vibra vibrate ", n7qVibraVibrate(100, 200), 0, 0);
  n7qDeviceYield(600);
  /* Far longer than the wait that follows, so it is the stop call that cuts it short. */
  Say("vibra vibrate long ", n7qVibraVibrate(100, 10000), 0, 0);
  n7qDeviceYield(100);
  n7qVibraStop();
  n7qDebugOutputString("vibra stopped");

  Say("accel available ", n7qAccelerometerGetInt(0), " start ", n7qAccelerometerStart());
  /* A starting x no real reading should match, so the first reading is printed even if it is 0 0
     0. */
  int x = 1 << 30, y = 0, z = 0;
  int64_t end = n7qTimerGetMs() + 20000;
  while (n7qTimerGetMs() < end) {
    n7qDeviceYield(20);
    int nx = n7qAccelerometerGetX(), ny = n7qAccelerometerGetY(), nz = n7qAccelerometerGetZ();
    /* Polling every 20 ms sees the same reading many times; only a change is printed. */
    if (nx == x && ny == y && nz == z) continue;
    x = nx, y = ny, z = nz;
    line[0] = 0;
    AppAppendInt(AppAppend(AppAppendInt(AppAppend(AppAppendInt(AppAppend(line, "accel "), x), " "), y), " "), z);
    n7qDebugOutputString(line);
    if (x == 250 && y == 500 && z == -750) break;  /* the feed's last reading */
  }
  n7qAccelerometerStop();
}

/* ---- 5: sockets ---- */
static volatile int connected, connect_status;

static int OnConnect(uint32_t owner, void* data, void* user) {
  (void)owner, (void)user;
  /* The status is stored before the flag, because the waiter reads it as soon as it sees connected
     set. -99 marks a callback that came without data. */
  connect_status = data ? *(int*)data : -99;
  connected = 1;
  return 0;
}

static int Receive(uint32_t s, char* buffer, int size, int datagram) {
  int64_t end = n7qTimerGetMs() + 10000;
  for (;;) {
    /* One byte is held back for the terminator written below, so a reply of up to size - 1 bytes
       can be printed as text. */
    int n = datagram ? n7qSocketRecvFrom(s, buffer, size - 1, 0, 0) : n7qSocketRecv(s, buffer, size - 1, 0);
    if (n >= 0) {
      buffer[n] = 0;
      return n;
    }
    /* Only error 1000, "would block", is worth another try; any other error, or 10 s gone by,
       returns -1 with the buffer left unterminated. */
    if (n7qSocketGetError() != 1000 || n7qTimerGetMs() > end) return -1;
    n7qDeviceYield(20);
  }
}

/* Sends, again while the answer is "would block" (the data connection may still be coming
   up), at most 10 s. */
static int Send(uint32_t s, const char* data, int length, const SocketAddress* to) {
  int64_t end = n7qTimerGetMs() + 10000;
  for (;;) {
    /* A null address selects the stream call. The count comes back as it is: a partial send is not
       continued. */
    int n = to ? n7qSocketSendTo(s, data, length, 0, to) : n7qSocketSend(s, data, length, 0);
    if (n >= 0 || n7qSocketGetError() != 1000 || n7qTimerGetMs() > end) return n;
    n7qDeviceYield(20);
  }
}

static void Sockets(void) {
  int32_t udp = 0, tcp = 0;
  n7qConfigGetInt("Device", "udp", &udp);
  n7qConfigGetInt("Device", "tcp", &tcp);
  SocketAddress peer;
  memset(&peer, 0, sizeof peer);
  Say("lookup ", n7qSocketLookupHost("echo.test", &peer, 0, 0), 0, 0);
  char text[32];
  line[0] = 0;
  n7qDebugOutputString(AppAppend(AppAppend(line, "echo.test is "), n7qSocketFormatAddress(peer.ipv4, text, sizeof text) ? text : "?"));

  uint32_t d = n7qSocketCreate(1, 0);
  Say("datagram socket ", d != 0, " bind ", n7qSocketBind(d, 0, 0));
  /* Swaps the two low bytes into network order: 7000 is 0x1B58 and is stored as 0x581B. The
     address found by the lookup stays in peer and serves the stream connection too. */
  peer.port = (uint16_t)((udp & 0xFF) << 8 | (udp >> 8 & 0xFF));
  Say("datagram sent ", Send(d, "ping", 4, &peer), 0, 0);
  char reply[64];
  int n = Receive(d, reply, sizeof reply, 1);
  line[0] = 0;
  /* After a failure reply was never terminated, so an empty text is printed in its place. */
  n7qDebugOutputString(AppAppend(AppAppendInt(AppAppend(line, "datagram received "), n), n >= 0 ? reply : ""));
  n7qSocketClose(d);

  uint32_t s = n7qSocketCreate(0, 0);
  peer.port = (uint16_t)((tcp & 0xFF) << 8 | (tcp >> 8 & 0xFF));
  int rc = n7qSocketConnect(s, &peer, OnConnect, 0);
  Say("connect ", rc, " error ", rc ? n7qSocketGetError() : 0);
  /* Any nonzero result is treated as possibly pending, so even an outright refusal waits here for
     the callback, up to 10 s. */
  if (rc != 0) WaitFor(&connected, 10000, "the connection");
  /* The first number says only that the callback came or the call returned 0 at once; the status
     tells how it went. */
  Say("connected ", connected || rc == 0, " status ", connect_status);
  Say("stream sent ", Send(s, "hello", 5, 0), 0, 0);
  n = Receive(s, reply, sizeof reply, 0);
  line[0] = 0;
  n7qDebugOutputString(AppAppend(AppAppendInt(AppAppend(line, "stream received "), n), n >= 0 ? reply : ""));
  n7qSocketClose(s);
}

/* ---- 6: the device's world ---- */
static void World(void) {
  /* Shifting by 20 divides by 1048576, so 134217728 prints as 128. */
  Say("memory total mb ", n7qDeviceGetInt(N7Q_DEVICE_TOTAL_MEMORY) >> 20, " free mb ",
      n7qDeviceGetInt(N7Q_DEVICE_FREE_MEMORY) >> 20);
  Say("network type ", n7qSocketGetInt(2), 0, 0);
  /* Only the end event is registered here. One mode runs per start, so audio_ended is still 0 from
     its initial state. */
  n7qAudioRegister(2, OnAudio, (void*)(intptr_t)2);
  Say("audio play by lookup ", n7qAudioPlay("ram://tune.mp3", 1), " error ", n7qAudioGetError());
  if (WaitFor(&audio_ended, 20000, "the end of tune.mp3")) n7qDebugOutputString("audio by lookup ended");
}

/* ---- 7: the data connection that came up ---- */
static void Connection(void) {
  SocketAddress peer;
  memset(&peer, 0, sizeof peer);
  Say("lookup ", n7qSocketLookupHost("echo.test", &peer, 0, 0), 0, 0);
  uint32_t d = n7qSocketCreate(1, 0);
  /* The same byte swap as in Sockets, shortened because 9 fits in one byte: 0x0009 becomes 0x0900. */
  peer.port = 9 << 8;
  /* The retries inside Send do the waiting, so the kind and name must be read after it; its result
     is not needed. */
  Send(d, "ping", 4, &peer);  /* once the connection is up, or has failed */
  n7qSocketClose(d);
  Say("network type ", n7qSocketGetInt(2), 0, 0);
  const char* name = n7qSocketGetString(5);
  line[0] = 0;
  n7qDebugOutputString(AppAppend(AppAppend(line, "connection "), name ? name : "(none)"));
}

int AppMain(void) {
  /* Stays 0 if no setting is stored, and 0 matches no scenario: only the mode and the closing line
     are printed. */
  int32_t mode = 0;
  n7qConfigGetInt("Device", "mode", &mode);
  Say("wince_device mode ", mode, 0, 0);
  if (mode == 1) Media();
  if (mode == 2) Contacts();
  if (mode == 3) Location();
  if (mode == 4) Sensors();
  if (mode == 5) Sockets();
  if (mode == 6) World();
  if (mode == 7) Connection();
  /* Printed after timeouts and failed calls as well, so it shows that the run reached its end, not
     that the answers were good. */
  n7qDebugOutputString("wince_device: done");
  return 0;
}
