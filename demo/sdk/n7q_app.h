/* n7q_app.h: the whole interface an application image is bound to, for freestanding C built
   with the base calling convention (-mfloat-abi=softfp or soft).

   Every runtime function, EGL entry and GL entry of the loader's export table is declared
   here with the result size of its slot, and tests compare these declarations with the slot
   list (loader/include/export_slots.def) and with the loader's own functions.

   Conventions of the runtime functions:
   - A status result is 0 for success and 1 for failure; handles, counts and pointers use 0,
     -1 or NULL for failure. A failure leaves (device, code, level) in the calling thread's
     error slot of its module, which that module's GetError reads and clears (code 5: the
     module is not started).
   - Texts the runtime writes for the application (configuration strings, device strings
     copied by the caller) need room for 256 bytes unless a size is passed.
   - While a module is not part of the loader build, its functions answer with their failure
     value (the comment's "fails" value) and record nothing.
   - Callbacks run on the application's thread, inside n7qDeviceYield, unless said otherwise;
     a registration without an owner is called as callback(data, user), one with an owner
     (sockets) as callback(owner, data, user). */
#ifndef N7Q_APP_H
#define N7Q_APP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ records and callbacks */

/* An event handler: data is the event's record (or NULL), user the registration's value. */
typedef int (*EventFunction)(void* data, void* user);
/* A handler registered with an owner (a socket handle). */
typedef int (*OwnedEventFunction)(uint32_t owner, void* data, void* user);
/* A timer function, called as callback(NULL, user). */
typedef int (*TimerFunction)(void* reserved, void* user);

/* The record with which every module raises an event (field order fixed). */
typedef struct CallbackEvent {
  void* data;                  /* the event's record */
  int32_t dataLength;          /* payload length of a queued copy */
  uint32_t owner;              /* owner the registrations are matched against */
  void* completion;            /* loader-side completion function */
  uintptr_t completionValue;
  uint32_t flags;              /* 2: one-shot */
  int32_t size;                /* 24 + payload length */
  int32_t device;              /* error device number of the module */
  int32_t event;
  uint32_t unused;
  int64_t timestamp;           /* ms since the loader started */
} CallbackEvent;

/* Device events 17 and 18 (volume up / down): set veto to keep the volumes. */
typedef struct VolumeKeyEvent {
  uint8_t up;
  uint8_t veto;
} VolumeKeyEvent;

/* A surface in five words; it does not own its pixels. Pixel types: 0x422 RGB565 (the usual
   one), 0x421 4-4-4, 0x423 1-5-5-5, 0x426 5-5-5-1, 0x435 8-8-8, 0x444 6-6-6, 0x445 XRGB8888,
   0x447 ARGB8888; 0x800 in place of 0x400 puts blue in the high bits. */
typedef struct SurfaceDesc {
  int32_t width;
  int32_t height;
  int32_t pitch;               /* bytes from one row to the next */
  int32_t type;                /* pixel type */
  void* pixels;
} SurfaceDesc;

/* Surface event 0: the application may present the frame itself (return non-zero). */
typedef struct SurfaceBlitEvent {
  SurfaceDesc source;          /* the application surface */
  SurfaceDesc destination;     /* the device, or the source again when the blit is forced */
  int32_t x, y, width, height; /* the rectangle that changed */
  int32_t reserved;
} SurfaceBlitEvent;

/* Surface event 1: the rotation or the device size changed. */
typedef struct SurfaceRotationEvent {
  uint8_t rotationChanged;     /* 0 when only the device size changed */
  uint8_t padding[3];
  int32_t width, height;       /* the application surface after the change */
  int32_t rotation;            /* the new device rotation, 0-3 */
  int32_t pitch;
} SurfaceRotationEvent;

/* Keyboard event 0: a key went down or up. */
typedef struct KeyEventData {
  int32_t keyId;
  int32_t down;
} KeyEventData;

/* Pointer event 0: a button went down or up; event 1: the pointer moved. */
typedef struct PointerButtonEventData {
  int32_t button;
  int32_t down;
  int32_t x, y;
} PointerButtonEventData;
typedef struct PointerMotionEventData {
  int32_t x, y;
} PointerMotionEventData;

/* Sound callbacks of n7qSoundChannelRegister: type 0 end of sample and type 2 stop get a
   SoundEndSampleInfo; types 1 (mono) and 3 (stereo) generate samples into a
   SoundGenerateInfo. They run on the audio thread, not the application's. */
typedef struct SoundEndSampleInfo {
  int32_t channel;
  int32_t repeatsLeft;
  const int16_t* newSamples;   /* an end-of-sample callback may hand new samples here */
  int32_t newSampleCount;
} SoundEndSampleInfo;
typedef struct SoundGenerateInfo {
  int32_t channel;
  int16_t* output;             /* interleaved left/right for the stereo callback */
  int32_t frames;
  int32_t accumulate;          /* 1 add to the output, 0 overwrite it */
  const int16_t* position;
  int32_t remaining;           /* samples from the position to the channel's end */
  int32_t reserved;
  uint8_t endFlag;             /* set by the callback when its data has ended */
  uint8_t stereo;
} SoundGenerateInfo;
typedef int (*SoundEndSampleFunction)(SoundEndSampleInfo* info, void* user);
typedef void (*SoundStopFunction)(SoundEndSampleInfo* info, void* user);
typedef int (*SoundGenerateFunction)(SoundGenerateInfo* info, void* user);

/* One block of recorded samples, handed to the n7qSoundRecord extension's callback on the
   recording thread. */
typedef struct SoundRecordInfo {
  const int16_t* samples;
  int32_t count;
  int32_t reserved;
} SoundRecordInfo;

/* An application file system: 16 function words, copied by n7qFileAddUserFileSystem. Words
   0-8 must be set; write and remove are optional (without write it is read-only). Each is
   called with the application's calling convention. */
typedef struct UserFileSystem {
  void* (*open)(const char* path, const char* mode, uint32_t modeBits); /* handle or NULL */
  int32_t (*read)(void* buffer, int32_t one, int32_t count, void* handle); /* items read */
  void* reserved2;                                          /* must be set, never called */
  int32_t (*seek)(void* handle, int32_t offset, int32_t whence); /* 0 done */
  int32_t (*tell)(void* handle);
  void (*close)(void* handle);
  void* (*dirOpen)(const char* folder);                     /* NULL: not a folder */
  int32_t (*dirNext)(void* folder, char* name, int32_t size); /* 0 a name, 1 no more */
  void (*dirClose)(void* folder);
  int32_t (*write)(const void* buffer, int32_t one, int32_t count, void* handle);
  int32_t (*remove)(const char* path);                      /* 0 done */
  void* reserved11[5];
} UserFileSystem;

/* The allocator triple of n7qMemoryGetUserAllocator / n7qMemorySetUserAllocator. */
typedef struct UserAllocator {
  void* (*malloc)(uint32_t size);
  void* (*realloc)(void* block, uint32_t size);
  void (*free)(void* block);
} UserAllocator;

/* What a decompression stream asks its source for: up to length bytes into buffer. The
   source returns the bytes delivered; fewer than asked ends the source. */
typedef struct CompressionReadRequest {
  void* buffer;
  uint32_t length;
} CompressionReadRequest;
typedef int32_t (*CompressionReadFunction)(CompressionReadRequest* request, void* user);

/* A socket address (268 bytes). */
typedef struct SocketAddress {
  uint8_t local;               /* 1 local socket, 0 IPv4 */
  char path[128];              /* local socket path or abstract name */
  uint8_t abstract;            /* 1: the name is in the abstract namespace */
  uint8_t padding[2];
  uint32_t ipv4;               /* network byte order */
  uint16_t port;               /* network byte order */
  char text[130];              /* written by n7qSocketAddressToText */
} SocketAddress;

typedef struct FileList FileList;       /* a directory listing */
typedef struct Sha1Context Sha1Context; /* one of four SHA-1 contexts */

/* ------------------------------------------------------------------ constants */

/* Key ids (n7qKeyboardGetState, KeyEventData.keyId, n7qKeyboardGetDisplayName), made from the
   loader's key table, which the SDK carries beside this header (n7q_keys.def).
   Runs count from their first key: N7Q_KEY_Digit0 + d, N7Q_KEY_LetterA + (c - 'A'),
   N7Q_KEY_F1 + (n - 1) for F1-F9, N7Q_KEY_NumPad0 + d, N7Q_KEY_Button1 + (n - 1). The
   abstract keys N7Q_KEY_AbsGameA ... N7Q_KEY_AbsBsk (200-210) are what the configuration binds
   to real keys (AbsGameA = Ok ...); their state is that of every key bound to them. */
enum N7qKeyId {
#define N7Q_KEY(id, name, config, display) N7Q_KEY_##name = id,
#define N7Q_KEY_RUN(first, name, count) N7Q_KEY_##name = first,
#define N7Q_ABS_KEY(id, name, setting) N7Q_KEY_##name = id,
#include "n7q_keys.def"
#undef N7Q_KEY
#undef N7Q_KEY_RUN
#undef N7Q_ABS_KEY
  N7Q_KEY_IdCount = 211 /* states exist for ids 0-210 */
};
/* State bits of n7qKeyboardGetState and n7qPointerGetState (3: pressed this frame, 6: pressed
   and released within it). */
enum { N7Q_STATE_DOWN = 1, N7Q_STATE_PRESSED = 2, N7Q_STATE_RELEASED = 4 };

/* n7qSurfaceGetInt properties. The application surface is what n7qSurfacePtr draws into;
   the device surface is the screen (a different pixel type or size is converted at each
   n7qSurfaceShow). An application surface of the device's type and size is the screen's own
   memory unless the setting DoubleBuffer = 1 gives it a buffer that each n7qSurfaceShow
   copies: on loader_wince's panel (DirectDraw) what is drawn there shows at once, half-drawn
   frames too; loader_linux's window shows nothing before n7qSurfaceShow. */
enum {
  N7Q_SURFACE_WIDTH = 0,
  N7Q_SURFACE_HEIGHT = 1,
  N7Q_SURFACE_PITCH = 2,             /* bytes per row */
  N7Q_SURFACE_PIXEL_TYPE = 3,        /* 0x422 RGB565 ... (SurfaceDesc) */
  N7Q_SURFACE_DEVICE_WIDTH = 4,
  N7Q_SURFACE_DEVICE_HEIGHT = 5,
  N7Q_SURFACE_DEVICE_PIXEL_TYPE = 6, /* the screen's: set it with n7qSurfaceSetup to draw unconverted */
  N7Q_SURFACE_DEVICE_PITCH = 7,
  N7Q_SURFACE_DIRECTION = 8,         /* as last given to n7qSurfaceSetup */
  N7Q_SURFACE_DEVICE_ROTATION = 11,  /* 0-3 quarter turns */
  N7Q_SURFACE_QUANTISED_WIDTH = 12,  /* the device width rounded up to a usual screen size */
  N7Q_SURFACE_QUANTISED_HEIGHT = 13
};

