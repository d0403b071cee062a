/* Calls built-in extensions through the tables n7qExtGet hands out: the debug heap, shared
   libraries, the desktop opener and (in test builds) the test hooks. [ExtTest] Mode picks
   the part: 1 tables, 2 libraries, 3 the opener on every path of ram://paths.bin (entries
   ended by a zero byte), 4 the opener with exitAfter. */
#include "sdk/n7q_app.h"

/* The n7qTest table is the test builds' own: the application header does not declare it. */
typedef int (*GateTarget)(int a, int b, int c, int d);
typedef int (*GateFn)(GateTarget f, int a, int b, int c, int d, int e, int f2, int g);
typedef int (*IntFn)(void);
typedef int (*AnswerFn)(int x);

static void Print(const char* label, const char* text) {
  char line[600];
  line[0] = 0;
  AppAppend(line, label);
  AppAppend(line, text ? text : "(null)");
  n7qDebugOutputString(line);
}

static int SameTable(const void* a, const void* b, int bytes) {
  const char* x = a;
  const char* y = b;
  for (int i = 0; i < bytes; ++i)
    if (x[i] != y[i]) return 0;
  return 1;
}

static int Target(int a, int b, int c, int d) { return a * 1000 + b + c + d; }

static int Tables(void) {
  DebugHeapExtTable heap;
  DebugHeapExtTable again;
  AppPrintInt("ext: debugheap get ", n7qExtGet("N7QDEBUGHEAP", &heap, sizeof heap));
  AppPrintInt("ext: debugheap again ", n7qExtGet(N7Q_EXT_DEBUG_HEAP, &again, sizeof again));
  AppPrintInt("ext: same entries ", SameTable(&heap, &again, sizeof heap));
  /* A thunk loads the function into ip and jumps to its bridge: ldr ip, [pc]; ldr pc, [pc]. */
  const uint32_t* thunk = (const uint32_t*)(uintptr_t)heap.get;
  AppPrintInt("ext: thunk ", thunk[0] == 0xE59FC000u && thunk[1] == 0xE59FF000u);
  int size = heap.getSize();
  char* block = heap.get();
  AppPrintInt("ext: debugheap size ", size);
  AppPrintInt("ext: debugheap block ", block != 0);
  AppPrintInt("ext: debugheap same block ", again.get() == block);
  if (block) {
    block[0] = 1;
    block[size - 1] = 2;
  }

  void* test[18];
  int got = n7qExtGet("n7qTest", test, sizeof test);
  AppPrintInt("ext: test get ", got);
  if (got != 0) {
    AppPrintInt("ext: test error ", n7qExtGetError());
    return 0;
  }
  GateFn gate = (GateFn)test[13];
  AppPrintInt("ext: gate ", gate(Target, 10, 11, 12, 13, 14, 15, 16));
  AppPrintInt("ext: gate last 17 ", gate(Target, 10, 11, 12, 13, 14, 15, 17));
  AppPrintInt("ext: gate null ", gate(0, 10, 11, 12, 13, 14, 15, 16));
  AppPrintInt("ext: minus one ", ((IntFn)test[16])());
  AppPrintInt("ext: zero last ", ((IntFn)test[17])());
  return 0;
}

static char long_path[4097];

static int Libraries(void) {
  LibraryExtTable lib;
  LibraryExtTable alias;
  AppPrintInt("lib: get ", n7qExtGet(N7Q_EXT_LIBRARY, &lib, sizeof lib));
  AppPrintInt("lib: alias ", n7qExtGet("n7qExtLoadLibaray", &alias, sizeof alias));
  void* (*load)(const char*) = lib.load;
  int32_t (*unload)(void*) = lib.free;
  const char* (*error)(void) = lib.getError;
  void* (*symbol)(void*, const char*) = lib.getSymbol;
  void* lower = load("./libprobe.so");
  void* upper = alias.load("./LIBPROBE.SO");
  AppPrintInt("lib: lower case ", lower != 0);
  AppPrintInt("lib: upper case ", upper != 0);
  AnswerFn answer = lower ? (AnswerFn)symbol(lower, "ProbeLibraryAnswer") : 0;
  AppPrintInt("lib: answer ", answer ? answer(5) : -1);
  AppPrintInt("lib: missing symbol ", symbol(lower, "NoSuchSymbol") != 0);
  AppPrintInt("lib: free ", unload(lower));
  AppPrintInt("lib: free alias ", unload(upper));

  AppPrintInt("lib: missing file ", load("./missing_library.so") != 0);
  char first[512];
  first[0] = 0;
  AppAppend(first, error());
  Print("lib: error ", first);
  const char* second = error();
  AppPrintInt("lib: same error ", SameTable(first, second, (int)AppStrLen(first) + 1));

  /* 4096 characters: the first 4095 name the library, so a path cut short would load it. */
  int n = 0;
  long_path[n++] = '.';
  while (n < 4095 - 11) long_path[n++] = '/';
  for (const char* s = "libprobe.so"; *s;) long_path[n++] = *s++;
  long_path[n++] = 'x';
  long_path[n] = 0;
  AppPrintInt("lib: long path length ", n);
  AppPrintInt("lib: long path loaded ", load(long_path) != 0);
  Print("lib: long path error ", error());
  return 0;
}

static char paths[16384];

static int Exec(int exitAfter) {
  OSExecExtTable exec;
  OSExecExtTable alias;
  AppPrintInt("exec: get ", n7qExtGet(N7Q_EXT_OS_EXEC, &exec, sizeof exec));
  AppPrintInt("exec: alias ", n7qExtGet("n7qExtOSExec", &alias, sizeof alias));
  int32_t (*run)(const char*, int32_t) = exec.run;
  if (exitAfter) {
    AppPrintInt("exec: result ", run("exit-after.txt", 1));
    n7qDebugOutputString("exec: still running after exitAfter");
    return 9;
  }
  uint32_t h = n7qFileOpen("ram://paths.bin", "rb");
  int length = h ? n7qFileRead(paths, 1, sizeof paths - 1, h) : 0;
  if (h) n7qFileClose(h);
  paths[length] = 0;
  for (int p = 0; p < length;) {
    AppPrintInt("exec: result ", alias.run(paths + p, 0));
    p += (int)AppStrLen(paths + p) + 1;
  }
  AppPrintInt("exec: empty ", run("", 0));
  AppPrintInt("exec: null ", run(0, 0));
  return 0;
}

int AppMain(void) {
  int32_t mode = 0;
  n7qConfigGetInt("ExtTest", "Mode", &mode);
  if (mode == 1) return Tables();
  if (mode == 2) return Libraries();
  if (mode == 3) return Exec(0);
  if (mode == 4) return Exec(1);
  AppPrintInt("ext: unknown mode ", mode);
  return 1;
}
