// Configuration discovery: which configuration sources of the data folder are read, in which
// order, which conflicts stop the start, and which application image runs.
#pragma once

#include <stdint.h>

// The most configuration text one source may hold (an embedded text, or a .wqt file); real
// ones take a few kilobytes. A larger one is refused with a message, before it is read.
enum : uint32_t { kConfigTextMax = 1u << 20 };

// 0 = an embedded configuration, or n7q.wqt and one of app.wqt / game.wqt, were found;
// 1 = loaded with something missing (the start goes on); 2 = conflict or out of memory.
int ConfigLoadAll();
// 0 = exactly one image carries an embedded configuration (loaded); 1 = none; 2 = conflict.
int ConfigScanEmbedded();
// 0 = the image's embedded configuration was found and parsed; 1 = not found or unreadable.
int ConfigLoadEmbedded(const char* fileName);
// Parses one configuration stream (a File module handle) into the store and closes it.
void ConfigLoadStream(uint32_t stream, const char* label);
// out holds outSize bytes (4096 for any name). 0 = an image name is in out; 1 = none (a
// message has been shown).
int ExecutableFind(char* out, uint32_t outSize);
int ExecutableFindEntry(char* out, uint32_t outSize);

// Every message of the discovery goes through one function; a test may take them over.
typedef void (*DiscoveryReporter)(const char* text);
void ConfigDiscoverySetReporter(DiscoveryReporter reporter);
// Sees the size of every block that reading an embedded configuration asks for (tests
// bound the memory a hostile header can make it take).
typedef void (*DiscoveryAllocWatcher)(uint32_t size);
void ConfigDiscoverySetAllocWatcher(DiscoveryAllocWatcher watcher);