/* n7qDeviceGetInt properties. */
enum {
  N7Q_DEVICE_OS = 0,
  N7Q_DEVICE_CLASS = 1,
  N7Q_DEVICE_ID = 2,
  N7Q_DEVICE_LANGUAGE = 4,
  N7Q_DEVICE_FREE_MEMORY = 6,        /* bytes */
  N7Q_DEVICE_TOTAL_MEMORY = 7,       /* bytes */
  N7Q_DEVICE_ARCHITECTURE = 8,       /* 0 ARM4T ... 5 ARM6, 12 ARM7 */
  N7Q_DEVICE_ABI_VERSION = 9,
  N7Q_DEVICE_LAST_EXIT_CODE = 15,    /* also settable: this run's exit code */
  N7Q_DEVICE_FPU = 16,               /* 1 with a floating-point unit */
  N7Q_DEVICE_LOCALE = 20
};

/* n7qMemoryGetInt properties, all of the calling thread's current heap; n7qMemorySetInt sets
   only N7Q_MEMORY_CURRENT_HEAP (0-7). */
enum {
  N7Q_MEMORY_CURRENT_HEAP = 0,
  N7Q_MEMORY_HEAP_SIZE = 1,
  N7Q_MEMORY_FREE = 2,
  N7Q_MEMORY_USED = 3,
  N7Q_MEMORY_LARGEST_FREE = 4,
  N7Q_MEMORY_FLAGS = 5               /* MemFlags: 1 no message on failure, 2 stack, 4 inactive, 8 OS direct */
};

/* n7qSoundGetInt / n7qSoundSetInt properties. */
enum {
  N7Q_SOUND_MASTER_VOLUME = 0,       /* 0-256; settable */
  N7Q_SOUND_OUTPUT_RATE = 1,         /* Hz (SoundOutputFrequency, default 22050) */
  N7Q_SOUND_DEFAULT_RATE = 2,        /* Hz of channels not given one (11000); settable */
  N7Q_SOUND_CHANNEL_COUNT = 3,       /* 24 */
  N7Q_SOUND_PLAYING_MASK = 4,        /* bit n: channel n plays (or its start is queued); the
                                        bits from the channel count up are set, so a clear bit
                                        is a free channel */
  N7Q_SOUND_AVAILABLE = 5,           /* 1 */
  N7Q_SOUND_VOLUME_DEFAULT = 6,      /* the SoundVolumeDefault setting (256) */
  N7Q_SOUND_STEREO = 7               /* 1 when the output has two channels (StereoSound = 1) */
};
/* n7qSoundChannelGetInt / n7qSoundChannelSetInt properties. */
enum {
  N7Q_CHANNEL_PITCH = 0,             /* 16.16 relative to the default rate; settable */
  N7Q_CHANNEL_RATE = 1,              /* Hz, at most 0x40000; settable */
  N7Q_CHANNEL_USER = 2,              /* a word for the application; settable */
  N7Q_CHANNEL_VOLUME = 3,            /* 0-256; settable */
  N7Q_CHANNEL_PLAYING = 4,
  N7Q_CHANNEL_PAUSED = 5             /* seen after the next mix */
};
/* Callback types of n7qSoundChannelRegister. */
enum {
  N7Q_CHANNEL_END_OF_SAMPLE = 0,     /* SoundEndSampleFunction */
  N7Q_CHANNEL_GENERATE_MONO = 1,     /* SoundGenerateFunction */
  N7Q_CHANNEL_STOPPED = 2,           /* SoundStopFunction */
  N7Q_CHANNEL_GENERATE_STEREO = 3    /* SoundGenerateFunction; only after a mono one */
};

/* n7qKeyboardGetInt properties. */
enum {
  N7Q_KEYBOARD_HAS_KEYPAD = 0,
  N7Q_KEYBOARD_HAS_ALPHA = 1,
  N7Q_KEYBOARD_HAS_DIRECTIONS = 2,
  N7Q_KEYBOARD_DPAD_ROTATION = 3,    /* quarter turns the direction keys are rotated by */
  N7Q_KEYBOARD_CHARACTERS = 4        /* 1 while typed characters are queued; settable */
};

/* n7qGLGetInt properties. */
enum { N7Q_GL_VERSION = 0, N7Q_GL_EGL_VERSION = 1, N7Q_GL_SUSPEND_ON_SUSPEND = 2 };
/* n7qDebugGetInt / n7qDebugSetInt properties. */
enum { N7Q_DEBUG_TEXT_SCALE = 4, N7Q_DEBUG_CHAR_WIDTH = 5, N7Q_DEBUG_CHAR_HEIGHT = 6 };

/* ------------------------------------------------------------------ built-in extensions
   n7qExtGet(name, &table, sizeof table) copies an extension's table (names compare without
   case; a smaller size copies the first entries); 1 when the extension is missing or off
   (n7qExtGetError: 4 unknown). Every entry is called like any runtime function. */

/* n7qLibrary (also n7qExtLoadLibaray): shared libraries of the host. */
#define N7Q_EXT_LIBRARY "n7qLibrary"
typedef struct LibraryExtTable {
  void* (*load)(const char* path);                    /* the path's case need not match; NULL fails */
  int32_t (*free)(void* handle);                      /* loader_linux: 1 closed, 0 not; loader_wince: 0 closed, 1 not */
  const char* (*getError)(void);                      /* the last failure's text, the same until the next call */
  void* (*getSymbol)(void* handle, const char* name); /* the address, NULL when missing */
} LibraryExtTable;

/* n7qSoundRecord (loader_linux only): recording from the device's microphone. */
#define N7Q_EXT_SOUND_RECORD "n7qSoundRecord"
typedef void (*SoundRecordFunction)(SoundRecordInfo* info, void* user);
typedef struct SoundRecordExtTable {
  int32_t (*reserved)(void);                          /* 0 */
  int32_t (*getError)(void);                          /* last error, cleared: 1 bad argument, 14 recording (or not) */
  int32_t (*getInt)(int32_t property);                /* 0 recording, 1 volume (256 unity), 2 stereo, 3 rate Hz, 4 available (1); -1 fails */
  int32_t (*setInt)(int32_t property, int32_t value); /* 1-3 while not recording; 0 / 1 */
  int32_t (*start)(SoundRecordFunction callback, void* user); /* blocks come on the recording thread; 0 / 1 */
  int32_t (*stop)(void);                              /* 0 / 1 */
} SoundRecordExtTable;

/* n7qDebugHeap (also n7qExtDebugHeap): one guarded block for debugging. */
#define N7Q_EXT_DEBUG_HEAP "n7qDebugHeap"
typedef struct DebugHeapExtTable {
  void* (*get)(void);                                 /* the block, made at the first call; NULL out of memory */
  int32_t (*getSize)(void);                           /* its bytes: MemSizeDebugDevice (1048576) */
} DebugHeapExtTable;

/* n7qOSExec (also n7qExtOSExec): the desktop's opener. */
#define N7Q_EXT_OS_EXEC "n7qOSExec"
typedef struct OSExecExtTable {
  int32_t (*run)(const char* path, int32_t exitAfter); /* xdg-open path, waited for: 0 it succeeded, 1 not (or no path); exitAfter ends the run with exit code 0 */
} OSExecExtTable;

/* n7qThread (loader_linux only; off with DisableThreads = 1): threads, locks and counting
   semaphores. Time-outs are in ms (-1 none, 0 try once); an id of no live object fails with
   error 1; getError reads the codes. */
#define N7Q_EXT_THREAD "n7qThread"
typedef int32_t (*ThreadEntryFunction)(uintptr_t user);      /* its result is the exit value */
typedef struct ThreadExtTable {
  int32_t (*reserved)(void);                                  /* 0 */
  int32_t (*getError)(void);                                  /* last error, cleared */
  int32_t (*getCount)(void);                                  /* threads, the main one counted */
  int32_t (*create)(ThreadEntryFunction entry, uintptr_t user, void (*exitCallback)(void),
                    int32_t stackSize, void* stack);          /* id (4001 ...), 0 fails; size 0: StackSize (32768) */
  int32_t (*getCurrent)(void);                                /* the caller's id (main 4000) */
  void (*exit)(uint32_t value);                               /* ends the caller; does not return */
  int32_t (*detach)(int32_t id);                              /* 0 / 1 */
  int32_t (*join)(int32_t id, uint32_t* exitValue);           /* waits for it; 0 / 1 (detached: 1) */
  int32_t (*cancel)(int32_t id);                              /* it ends at its next runtime call; 0 / 1 (3: asked already) */
  int32_t (*lockCreate)(void);                                /* id (5000 ...), 0 fails */
  int32_t (*lockDestroy)(int32_t id);                         /* 0 / 1 */
  int32_t (*lockAcquire)(int32_t id, int32_t ms);             /* 0, 1 (1000 timed out, 1001 held by the caller) */
  int32_t (*lockRelease)(int32_t id);                         /* 0, 1 (1001 not the owner) */
  int32_t (*semCreate)(int32_t initialCount);                 /* id (6000 ...), 0 fails */
  int32_t (*semDestroy)(int32_t id);                          /* 0 / 1 */
  int32_t (*semWait)(int32_t id, int32_t ms);                 /* 0, 1 (1000 timed out) */
  int32_t (*semPost)(int32_t id);                             /* 0 / 1 */
  int32_t (*semGetValue)(int32_t id, int32_t* count);         /* 0 / 1 */
} ThreadExtTable;

/* n7qSocketOpt (also n7qExtSocketOpt): socket options. */
#define N7Q_EXT_SOCKET_OPT "n7qSocketOpt"
typedef struct SocketOptExtTable {
  /* option 1 TCP no-delay, 2 keep-alive, 3 broadcast, 4 / 5 join / leave a multicast group;
     0 / 1 */
  int32_t (*setOpt)(uint32_t socket, int32_t option, const void* value, int32_t length);
  int32_t (*getOpt)(uint32_t socket, int32_t option, void* value, int32_t* length); /* *length in and out; 0 / 1 */
} SocketOptExtTable;

/* n7qOSReadString (loader_wince only): a line of text asked of the user in a dialog. */
#define N7Q_EXT_OS_READ_STRING "n7qOSReadString"
enum { N7Q_READ_STRING_SECRET = 1 }; /* flags: typed characters show as '*' */
typedef struct OSReadStringExtTable {
  /* the UTF-8 text confirmed with OK, valid until the next call; "" when cancelled or too long
     (prompt and default at most 1023 characters) */
  const char* (*read)(const char* prompt, int32_t flags);
  const char* (*readWithDefault)(const char* prompt, const char* defaultText, int32_t flags);
} OSReadStringExtTable;

