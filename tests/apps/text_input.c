/* Asks the user for two lines of text through n7qOSReadString (one with a default, one in
   secret), then opens a URL and refuses one through n7qOSExec, printing every answer. */
#include "sdk/n7q_app.h"

/* loader_wince's own extension: the application header does not declare it. */
typedef struct ReadStringTable {
  const char* (*read)(const char* prompt, int32_t flags);
  const char* (*readWithDefault)(const char* prompt, const char* defaultText, int32_t flags);
} ReadStringTable;

static void Print(const char* label, const char* text) {
  char line[600];
  line[0] = 0;
  AppAppend(line, label);
  AppAppend(line, text ? text : "(null)");
  n7qDebugOutputString(line);
}

int AppMain(void) {
  ReadStringTable input;
  AppPrintInt("text_input: get ", n7qExtGet("n7qOSReadString", &input, sizeof input));
  Print("text_input: name ", input.readWithDefault("Name?", "Ada", 0));
  Print("text_input: pin ", input.read("PIN?", 1));
  OSExecExtTable exec;
  AppPrintInt("text_input: exec get ", n7qExtGet(N7Q_EXT_OS_EXEC, &exec, sizeof exec));
  AppPrintInt("text_input: url ", exec.run("http://example.org/a b", 0));
  AppPrintInt("text_input: url with a quote ", exec.run("http://a\"b", 0));
  return 0;
}
