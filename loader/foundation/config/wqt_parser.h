// Reader of configuration text (.wqt files and configuration embedded in an image): sections,
// plain, quoted and computed settings, comments, and condition lines that select settings by
// device class, OS and version, device id, screen size or the value of another setting.
// Lines that do not parse are skipped without a report.
#pragma once

#include <stdint.h>

#include "n7q_abi.h"

// What the reader needs from the File, Surface and Device modules. The stream entries are
// the File module's n7qFileEOF and n7qFileGetChar once it has started (it registers them);
// the device entries start as the host's device properties 13 and 2, which the Device module
// passes on unchanged; the start-up may fill in the surface entries (tests fake them all). An entry left null reads as: end of the stream, a 0 x 0 surface, version
// 0.0, and the device id in decimal as its text.
struct WqtServices {
  int32_t(N7Q_APPCALL* fileEof)(uint32_t stream);       // n7qFileEOF: 1 at the end
  int32_t(N7Q_APPCALL* fileGetChar)(uint32_t stream);  // n7qFileGetChar: 0-255, -1 at the end
  int32_t (*surfaceWidth)();                // Surface property 4
  int32_t (*surfaceHeight)();               // Surface property 5
  int32_t (*quantiseDimension)(int32_t n);  // SurfaceQuantiseDimension
  uint32_t (*deviceVersion)();              // Device property 13: major << 16 | minor
  const char* (*deviceIdText)();           // Device property 2 as text
};

// Replaces every entry (a test's fakes); NULL goes back to the defaults.
void WqtSetServices(const WqtServices* services);
// The owner of an entry makes it the default, filled by member name; NULL members keep the
// default they had.
void WqtRegisterDefaults(const WqtServices* entries);

enum : uint32_t { kWqtLineSize = 1024 };

// Reads one stream into the configuration store. 0, or 1 with (18, 1, 2) for a null stream.
int WqtLoad(uint32_t stream, const char* os_name, const char* class_name, int32_t device_id,
            const char* source_label);

// Line handlers: 0 accepted, 1 rejected. They work on the parser state in the store.
int WqtSection(char* text);    // text after "["
int WqtCondition(char* text);  // text after "{"
int WqtSetting(char* line);
// The handler's result for the text after prefix when line begins with it, else 1.
int WqtIfPrefix(char* line, const char* prefix, int (*handler)(char* text));
// The CLASS test: the condition becomes whether value names the device class.
int WqtConditionClass(const char* value);
void WqtUpperCase(char* text);
// One line as WqtLoad handles it (leading blanks, comments, then the handlers in turn).
void WqtLine(char* line);