/* n7qContacts (loader_wince only): the device's address book. Contacts are named by their
   id, fields by number 0..14 (several entries each where the field says so); texts are in
   the system code page. */
#define N7Q_EXT_CONTACTS "n7qContacts"
typedef struct ContactsExtTable {
  int32_t (*reserved0)(void);                         /* 0 */
  int32_t (*getError)(void);                          /* last error, cleared */
  int32_t (*getInt)(int32_t property);                /* 1: 1 (available); other properties fail (error 1) */
  int32_t (*reserved3)(void);                         /* 0 */
  int32_t (*getNumRecords)(void);                     /* contacts in the store, -1 fails */
  int32_t (*getUID)(int32_t position);                /* the id of the contact at position (from 0), -1 none */
  int32_t (*isFieldWritable)(int32_t field);          /* 1 / 0 */
  int32_t (*getNumEntries)(int32_t id, int32_t field); /* 1 the field reads on that contact, 0 not, -1 fails */
  int32_t (*getFieldEntryCount)(int32_t field);       /* entries the field has, -1 no field */
  int32_t (*getField)(int32_t id, int32_t field, int32_t entry, char* buffer, int32_t size); /* 0 / 1 */
  int32_t (*setField)(int32_t id, int32_t field, int32_t entry, const char* text); /* saved: 0 / 1 */
  int32_t (*create)(void);                            /* a new contact ("_NEW_" in field 1): its id; 1 fails */
  int32_t (*remove)(int32_t id);                      /* 0 / 1 */
} ContactsExtTable;

/* n7qLocation (loader_wince only; also "Location"): positions of the GPS receiver. While
   started, every new position comes as event 0 with a LocationRecord as its data. */
#define N7Q_EXT_LOCATION "n7qLocation"
typedef struct LocationRecord {
  uint64_t fixTime;        /* UTC, 100-ns units since 1601-01-01 */
  double latitude;         /* degrees */
  double longitude;        /* degrees */
  double altitude;         /* metres above sea level */
  double notProvided[2];   /* -1.0 */
} LocationRecord;          /* 48 bytes */
typedef struct LocationCourse {
  double speed;            /* metres per second */
  double heading;          /* degrees */
  double notProvided[4];   /* -1.0 */
} LocationCourse;          /* 48 bytes */
typedef struct LocationSatellite {
  uint32_t number;
  uint32_t unused;
  double azimuth;          /* degrees */
  double elevation;        /* degrees */
  uint8_t inUse;
  uint8_t unused2[3];
  uint32_t signalToNoise;
} LocationSatellite;       /* 32 bytes */
typedef struct LocationGpsData {
  uint32_t inView, used;
  int32_t notProvided[2];  /* -1 */
  double horizontalDilution, verticalDilution;
  double notProvidedDouble; /* -1.0 */
  LocationSatellite satellites[20];
} LocationGpsData;         /* 680 bytes; fields the receiver does not give keep their value */
enum { N7Q_LOCATION_TYPE = 0, N7Q_LOCATION_TIME_VALID = 1, N7Q_LOCATION_POSITION_VALID = 2 };
typedef struct LocationExtTable {
  int32_t (*registerCallback)(int32_t event, EventFunction callback, void* user); /* event 0; 0 / 1 */
  int32_t (*unregisterCallback)(int32_t event, EventFunction callback);         /* 0 / 1 */
  int32_t (*reserved)(void);                                                    /* 0 */
  int32_t (*getError)(void);                                                    /* last error, cleared */
  int32_t (*start)(void);                 /* 0; 1 when started already or no receiver */
  int32_t (*stop)(void);                  /* 0; 1 when not started */
  int32_t (*get)(LocationRecord* record); /* 0 with a position; 1 none yet, not started or NULL */
  int32_t (*getInt)(int32_t property);    /* N7Q_LOCATION_*: type (1 serial, 5 other) or 1 / 0; -1 fails */
  int32_t (*getGPSData)(LocationGpsData* data);  /* 0 / 1 */
  int32_t (*getCourse)(LocationCourse* course);  /* 0 / 1 */
} LocationExtTable;

/* The application's own entry, called by the support library's _start; its result is the
   run's exit code. */
int AppMain(void);

/* ------------------------------------------------------------------ error state
   Every module has the pair n7q<Module>GetError (the code of the calling thread's last
   failure in that module, read and cleared; 0 none; 5 when the module is not started) and
   n7q<Module>GetErrorString (a text for it; "" when there is none). */
int32_t n7qAccelerometerGetError(void); /* last Accelerometer error code, cleared; 5 off */
const char* n7qAccelerometerGetErrorString(void); /* text of that error; "" none */
int32_t n7qAudioGetError(void); /* last Audio error code, cleared; 5 off */
const char* n7qAudioGetErrorString(void); /* text of that error; "" none */
int32_t n7qCompressionGetError(void); /* last Compression error code, cleared; 5 off */
const char* n7qCompressionGetErrorString(void); /* text of that error; "" none */
int32_t n7qConfigGetError(void); /* last Config error code, cleared (4: no such setting) */
const char* n7qConfigGetErrorString(void); /* text of that error; "" none */
int32_t n7qCryptoGetError(void); /* last Crypto error code, cleared; 5 off */
const char* n7qCryptoGetErrorString(void); /* text of that error; "" none */
int32_t n7qDebugGetError(void); /* last Debug error code, cleared; 5 off */
const char* n7qDebugGetErrorString(void); /* text of that error; "" none */
int32_t n7qDeviceGetError(void); /* last Device error code, cleared; 5 off */
const char* n7qDeviceGetErrorString(void); /* text of that error; "" none */
int32_t n7qExtGetError(void); /* last Ext error code, cleared; 5 off */
const char* n7qExtGetErrorString(void); /* text of that error; "" none */
int32_t n7qFileGetError(void); /* last File error code, cleared (1004 end of a list) */
const char* n7qFileGetErrorString(void); /* text of that error; "" none */
int32_t n7qGLGetError(void); /* last GL module error code, cleared; 5 off */
const char* n7qGLGetErrorString(void); /* text of that error; "" none */
int32_t n7qKeyboardGetError(void); /* last Keyboard error code, cleared; 5 off */
const char* n7qKeyboardGetErrorString(void); /* text of that error; "" none */
int32_t n7qMemoryGetError(void); /* last Memory error code, cleared; 5 off */
const char* n7qMemoryGetErrorString(void); /* text of that error; "" none */
int32_t n7qPointerGetError(void); /* last Pointer error code, cleared; 5 off */
const char* n7qPointerGetErrorString(void); /* text of that error; "" none */
int32_t n7qSecureStorageGetError(void); /* last SecureStorage error code, cleared; 5 off */
const char* n7qSecureStorageGetErrorString(void); /* text of that error; "" none */
int32_t n7qSocketGetError(void); /* last Socket error code, cleared (1000 would block); 5 off */
const char* n7qSocketGetErrorString(void); /* text of that error; "" none */
int32_t n7qSoundGetError(void); /* last Sound error code, cleared; 5 off */
const char* n7qSoundGetErrorString(void); /* text of that error; "" none */
int32_t n7qSurfaceGetError(void); /* last Surface error code, cleared; 5 off */
const char* n7qSurfaceGetErrorString(void); /* text of that error; "" none */
int32_t n7qTimerGetError(void); /* last Timer error code, cleared; 5 off */
const char* n7qTimerGetErrorString(void); /* text of that error; "" none */
int32_t n7qVibraGetError(void); /* last Vibra error code, cleared; 5 off */
const char* n7qVibraGetErrorString(void); /* text of that error; "" none */
int32_t n7qVideoGetError(void); /* last Video error code, cleared; 5 off */
const char* n7qVideoGetErrorString(void); /* text of that error; "" none */

/* ------------------------------------------------------------------ Accelerometer (device 25) */
int32_t n7qAccelerometerGetInt(int32_t property); /* 0: 1 when available; others the host's; -1 fails */
int32_t n7qAccelerometerGetX(void); /* filtered x in milli-g, surface-oriented; 0 while not sampling */
int32_t n7qAccelerometerGetY(void); /* filtered y in milli-g; 0 while not sampling */
int32_t n7qAccelerometerGetZ(void); /* filtered z in milli-g; 0 while not sampling */
int32_t n7qAccelerometerStart(void); /* starts sampling; 0 done, 1 no sensor */
void n7qAccelerometerStop(void); /* stops sampling */

/* ------------------------------------------------------------------ Audio (device 3) */
int32_t n7qAudioGetInt(int32_t property); /* 0 volume 0-256, others the player's; -1 fails */
uint8_t n7qAudioIsCodecSupported(int32_t codec); /* 1 when the codec (1-8) can play; 0 otherwise */
uint8_t n7qAudioIsPlaying(void); /* 1 while a file plays; 0 otherwise */
int32_t n7qAudioPause(void); /* pauses playback; 0 done, 1 fails */
int32_t n7qAudioPlay(const char* path, int32_t playCount); /* plays a file; 0 done, 1 fails (1000 codec) */
int32_t n7qAudioPlayFromBuffer(const void* buffer, int32_t size, int32_t playCount); /* plays bytes in memory (32 or more); 0 / 1 */
int32_t n7qAudioRegister(int32_t event, EventFunction callback, void* user); /* Audio event handler (0-2); 0 / 1 */
int32_t n7qAudioResume(void); /* resumes playback; 0 done, 1 fails */
int32_t n7qAudioSetInt(int32_t property, int32_t value); /* 0 volume (clamped to 0-256), others the player's; 0 / 1 */
void n7qAudioStop(void); /* stops playback */
int32_t n7qAudioUnRegister(int32_t event, EventFunction callback); /* removes the handler; 0 / 1 (none) */

/* ------------------------------------------------------------------ Compression (device 21) */
uint32_t n7qCompressionDecompressBuffer(const void* input, uint32_t inputLength, void** output, uint32_t* outputLength, int32_t kind); /* decodes a whole buffer of a kind (0 any) into *output, or a new n7qRealloc block when *output is NULL; 0 / 1 */
uint32_t n7qCompressionClose(uint32_t handle); /* closes a stream; 0, 1 bad handle */
uint32_t n7qCompressionOpen(int32_t kind, CompressionReadFunction source, void* user); /* a stream 1-4 over the source (kind 0 any); 0 fails */
uint32_t n7qCompressionRead(uint32_t handle, void* buffer, uint32_t* length); /* decodes up to *length bytes, *length = produced (0 at the end); 0 / 1 */

/* ------------------------------------------------------------------ Config (device 18) */
int32_t n7qConfigGetInt(const char* section, const char* key, int32_t* out); /* an integer setting; 0 found, 1 missing or not a number */
int32_t n7qConfigGetIntHash(uint32_t hash, int32_t* out); /* the same by NameHash(section + key); 0 / 1 */
int32_t n7qConfigGetString(const char* section, const char* key, char* out); /* a text setting into 256 bytes; 0 found, 1 missing */
int32_t n7qConfigGetStringHash(uint32_t hash, char* out); /* the same by NameHash(section + key); 0 / 1 */

/* ------------------------------------------------------------------ Crypto (device 22) */
uint32_t n7qCryptoRandom(void); /* 32 random bits; 0 with an error when the source failed */
int32_t n7qCryptoSha1(const void* data, uint32_t length, uint8_t* digest); /* 20-byte SHA-1 of the data; 0 / 1 */
int32_t n7qCryptoSha1Finish(Sha1Context* context, uint8_t* digest); /* writes the digest (when given), frees the context; 0 / 1 */
Sha1Context* n7qCryptoSha1Start(void); /* one of four SHA-1 contexts; NULL when all are in use */
int32_t n7qCryptoSha1Update(Sha1Context* context, const void* data, uint32_t length); /* adds bytes; 0 / 1 not a context in use */
int32_t n7qCryptoSignatureVerify(const uint8_t* signature, int32_t signatureLength, const uint8_t* digest, int32_t digestLength, const uint8_t* modulus, int32_t modulusLength, const uint8_t* exponent, int32_t exponentLength); /* RSA PKCS#1 check; 0 valid, non-zero otherwise */

/* ------------------------------------------------------------------ Debug (device 7) */
int32_t n7qDebugShowAssert(const char* text, const char* file, int32_t line); /* assert report; always 0 (continue) */
int32_t n7qDebugShowError(int32_t choiceSet, const char* text); /* error report; 0 continue, 1 stop, 2 ignore */
int32_t n7qDebugGetInt(int32_t property); /* 4 text scale, 5 character width, 6 height; -1 unknown */
uint8_t n7qDebugDebuggerAttached(void); /* 1 when the debug-break setting (commandline db) is on */
void n7qDebugOutputString(const char* text); /* one line of debug output (standard output) */
void n7qDebugPrint(int32_t x, int32_t y, const char* text, int32_t wrap); /* draws text on the application surface with the 6 x 7 font */
int32_t n7qDebugRegister(int32_t event, EventFunction callback, void* user); /* Debug event handler (1: a report); 0 / 1 */
int32_t n7qDebugSetInt(int32_t property, int32_t value); /* 4 text scale 1-40; 0 / 1 */
uint8_t n7qDebugTraceIsOn(void); /* always 0 */
void n7qDebugTraceOff(void); /* does nothing */
void n7qDebugTraceOn(void); /* does nothing */
void n7qDebugTraceLine(const char* text, int32_t value); /* does nothing */
int32_t n7qDebugUnRegister(int32_t event, EventFunction callback); /* removes the handler; 0 / 1 */

/* ------------------------------------------------------------------ Device (device 0) */
void n7qDeviceKeepAwake(int32_t value0, int32_t value1); /* asks the device to stay awake (nothing on Linux) */
uint8_t n7qDeviceWasPaused(void); /* 1 when a pause happened since the last ask (clears it) */
uint8_t n7qDeviceQuitRequested(void); /* 1 once the run was asked to quit: end soon */
int32_t n7qDeviceLaunch(const char* name, const char* appendText, const char* prependText); /* queues an image (".n7q" added) to run after this one; 0 / 1 */
void n7qDeviceExit(int32_t code); /* ends the run with the exit code; does not return */
int32_t n7qDeviceGetInt(int32_t property); /* a device property (9 ABI, 15 last exit code, ...); -1 fails */
const char* n7qDeviceGetString(int32_t property); /* a device text (9 "4.29.1"); NULL fails */
int32_t n7qDeviceRegister(int32_t event, EventFunction callback, void* user); /* Device event handler (0 pause, 1 unpause, 2 exit, 17/18 volume); 0 / 1 */
void n7qDeviceRequestQuit(void); /* asks the run to quit (the exit event follows) */
int32_t n7qDeviceSetInt(int32_t property, int32_t value); /* only 15: this run's exit code; 0 / 1 */
int32_t n7qDeviceUnRegister(int32_t event, EventFunction callback); /* removes the handler; 0 / 1 */
void n7qDeviceUnYield(void); /* ends the yield in progress on this thread (from a callback) */
int64_t n7qDeviceYield(int32_t ms); /* handles events, callbacks and timers for ms (under 10: due timers only); always 0 */
void n7qDeviceYieldUntilEvent(int32_t ms); /* yields until an event or timer (ms 0: no limit) */

/* ------------------------------------------------------------------ Ext (device 24) */
int32_t n7qExtGet(const char* name, void* table, uint32_t tableBytes); /* copies an extension's function table; 0 / 1 */
int32_t n7qExtGetHash(uint32_t id, void* table, uint32_t tableBytes); /* the same by NameHash(name); 0 / 1 */

/* ------------------------------------------------------------------ File (device 1) */
int32_t n7qFileAddUserFileSystem(const UserFileSystem* table); /* adds an application file system (up to 4); 0 / 1 */
uint8_t n7qFileCheckExists(const char* path); /* 1 when a file (not a folder) is there; 0 otherwise */
int32_t n7qFileClose(uint32_t handle); /* closes a file (always); 0, 1 bad handle or buffered bytes lost since the last flush (error 12) */
int32_t n7qFileDelete(const char* path); /* removes a file; 0 / 1 */
int32_t n7qFileDeleteDirectory(const char* path); /* removes an empty folder; 0 / 1 */
uint8_t n7qFileEOF(uint32_t handle); /* 1 at the end of the file; 0 otherwise */
int32_t n7qFileFlush(uint32_t handle); /* writes buffered bytes out; 0, 1 bad handle or buffered bytes lost since the last flush (error 12) */
int32_t n7qFileGetChar(uint32_t handle); /* next byte 0-255; -1 at the end or on failure */
int64_t n7qFileGetPathInt(const char* path, int32_t property); /* 0 a file, 1 a folder, 3 writable, 4 size, 5 modified ms, 6 free / 8 total bytes there; -1 fails */
char* n7qFileGetPathString(const char* path, int32_t property, char* out, int32_t outSize); /* 7: the drive holding the path; out, NULL fails */
int64_t n7qFileGetDriveFreeSpace(int32_t drive); /* free bytes of a drive (0 rom, 1 ram, ...); 0 without a folder */
int32_t n7qFileGetInt(int32_t property); /* 1 rom:// present, 2 total, 3 free bytes of ram://; -1 fails */
int64_t n7qFileGetModifiedTime(const char* path); /* modification time in ms; -1 when no drive holds it */
int32_t n7qFileGetSize(uint32_t handle); /* size of an open file; -1 fails (and past 2 GiB) */
int32_t n7qFileListClose(FileList* list); /* ends a listing; 0 / 1 */
FileList* n7qFileListDirectory(const char* path); /* starts a folder listing (4 at a time); NULL fails */
int32_t n7qFileListNext(FileList* list, char* out, int32_t outSize); /* next name; 0, 1 at the end (1004) */
int32_t n7qFileMakeDirectory(const char* path); /* creates a folder; 0 / 1 */
uint32_t n7qFileOpen(const char* path, const char* mode); /* opens with a C mode text; handle 1000-1031, 0 fails */
uint32_t n7qFileOpenFromMemory(const void* buffer, int32_t size); /* a read handle over a buffer; 0 fails */
int32_t n7qFilePutChar(int32_t character, uint32_t handle); /* writes a byte; the byte, -1 fails */
int32_t n7qFileRead(void* buffer, int32_t itemSize, int32_t count, uint32_t handle); /* reads items; whole items read, 0 fails */
char* n7qFileReadString(char* buffer, int32_t size, uint32_t handle); /* reads a line (fgets); buffer, NULL at the end */
int32_t n7qFileRemoveUserFileSystem(const UserFileSystem* table); /* removes an application file system; 0 / 1 */
int32_t n7qFileRename(const char* from, const char* to); /* renames a file on one drive; 0 / 1 */
int32_t n7qFileSeek(uint32_t handle, int32_t offset, int32_t whence); /* moves the position (0 set, 1 current, 2 end); 0 / 1 */
int32_t n7qFileUnsupported(void); /* always 1 (unsupported) */
int32_t n7qFileTell(uint32_t handle); /* the position; -1 fails (and past 2 GiB) */
int32_t n7qFileTruncate(const char* path, int32_t length); /* cuts or extends a file, open or not; 0, 1 (4 not found, 1003 read-only or another program's) */
int32_t n7qFileWrite(const void* data, int32_t itemSize, int32_t count, uint32_t handle); /* writes items; count, or 0 when not all were written (error 12; part may have landed; later writes fail until a seek or flush) */

/* ------------------------------------------------------------------ Memory (device 9) */
void n7qFree(void* block); /* frees a block of the current heap (NULL: nothing) */
void n7qFreeBase(void* block); /* frees a block of heap 0 */
void* n7qMalloc(uint32_t size); /* allocates from the current heap; NULL fails */
void* n7qMallocBase(uint32_t size); /* allocates from heap 0; NULL fails */
int32_t n7qMemoryGetInt(int32_t property); /* of the current heap: 0 its index, 1 size, 2 free, 3 used, 4 largest free block, 5 flags; -1 fails */
int32_t n7qMemoryGetUserAllocator(UserAllocator* out); /* the allocator triple in use; 0 / 1 */
void* n7qMemoryHeapAddress(int32_t heap); /* start address of heap 0-7; NULL when it does not exist */
int32_t n7qMemoryHeapCreate(int32_t heap); /* creates configured heap 1-7; 0 / 1 */
int32_t n7qMemoryHeapDestroy(int32_t heap, int32_t check); /* destroys a heap (check: report leaks); 0 / 1 */
int32_t n7qMemorySetInt(int32_t property, int32_t value); /* only 0: this thread's current heap (0-7); 0 / 1 */
int32_t n7qMemorySetUserAllocator(const UserAllocator* in); /* replaces malloc, realloc and free; 0 / 1 */
void* n7qRealloc(void* block, uint32_t size); /* resizes a block of the current heap; NULL fails (block kept) */
void* n7qReallocBase(void* block, uint32_t size); /* resizes a block of heap 0; NULL fails */

/* ------------------------------------------------------------------ GL module (device 20) */
int32_t n7qGLGetInt(int32_t property); /* 0 GL version, 1 EGL version (0 without GL), 2 suspend switch; -1 unknown */
uint32_t n7qGLGetNativeWindow(void); /* the native window for eglCreateWindowSurface; 0 none */
int32_t n7qGLRegister(int32_t event, EventFunction callback, void* user); /* GL event handler (20 suspend); 0 / 1 */
int32_t n7qGLUnRegister(int32_t event, EventFunction callback); /* removes the handler; 0 / 1 */
uint32_t n7qGLUnused(void); /* no function behind it: always 0 */

/* ------------------------------------------------------------------ Keyboard (device 13) */
uint8_t n7qKeyboardAnyKey(void); /* 1 when a key was pressed since the last update */
void n7qKeyboardClearState(void); /* forgets key states and queued characters */
uint32_t n7qKeyboardGetChar(void); /* next typed character; 0xFFFF when none */
int32_t n7qKeyboardGetDisplayName(char* buffer, int32_t keyId, int32_t terminate); /* the key's name (11 bytes at most); 0, 1 unbound */
int32_t n7qKeyboardGetInt(int32_t property); /* a keyboard fact (0 keypad, 1 alpha, ...); 0 when off */
int32_t n7qKeyboardGetState(int32_t keyId); /* KeyState bits: 1 down, 2 pressed, 4 released since the update */
int32_t n7qKeyboardRegister(int32_t event, EventFunction callback, void* user); /* Keyboard event handler (0 key, 1 character); 0 / 1 */
int32_t n7qKeyboardSetInt(int32_t property, int32_t value); /* sets a keyboard property; 0 / 1 */
int32_t n7qKeyboardUnRegister(int32_t event, EventFunction callback); /* removes the handler; 0 / 1 */
int32_t n7qKeyboardUpdate(void); /* takes the key states of this frame; 0 / 1 */

/* ------------------------------------------------------------------ Pointer (device 6) */
int32_t n7qPointerGetInt(int32_t property); /* 0: 1 when a pointer exists, others its facts; 0 when off */
int32_t n7qPointerGetState(int32_t button); /* KeyState bits of a button 0-4 */
int32_t n7qPointerGetTouchState(int32_t touchId); /* KeyState bits of a touch point */
int32_t n7qPointerGetTouchX(int32_t touchId); /* x of a touch point */
int32_t n7qPointerGetTouchY(int32_t touchId); /* y of a touch point */
int32_t n7qPointerGetX(void); /* pointer x on the application surface */
int32_t n7qPointerGetY(void); /* pointer y on the application surface */
int32_t n7qPointerRegister(int32_t event, EventFunction callback, void* user); /* Pointer event handler (0 button, 1 motion); 0 / 1 */
int32_t n7qPointerSetInt(int32_t property, int32_t value); /* sets a pointer property; 0 / 1 */
int32_t n7qPointerUnRegister(int32_t event, EventFunction callback); /* removes the handler; 0 / 1 */
int32_t n7qPointerUpdate(void); /* takes the pointer states of this frame; 0 / 1 */

/* ------------------------------------------------------------------ SecureStorage (device 16) */
int32_t n7qSecureStorageGet(void* buffer, int32_t length); /* reads the stored block (appdata.bvk); 0 / 1 */
int32_t n7qSecureStoragePut(const void* buffer, int32_t length); /* stores a block (at most 65531 bytes; NULL, 0 deletes); 0 / 1 */

/* ------------------------------------------------------------------ Socket (device 12) */
int32_t n7qSocketParseAddress(uint32_t* out, const char* text); /* dotted IPv4 text to a network-order word; 0 / 1 */
uint32_t n7qSocketHostToNet32(uint32_t value); /* byte-swapped word */
uint16_t n7qSocketHostToNet16(uint16_t value); /* byte-swapped half-word */
int32_t n7qSocketLookupHost(const char* name, SocketAddress* out, EventFunction callback, void* user); /* name lookup (event 0 when a callback is given); 0 / 1 */
void n7qSocketLookupHostCancel(void); /* drops the pending lookup */
char* n7qSocketFormatAddress(uint32_t address, char* buffer, int32_t length); /* dotted text of an address; buffer, NULL fails */
uint32_t n7qSocketNetToHost32(uint32_t value); /* byte-swapped word */
uint16_t n7qSocketNetToHost16(uint16_t value); /* byte-swapped half-word */
const char* n7qSocketAddressToText(SocketAddress* address); /* writes and returns the address's text field */
uint32_t n7qSocketAccept(uint32_t socket, SocketAddress* out, OwnedEventFunction callback, void* user); /* a waiting connection's socket; 0 none (event 2 when one comes) */
int32_t n7qSocketBind(uint32_t socket, const SocketAddress* address, int32_t reuseAddress); /* binds (NULL: any address, port 0); 0 / 1 */
int32_t n7qSocketClose(uint32_t socket); /* closes a socket; 0 / 1 */
int32_t n7qSocketConnect(uint32_t socket, const SocketAddress* address, OwnedEventFunction callback, void* user); /* connects (event 1 tells the end); 0 at once, 1 (1001 in progress) */
uint32_t n7qSocketCreate(int32_t type, int32_t kind); /* type 0 stream / 1 datagram, kind 0 IPv4 / 1 local; handle 3000-3031, 0 fails */
int32_t n7qSocketGetInt(int32_t property); /* 0: 32 sockets; others network facts */
int32_t n7qSocketGetLocalName(uint32_t socket, SocketAddress* out); /* the bound address; 0 / 1 */
int32_t n7qSocketGetPeerName(uint32_t socket, SocketAddress* out); /* the peer's address; 0 / 1 */
const char* n7qSocketGetString(int32_t property); /* 3 domain, 4 host, 5 connection name; NULL fails */
int32_t n7qSocketListen(uint32_t socket, int32_t backlog); /* listens; 0 / 1 */
int32_t n7qSocketSetReadableCallback(uint32_t socket, OwnedEventFunction callback, void* user); /* one readable event (event 3; NULL clears); 0 / 1 */
int32_t n7qSocketRecv(uint32_t socket, void* buffer, int32_t length, int32_t flags); /* bytes received; -1 fails (1000 would block) */
int32_t n7qSocketRecvFrom(uint32_t socket, void* buffer, int32_t length, int32_t flags, SocketAddress* from); /* a datagram; bytes, -1 fails */
int32_t n7qSocketSend(uint32_t socket, const void* data, int32_t length, int32_t flags); /* bytes sent; -1 fails (1000 would block) */
int32_t n7qSocketSendTo(uint32_t socket, const void* data, int32_t length, int32_t flags, const SocketAddress* to); /* a datagram; bytes, -1 fails */
int32_t n7qSocketSetWritableCallback(uint32_t socket, OwnedEventFunction callback, void* user); /* one writable event (event 4; NULL clears); 0 / 1 */

/* ------------------------------------------------------------------ Sound (device 11)
   24 channels of signed 16-bit samples, volumes 0-256 (256 unity). */
int32_t n7qSoundChannelGetInt(int32_t channel, int32_t property); /* 0 pitch, 1 rate, 2 volume, ...; -1 fails */
int32_t n7qSoundChannelPause(int32_t channel); /* pauses a channel; 0 / 1 */
int32_t n7qSoundChannelPlay(int32_t channel, const int16_t* samples, int32_t count, int32_t repeat, int32_t loopOffset); /* plays samples (repeat 0: forever); 0 / 1 */
int32_t n7qSoundChannelRegister(int32_t channel, int32_t type, void* function, void* user); /* a channel callback (0 end, 1 mono, 2 stop, 3 stereo; see SoundEndSampleInfo); 0 / 1 */
int32_t n7qSoundChannelResume(int32_t channel); /* resumes a channel; 0 / 1 */
int32_t n7qSoundChannelSetInt(int32_t channel, int32_t property, int32_t value); /* sets pitch, rate or volume; 0 / 1 */
int32_t n7qSoundChannelStop(int32_t channel); /* stops a channel; 0 / 1 */
int32_t n7qSoundChannelUnregister(int32_t channel, int32_t type); /* removes channel callbacks (-1: all); 0 / 1 */
int32_t n7qSoundGetFreeChannel(void); /* a channel that is not playing; -1 none */
int32_t n7qSoundGetInt(int32_t property); /* 0 master volume, 1 output rate, 3 channels, 4 playing mask; -1 fails */
void n7qSoundPauseAllChannels(void); /* pauses every channel */
void n7qSoundResumeAllChannels(void); /* resumes every channel */
int32_t n7qSoundSetInt(int32_t property, int32_t value); /* 0 master volume, 2 default rate; 0 / 1 */
void n7qSoundStopAllChannels(void); /* stops every channel */

/* ------------------------------------------------------------------ Surface (device 2) */
uint32_t n7qSurfaceConvertRGB(uint32_t r, uint32_t g, uint32_t b); /* a colour packed for the surface's pixel type */
int32_t n7qSurfaceGetInt(int32_t property); /* 0 width, 1 height, 2 pitch, 3 pixel type; -1 fails */
void n7qSurfaceInvalidateRect(int32_t x, int32_t y, int32_t w, int32_t h); /* marks a rectangle changed for the next show */
void* n7qSurfacePtr(void); /* the surface's pixels (drawing marks it changed); NULL fails */
int32_t n7qSurfaceRegister(int32_t event, EventFunction callback, void* user); /* Surface event handler (0 blit, 1 rotation); 0 / 1 */
int32_t n7qSurfaceSetInt(int32_t property, int32_t value); /* a host surface property; 0 / 1 */
int32_t n7qSurfaceSetup(uint32_t type, int32_t pitch, void* buffer, int32_t direction); /* pixel type, pitch (0: packed), own buffer or NULL, direction 0-3 turns / 4 native; 0 / 1 */
int32_t n7qSurfaceShow(void); /* presents what changed; 0 / 1 */
int32_t n7qSurfaceUnRegister(int32_t event, EventFunction callback); /* removes the handler; 0 / 1 */

/* ------------------------------------------------------------------ Timer (device 14) */
int32_t n7qTimerCancel(TimerFunction callback, void* user); /* cancels a pending timer; 0 / 1 none */
int32_t n7qTimerGetInt(int32_t property); /* the host's timer property (0: timers available) */
int64_t n7qTimerGetLocaltimeOffset(void); /* local time minus UTC in ms */
int64_t n7qTimerGetMs(void); /* ms since the loader started */
int64_t n7qTimerGetRunMs(void); /* ms since this run started */
int64_t n7qTimerGetUTC(void); /* ms since 1970 (UTC); -1 fails */
int32_t n7qTimerSet(uint32_t ms, TimerFunction callback, void* user); /* calls back once after ms, inside a yield; 0 / 1 */

/* ------------------------------------------------------------------ Vibra (device 17) */
int32_t n7qVibraGetInt(int32_t property); /* a vibration property 0-2; -1 fails */
int32_t n7qVibraSetInt(int32_t property, int32_t value); /* sets property 0-2; 0 / 1 */
void n7qVibraStop(void); /* stops vibrating */
int32_t n7qVibraVibrate(int32_t level, int32_t ms); /* vibrates for ms; 0 / 1 (no motor) */

/* ------------------------------------------------------------------ Video (device 8) */
int32_t n7qVideoGetInt(int32_t property); /* 0 volume 0-256, others the player's; -1 fails */
uint8_t n7qVideoIsCodecSupported(int32_t codec); /* 1 when the codec can play; 0 otherwise */
uint8_t n7qVideoIsPlaying(void); /* 1 while a video plays; 0 otherwise */
int32_t n7qVideoPause(void); /* pauses playback; 0 / 1 */
int32_t n7qVideoPlay(const char* path, int32_t playCount, int32_t x, int32_t y, int32_t width, int32_t height); /* plays a file in a rectangle; 0 / 1 */
int32_t n7qVideoPlayFromBuffer(const void* buffer, int32_t size, int32_t playCount, int32_t x, int32_t y, int32_t width, int32_t height); /* plays bytes in memory; 0 / 1 */
int32_t n7qVideoRegister(int32_t event, EventFunction callback, void* user); /* Video event handler (2: a play ended); 0 / 1 */
int32_t n7qVideoResume(void); /* resumes playback; 0 / 1 */
int32_t n7qVideoSetInt(int32_t property, int32_t value); /* 0 volume, others the player's; 0 / 1 */
void n7qVideoStop(void); /* stops playback */
int32_t n7qVideoUnRegister(int32_t event, EventFunction callback); /* removes the handler; 0 / 1 */

/* ------------------------------------------------------------------ EGL 1.4 and OpenGL ES 1.1 / 2.0
   The standard entries, passed to the device's own libraries. Without GL (no library, or
   DisableGL set) every one returns 0 and does nothing. None takes the application lock except
   eglSwapBuffers.

   The types are those of the Khronos headers for this processor, so that <EGL/egl.h>,
   <GLES/gl.h> and <GLES2/gl2.h> (for the constants) can be included before or after this
   header. EGL's native types depend on the platform egl.h is told of: included after this
   header it gets EGL_NO_PLATFORM_SPECIFIC_TYPES (defined here, all three void*), the types
   declared here; included before, its own choice stands and is used here. Pass the window
   as (EGLNativeWindowType)n7qGLGetNativeWindow(). */
typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef void GLvoid;
typedef int8_t GLbyte;
typedef int16_t GLshort;
typedef int GLint;
typedef int GLsizei;
typedef uint8_t GLubyte;
typedef uint16_t GLushort;
typedef unsigned int GLuint;
typedef float GLfloat;
typedef float GLclampf;
typedef int32_t GLfixed;
typedef int32_t GLclampx;
typedef char GLchar;
typedef signed long int GLintptr;
typedef signed long int GLsizeiptr;
typedef unsigned int EGLBoolean;
typedef int32_t EGLint;
typedef unsigned int EGLenum;
typedef void* EGLDisplay;
typedef void* EGLConfig;
typedef void* EGLSurface;
typedef void* EGLContext;
typedef void* EGLClientBuffer;
#ifndef __eglplatform_h_
#ifndef EGL_NO_PLATFORM_SPECIFIC_TYPES
#define EGL_NO_PLATFORM_SPECIFIC_TYPES
#endif
typedef void* EGLNativeDisplayType;
typedef void* EGLNativeWindowType;
typedef void* EGLNativePixmapType;
#endif
typedef void (*EGLFunction)(void);

EGLBoolean eglBindAPI(EGLenum api); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglBindTexImage(EGLDisplay dpy, EGLSurface surface, EGLint buffer); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglChooseConfig(EGLDisplay dpy, const EGLint* attrib_list, EGLConfig* configs, EGLint config_size, EGLint* num_config); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglCopyBuffers(EGLDisplay dpy, EGLSurface surface, EGLNativePixmapType target); /* EGL 1.4; without GL: returns 0 */
EGLContext eglCreateContext(EGLDisplay dpy, EGLConfig config, EGLContext share_context, const EGLint* attrib_list); /* EGL 1.4; without GL: returns NULL */
EGLSurface eglCreatePbufferFromClientBuffer(EGLDisplay dpy, EGLenum buftype, EGLClientBuffer buffer, EGLConfig config, const EGLint* attrib_list); /* EGL 1.4; without GL: returns NULL */
EGLSurface eglCreatePbufferSurface(EGLDisplay dpy, EGLConfig config, const EGLint* attrib_list); /* EGL 1.4; without GL: returns NULL */
EGLSurface eglCreatePixmapSurface(EGLDisplay dpy, EGLConfig config, EGLNativePixmapType pixmap, const EGLint* attrib_list); /* EGL 1.4; without GL: returns NULL */
EGLSurface eglCreateWindowSurface(EGLDisplay dpy, EGLConfig config, EGLNativeWindowType win, const EGLint* attrib_list); /* EGL 1.4; without GL: returns NULL */
EGLBoolean eglDestroyContext(EGLDisplay dpy, EGLContext ctx); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglDestroySurface(EGLDisplay dpy, EGLSurface surface); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglGetConfigAttrib(EGLDisplay dpy, EGLConfig config, EGLint attribute, EGLint* value); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglGetConfigs(EGLDisplay dpy, EGLConfig* configs, EGLint config_size, EGLint* num_config); /* EGL 1.4; without GL: returns 0 */
EGLContext eglGetCurrentContext(void); /* EGL 1.4; without GL: returns NULL */
EGLDisplay eglGetCurrentDisplay(void); /* EGL 1.4; without GL: returns NULL */
EGLSurface eglGetCurrentSurface(EGLint readdraw); /* EGL 1.4; without GL: returns NULL */
EGLDisplay eglGetDisplay(EGLNativeDisplayType display_id); /* EGL 1.4; without GL: returns NULL */
EGLint eglGetError(void); /* EGL 1.4; without GL: returns 0 */
EGLFunction eglGetProcAddress(const char* procname); /* EGL 1.4; without GL: returns NULL */
EGLBoolean eglInitialize(EGLDisplay dpy, EGLint* major, EGLint* minor); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglMakeCurrent(EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx); /* EGL 1.4; without GL: returns 0 */
EGLenum eglQueryAPI(void); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglQueryContext(EGLDisplay dpy, EGLContext ctx, EGLint attribute, EGLint* value); /* EGL 1.4; without GL: returns 0 */
const char* eglQueryString(EGLDisplay dpy, EGLint name); /* EGL 1.4; without GL: returns NULL */
EGLBoolean eglQuerySurface(EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint* value); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglReleaseTexImage(EGLDisplay dpy, EGLSurface surface, EGLint buffer); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglReleaseThread(void); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglSurfaceAttrib(EGLDisplay dpy, EGLSurface surface, EGLint attribute, EGLint value); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglSwapBuffers(EGLDisplay dpy, EGLSurface surface); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglSwapInterval(EGLDisplay dpy, EGLint interval); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglTerminate(EGLDisplay dpy); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglWaitClient(void); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglWaitGL(void); /* EGL 1.4; without GL: returns 0 */
EGLBoolean eglWaitNative(EGLint engine); /* EGL 1.4; without GL: returns 0 */
void glActiveTexture(GLenum texture); /* ES 1.1 and 2.0; without GL: does nothing */
void glAlphaFunc(GLenum func, GLfloat ref); /* ES 1.1; without GL: does nothing */
void glAlphaFuncx(GLenum func, GLfixed ref); /* ES 1.1; without GL: does nothing */
void glAttachShader(GLuint program, GLuint shader); /* ES 2.0; without GL: does nothing */
void glBindAttribLocation(GLuint program, GLuint index, const GLchar* name); /* ES 2.0; without GL: does nothing */
void glBindBuffer(GLenum target, GLuint buffer); /* ES 1.1 and 2.0; without GL: does nothing */
void glBindFramebuffer(GLenum target, GLuint framebuffer); /* ES 2.0; without GL: does nothing */
void glBindRenderbuffer(GLenum target, GLuint renderbuffer); /* ES 2.0; without GL: does nothing */
void glBindTexture(GLenum target, GLuint texture); /* ES 1.1 and 2.0; without GL: does nothing */
void glBlendColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha); /* ES 2.0; without GL: does nothing */
void glBlendEquation(GLenum mode); /* ES 2.0; without GL: does nothing */
void glBlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha); /* ES 2.0; without GL: does nothing */
void glBlendFunc(GLenum sfactor, GLenum dfactor); /* ES 1.1 and 2.0; without GL: does nothing */
void glBlendFuncSeparate(GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha); /* ES 2.0; without GL: does nothing */
void glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage); /* ES 1.1 and 2.0; without GL: does nothing */
void glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data); /* ES 1.1 and 2.0; without GL: does nothing */
GLenum glCheckFramebufferStatus(GLenum target); /* ES 2.0; without GL: returns 0 */
void glClear(GLbitfield mask); /* ES 1.1 and 2.0; without GL: does nothing */
void glClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha); /* ES 1.1 and 2.0; without GL: does nothing */
void glClearColorx(GLfixed red, GLfixed green, GLfixed blue, GLfixed alpha); /* ES 1.1; without GL: does nothing */
void glClearDepthf(GLfloat d); /* ES 1.1 and 2.0; without GL: does nothing */
void glClearDepthx(GLfixed depth); /* ES 1.1; without GL: does nothing */
void glClearStencil(GLint s); /* ES 1.1 and 2.0; without GL: does nothing */
void glClientActiveTexture(GLenum texture); /* ES 1.1; without GL: does nothing */
void glClipPlanef(GLenum p, const GLfloat* eqn); /* ES 1.1; without GL: does nothing */
void glClipPlanex(GLenum plane, const GLfixed* equation); /* ES 1.1; without GL: does nothing */
void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha); /* ES 1.1; without GL: does nothing */
void glColor4ub(GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha); /* ES 1.1; without GL: does nothing */
void glColor4x(GLfixed red, GLfixed green, GLfixed blue, GLfixed alpha); /* ES 1.1; without GL: does nothing */
void glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha); /* ES 1.1 and 2.0; without GL: does nothing */
void glColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer); /* ES 1.1; without GL: does nothing */
void glCompileShader(GLuint shader); /* ES 2.0; without GL: does nothing */
void glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void* data); /* ES 1.1 and 2.0; without GL: does nothing */
void glCompressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLsizei imageSize, const void* data); /* ES 1.1 and 2.0; without GL: does nothing */
void glCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border); /* ES 1.1 and 2.0; without GL: does nothing */
void glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height); /* ES 1.1 and 2.0; without GL: does nothing */
GLuint glCreateProgram(void); /* ES 2.0; without GL: returns 0 */
GLuint glCreateShader(GLenum type); /* ES 2.0; without GL: returns 0 */
void glCullFace(GLenum mode); /* ES 1.1 and 2.0; without GL: does nothing */
void glCurrentPaletteMatrixOES(GLuint matrixpaletteindex); /* ES 1.1 extension; no function behind it: does nothing */
void glDeleteBuffers(GLsizei n, const GLuint* buffers); /* ES 1.1 and 2.0; without GL: does nothing */
void glDeleteFramebuffers(GLsizei n, const GLuint* framebuffers); /* ES 2.0; without GL: does nothing */
void glDeleteProgram(GLuint program); /* ES 2.0; without GL: does nothing */
void glDeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers); /* ES 2.0; without GL: does nothing */
void glDeleteShader(GLuint shader); /* ES 2.0; without GL: does nothing */
void glDeleteTextures(GLsizei n, const GLuint* textures); /* ES 1.1 and 2.0; without GL: does nothing */
void glDepthFunc(GLenum func); /* ES 1.1 and 2.0; without GL: does nothing */
void glDepthMask(GLboolean flag); /* ES 1.1 and 2.0; without GL: does nothing */
void glDepthRangef(GLfloat n, GLfloat f); /* ES 1.1 and 2.0; without GL: does nothing */
void glDepthRangex(GLfixed n, GLfixed f); /* ES 1.1; without GL: does nothing */
void glDetachShader(GLuint program, GLuint shader); /* ES 2.0; without GL: does nothing */
void glDisable(GLenum cap); /* ES 1.1 and 2.0; without GL: does nothing */
void glDisableClientState(GLenum array); /* ES 1.1; without GL: does nothing */
void glDisableVertexAttribArray(GLuint index); /* ES 2.0; without GL: does nothing */
void glDrawArrays(GLenum mode, GLint first, GLsizei count); /* ES 1.1 and 2.0; without GL: does nothing */
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices); /* ES 1.1 and 2.0; without GL: does nothing */
void glEnable(GLenum cap); /* ES 1.1 and 2.0; without GL: does nothing */
void glEnableClientState(GLenum array); /* ES 1.1; without GL: does nothing */
void glEnableVertexAttribArray(GLuint index); /* ES 2.0; without GL: does nothing */
void glFinish(void); /* ES 1.1 and 2.0; without GL: does nothing */
void glFlush(void); /* ES 1.1 and 2.0; without GL: does nothing */
void glFogf(GLenum pname, GLfloat param); /* ES 1.1; without GL: does nothing */
void glFogfv(GLenum pname, const GLfloat* params); /* ES 1.1; without GL: does nothing */
void glFogx(GLenum pname, GLfixed param); /* ES 1.1; without GL: does nothing */
void glFogxv(GLenum pname, const GLfixed* param); /* ES 1.1; without GL: does nothing */
void glFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer); /* ES 2.0; without GL: does nothing */
void glFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level); /* ES 2.0; without GL: does nothing */
void glFrontFace(GLenum mode); /* ES 1.1 and 2.0; without GL: does nothing */
void glFrustumf(GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f); /* ES 1.1; without GL: does nothing */
void glFrustumx(GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f); /* ES 1.1; without GL: does nothing */
void glGenBuffers(GLsizei n, GLuint* buffers); /* ES 1.1 and 2.0; without GL: does nothing */
void glGenFramebuffers(GLsizei n, GLuint* framebuffers); /* ES 2.0; without GL: does nothing */
void glGenRenderbuffers(GLsizei n, GLuint* renderbuffers); /* ES 2.0; without GL: does nothing */
void glGenTextures(GLsizei n, GLuint* textures); /* ES 1.1 and 2.0; without GL: does nothing */
void glGenerateMipmap(GLenum target); /* ES 2.0; without GL: does nothing */
void glGetActiveAttrib(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type, GLchar* name); /* ES 2.0; without GL: does nothing */
void glGetActiveUniform(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type, GLchar* name); /* ES 2.0; without GL: does nothing */
void glGetAttachedShaders(GLuint program, GLsizei maxCount, GLsizei* count, GLuint* shaders); /* ES 2.0; without GL: does nothing */
GLint glGetAttribLocation(GLuint program, const GLchar* name); /* ES 2.0; without GL: returns 0 */
void glGetBooleanv(GLenum pname, GLboolean* data); /* ES 1.1 and 2.0; without GL: does nothing */
void glGetBufferParameteriv(GLenum target, GLenum pname, GLint* params); /* ES 1.1 and 2.0; without GL: does nothing */
void glGetClipPlanef(GLenum plane, GLfloat* equation); /* ES 1.1; without GL: does nothing */
void glGetClipPlanex(GLenum plane, GLfixed* equation); /* ES 1.1; without GL: does nothing */
GLenum glGetError(void); /* ES 1.1 and 2.0; without GL: returns 0 */
void glGetFixedv(GLenum pname, GLfixed* params); /* ES 1.1; without GL: does nothing */
void glGetFloatv(GLenum pname, GLfloat* data); /* ES 1.1 and 2.0; without GL: does nothing */
void glGetFramebufferAttachmentParameteriv(GLenum target, GLenum attachment, GLenum pname, GLint* params); /* ES 2.0; without GL: does nothing */
void glGetIntegerv(GLenum pname, GLint* data); /* ES 1.1 and 2.0; without GL: does nothing */
void glGetLightfv(GLenum light, GLenum pname, GLfloat* params); /* ES 1.1; without GL: does nothing */
void glGetLightxv(GLenum light, GLenum pname, GLfixed* params); /* ES 1.1; without GL: does nothing */
void glGetMaterialfv(GLenum face, GLenum pname, GLfloat* params); /* ES 1.1; without GL: does nothing */
void glGetMaterialxv(GLenum face, GLenum pname, GLfixed* params); /* ES 1.1; without GL: does nothing */
void glGetPointerv(GLenum pname, void** params); /* ES 1.1; without GL: does nothing */
void glGetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog); /* ES 2.0; without GL: does nothing */
void glGetProgramiv(GLuint program, GLenum pname, GLint* params); /* ES 2.0; without GL: does nothing */
void glGetRenderbufferParameteriv(GLenum target, GLenum pname, GLint* params); /* ES 2.0; without GL: does nothing */
void glGetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog); /* ES 2.0; without GL: does nothing */
void glGetShaderPrecisionFormat(GLenum shadertype, GLenum precisiontype, GLint* range, GLint* precision); /* ES 2.0; without GL: does nothing */
void glGetShaderSource(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* source); /* ES 2.0; without GL: does nothing */
void glGetShaderiv(GLuint shader, GLenum pname, GLint* params); /* ES 2.0; without GL: does nothing */
const GLubyte* glGetString(GLenum name); /* ES 1.1 and 2.0; without GL: returns NULL */
void glGetTexEnvfv(GLenum target, GLenum pname, GLfloat* params); /* ES 1.1; without GL: does nothing */
void glGetTexEnviv(GLenum target, GLenum pname, GLint* params); /* ES 1.1; without GL: does nothing */
void glGetTexEnvxv(GLenum target, GLenum pname, GLfixed* params); /* ES 1.1; without GL: does nothing */
void glGetTexParameterfv(GLenum target, GLenum pname, GLfloat* params); /* ES 1.1 and 2.0; without GL: does nothing */
void glGetTexParameteriv(GLenum target, GLenum pname, GLint* params); /* ES 1.1 and 2.0; without GL: does nothing */
void glGetTexParameterxv(GLenum target, GLenum pname, GLfixed* params); /* ES 1.1; without GL: does nothing */
GLint glGetUniformLocation(GLuint program, const GLchar* name); /* ES 2.0; without GL: returns 0 */
void glGetUniformfv(GLuint program, GLint location, GLfloat* params); /* ES 2.0; without GL: does nothing */
void glGetUniformiv(GLuint program, GLint location, GLint* params); /* ES 2.0; without GL: does nothing */
void glGetVertexAttribPointerv(GLuint index, GLenum pname, void** pointer); /* ES 2.0; without GL: does nothing */
void glGetVertexAttribfv(GLuint index, GLenum pname, GLfloat* params); /* ES 2.0; without GL: does nothing */
void glGetVertexAttribiv(GLuint index, GLenum pname, GLint* params); /* ES 2.0; without GL: does nothing */
void glHint(GLenum target, GLenum mode); /* ES 1.1 and 2.0; without GL: does nothing */
GLboolean glIsBuffer(GLuint buffer); /* ES 1.1 and 2.0; without GL: returns 0 */
GLboolean glIsEnabled(GLenum cap); /* ES 1.1 and 2.0; without GL: returns 0 */
GLboolean glIsFramebuffer(GLuint framebuffer); /* ES 2.0; without GL: returns 0 */
GLboolean glIsProgram(GLuint program); /* ES 2.0; without GL: returns 0 */
GLboolean glIsRenderbuffer(GLuint renderbuffer); /* ES 2.0; without GL: returns 0 */
GLboolean glIsShader(GLuint shader); /* ES 2.0; without GL: returns 0 */
GLboolean glIsTexture(GLuint texture); /* ES 1.1 and 2.0; without GL: returns 0 */
void glLightModelf(GLenum pname, GLfloat param); /* ES 1.1; without GL: does nothing */
void glLightModelfv(GLenum pname, const GLfloat* params); /* ES 1.1; without GL: does nothing */
void glLightModelx(GLenum pname, GLfixed param); /* ES 1.1; without GL: does nothing */
void glLightModelxv(GLenum pname, const GLfixed* param); /* ES 1.1; without GL: does nothing */
void glLightf(GLenum light, GLenum pname, GLfloat param); /* ES 1.1; without GL: does nothing */
void glLightfv(GLenum light, GLenum pname, const GLfloat* params); /* ES 1.1; without GL: does nothing */
void glLightx(GLenum light, GLenum pname, GLfixed param); /* ES 1.1; without GL: does nothing */
void glLightxv(GLenum light, GLenum pname, const GLfixed* params); /* ES 1.1; without GL: does nothing */
void glLineWidth(GLfloat width); /* ES 1.1 and 2.0; without GL: does nothing */
void glLineWidthx(GLfixed width); /* ES 1.1; without GL: does nothing */
void glLinkProgram(GLuint program); /* ES 2.0; without GL: does nothing */
void glLoadIdentity(void); /* ES 1.1; without GL: does nothing */
void glLoadMatrixf(const GLfloat* m); /* ES 1.1; without GL: does nothing */
void glLoadMatrixx(const GLfixed* m); /* ES 1.1; without GL: does nothing */
void glLogicOp(GLenum opcode); /* ES 1.1; without GL: does nothing */
void glMaterialf(GLenum face, GLenum pname, GLfloat param); /* ES 1.1; without GL: does nothing */
void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params); /* ES 1.1; without GL: does nothing */
void glMaterialx(GLenum face, GLenum pname, GLfixed param); /* ES 1.1; without GL: does nothing */
void glMaterialxv(GLenum face, GLenum pname, const GLfixed* param); /* ES 1.1; without GL: does nothing */
void glMatrixIndexPointerOES(GLint size, GLenum type, GLsizei stride, const void* pointer); /* ES 1.1 extension; no function behind it: does nothing */
void glMatrixMode(GLenum mode); /* ES 1.1; without GL: does nothing */
void glMultMatrixf(const GLfloat* m); /* ES 1.1; without GL: does nothing */
void glMultMatrixx(const GLfixed* m); /* ES 1.1; without GL: does nothing */
void glMultiTexCoord4f(GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q); /* ES 1.1; without GL: does nothing */
void glMultiTexCoord4x(GLenum texture, GLfixed s, GLfixed t, GLfixed r, GLfixed q); /* ES 1.1; without GL: does nothing */
void glNormal3f(GLfloat nx, GLfloat ny, GLfloat nz); /* ES 1.1; without GL: does nothing */
void glNormal3x(GLfixed nx, GLfixed ny, GLfixed nz); /* ES 1.1; without GL: does nothing */
void glNormalPointer(GLenum type, GLsizei stride, const void* pointer); /* ES 1.1; without GL: does nothing */
void glOrthof(GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f); /* ES 1.1; without GL: does nothing */
void glOrthox(GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f); /* ES 1.1; without GL: does nothing */
void glPixelStorei(GLenum pname, GLint param); /* ES 1.1 and 2.0; without GL: does nothing */
void glPointParameterf(GLenum pname, GLfloat param); /* ES 1.1; without GL: does nothing */
void glPointParameterfv(GLenum pname, const GLfloat* params); /* ES 1.1; without GL: does nothing */
void glPointParameterx(GLenum pname, GLfixed param); /* ES 1.1; without GL: does nothing */
void glPointParameterxv(GLenum pname, const GLfixed* params); /* ES 1.1; without GL: does nothing */
void glPointSize(GLfloat size); /* ES 1.1; without GL: does nothing */
void glPointSizePointerOES(GLenum type, GLsizei stride, const void* pointer); /* ES 1.1; without GL: does nothing */
void glPointSizex(GLfixed size); /* ES 1.1; without GL: does nothing */
void glPolygonOffset(GLfloat factor, GLfloat units); /* ES 1.1 and 2.0; without GL: does nothing */
void glPolygonOffsetx(GLfixed factor, GLfixed units); /* ES 1.1; without GL: does nothing */
void glPopMatrix(void); /* ES 1.1; without GL: does nothing */
void glPushMatrix(void); /* ES 1.1; without GL: does nothing */
void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels); /* ES 1.1 and 2.0; without GL: does nothing */
void glReleaseShaderCompiler(void); /* ES 2.0; without GL: does nothing */
void glRenderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height); /* ES 2.0; without GL: does nothing */
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z); /* ES 1.1; without GL: does nothing */
void glRotatex(GLfixed angle, GLfixed x, GLfixed y, GLfixed z); /* ES 1.1; without GL: does nothing */
void glSampleCoverage(GLfloat value, GLboolean invert); /* ES 1.1 and 2.0; without GL: does nothing */
void glSampleCoveragex(GLclampx value, GLboolean invert); /* ES 1.1; without GL: does nothing */
void glScalef(GLfloat x, GLfloat y, GLfloat z); /* ES 1.1; without GL: does nothing */
void glScalex(GLfixed x, GLfixed y, GLfixed z); /* ES 1.1; without GL: does nothing */
void glScissor(GLint x, GLint y, GLsizei width, GLsizei height); /* ES 1.1 and 2.0; without GL: does nothing */
void glShadeModel(GLenum mode); /* ES 1.1; without GL: does nothing */
void glShaderBinary(GLsizei count, const GLuint* shaders, GLenum binaryFormat, const void* binary, GLsizei length); /* ES 2.0; without GL: does nothing */
void glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length); /* ES 2.0; without GL: does nothing */
void glStencilFunc(GLenum func, GLint ref, GLuint mask); /* ES 1.1 and 2.0; without GL: does nothing */
void glStencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask); /* ES 2.0; without GL: does nothing */
void glStencilMask(GLuint mask); /* ES 1.1 and 2.0; without GL: does nothing */
void glStencilMaskSeparate(GLenum face, GLuint mask); /* ES 2.0; without GL: does nothing */
void glStencilOp(GLenum fail, GLenum zfail, GLenum zpass); /* ES 1.1 and 2.0; without GL: does nothing */
void glStencilOpSeparate(GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass); /* ES 2.0; without GL: does nothing */
void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer); /* ES 1.1; without GL: does nothing */
void glTexEnvf(GLenum target, GLenum pname, GLfloat param); /* ES 1.1; without GL: does nothing */
void glTexEnvfv(GLenum target, GLenum pname, const GLfloat* params); /* ES 1.1; without GL: does nothing */
void glTexEnvi(GLenum target, GLenum pname, GLint param); /* ES 1.1; without GL: does nothing */
void glTexEnviv(GLenum target, GLenum pname, const GLint* params); /* ES 1.1; without GL: does nothing */
void glTexEnvx(GLenum target, GLenum pname, GLfixed param); /* ES 1.1; without GL: does nothing */
void glTexEnvxv(GLenum target, GLenum pname, const GLfixed* params); /* ES 1.1; without GL: does nothing */
void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels); /* ES 1.1 and 2.0; without GL: does nothing */
void glTexParameterf(GLenum target, GLenum pname, GLfloat param); /* ES 1.1 and 2.0; without GL: does nothing */
void glTexParameterfv(GLenum target, GLenum pname, const GLfloat* params); /* ES 1.1 and 2.0; without GL: does nothing */
void glTexParameteri(GLenum target, GLenum pname, GLint param); /* ES 1.1 and 2.0; without GL: does nothing */
void glTexParameteriv(GLenum target, GLenum pname, const GLint* params); /* ES 1.1 and 2.0; without GL: does nothing */
void glTexParameterx(GLenum target, GLenum pname, GLfixed param); /* ES 1.1; without GL: does nothing */
void glTexParameterxv(GLenum target, GLenum pname, const GLfixed* params); /* ES 1.1; without GL: does nothing */
void glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels); /* ES 1.1 and 2.0; without GL: does nothing */
void glTranslatef(GLfloat x, GLfloat y, GLfloat z); /* ES 1.1; without GL: does nothing */
void glTranslatex(GLfixed x, GLfixed y, GLfixed z); /* ES 1.1; without GL: does nothing */
void glUniform1f(GLint location, GLfloat v0); /* ES 2.0; without GL: does nothing */
void glUniform1fv(GLint location, GLsizei count, const GLfloat* value); /* ES 2.0; without GL: does nothing */
void glUniform1i(GLint location, GLint v0); /* ES 2.0; without GL: does nothing */
void glUniform1iv(GLint location, GLsizei count, const GLint* value); /* ES 2.0; without GL: does nothing */
void glUniform2f(GLint location, GLfloat v0, GLfloat v1); /* ES 2.0; without GL: does nothing */
void glUniform2fv(GLint location, GLsizei count, const GLfloat* value); /* ES 2.0; without GL: does nothing */
void glUniform2i(GLint location, GLint v0, GLint v1); /* ES 2.0; without GL: does nothing */
void glUniform2iv(GLint location, GLsizei count, const GLint* value); /* ES 2.0; without GL: does nothing */
void glUniform3f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2); /* ES 2.0; without GL: does nothing */
void glUniform3fv(GLint location, GLsizei count, const GLfloat* value); /* ES 2.0; without GL: does nothing */
void glUniform3i(GLint location, GLint v0, GLint v1, GLint v2); /* ES 2.0; without GL: does nothing */
void glUniform3iv(GLint location, GLsizei count, const GLint* value); /* ES 2.0; without GL: does nothing */
void glUniform4f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3); /* ES 2.0; without GL: does nothing */
void glUniform4fv(GLint location, GLsizei count, const GLfloat* value); /* ES 2.0; without GL: does nothing */
void glUniform4i(GLint location, GLint v0, GLint v1, GLint v2, GLint v3); /* ES 2.0; without GL: does nothing */
void glUniform4iv(GLint location, GLsizei count, const GLint* value); /* ES 2.0; without GL: does nothing */
void glUniformMatrix2fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value); /* ES 2.0; without GL: does nothing */
void glUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value); /* ES 2.0; without GL: does nothing */
void glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value); /* ES 2.0; without GL: does nothing */
void glUseProgram(GLuint program); /* ES 2.0; without GL: does nothing */
void glValidateProgram(GLuint program); /* ES 2.0; without GL: does nothing */
void glVertexAttrib1f(GLuint index, GLfloat x); /* ES 2.0; without GL: does nothing */
void glVertexAttrib1fv(GLuint index, const GLfloat* v); /* ES 2.0; without GL: does nothing */
void glVertexAttrib2f(GLuint index, GLfloat x, GLfloat y); /* ES 2.0; without GL: does nothing */
void glVertexAttrib2fv(GLuint index, const GLfloat* v); /* ES 2.0; without GL: does nothing */
void glVertexAttrib3f(GLuint index, GLfloat x, GLfloat y, GLfloat z); /* ES 2.0; without GL: does nothing */
void glVertexAttrib3fv(GLuint index, const GLfloat* v); /* ES 2.0; without GL: does nothing */
void glVertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w); /* ES 2.0; without GL: does nothing */
void glVertexAttrib4fv(GLuint index, const GLfloat* v); /* ES 2.0; without GL: does nothing */
void glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer); /* ES 2.0; without GL: does nothing */
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer); /* ES 1.1; without GL: does nothing */
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height); /* ES 1.1 and 2.0; without GL: does nothing */
void glWeightPointerOES(GLint size, GLenum type, GLsizei stride, const void* pointer); /* ES 1.1 extension; no function behind it: does nothing */

/* ------------------------------------------------------------------ support library (runtime.c)
   Linked into every application with the soft-float libgcc (division, 64-bit and
   floating-point helpers). */
void* memset(void* d, int c, size_t n);
void* memcpy(void* d, const void* s, size_t n);
size_t AppStrLen(const char* s);
/* Appends the decimal form of v to buffer (which must have room); returns buffer. */
char* AppAppendInt(char* buffer, int v);
/* Appends text to buffer (which must have room); returns buffer. */
char* AppAppend(char* buffer, const char* text);
/* n7qDebugOutputString of the concatenation of a text and a number. */
void AppPrintInt(const char* label, int v);

#ifdef __cplusplus
}
#endif

#endif
