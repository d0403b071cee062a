// The GL roles over recording GL ES and EGL doubles that the library roles hand out by name:
// the names tried and the lookup order, the EGL version, NoEGLError, GLForceDLLVersion, the
// window DC as native display, a terminate that keeps the libraries, missing libraries, a
// default name that the data folder holds too, and buffer swaps around a display rebuild.

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "files/file_module.h"
#include "host/host_audio.h"
#include "host/host_file.h"
#include "host/host_gl.h"
#include "host/host_upcalls.h"
#include "host_fixture.h"
#include "n7q_abi.h"
#include "wince_api.h"
#include "display/wince_display.h"
#include "wince_control.h"
#include "program/wince_entry.h"
#include "program/wince_traits.h"

int ConfigInit();
void ConfigTerminate();
int ConfigSet(const char* section, const char* key, const char* value, int replace);
int GLInit();
void GLTerminate();
void* GLLookup(const char* name);
int FileInit();
void FileStop();
N7Q_APPCALL unsigned int GLKeep_eglInitialize(void* display, int* major, int* minor);
N7Q_APPCALL void* GLKeep_eglCreateContext(void* display, void* config, void* share, const int* attributes);
N7Q_APPCALL unsigned int GLKeep_eglSwapBuffers(void* display, void* surface);

namespace {

std::vector<std::string> calls;  // every double's call and every open, in order
std::map<std::string, bool> present;  // libraries the device has
int egl_major = 1, egl_minor = 4;
int display_checks = 0, display_rebuilt = 0;  // display rebuild checks; what they answer

void* const kDisplay = reinterpret_cast<void*>(0xD15);
void* const kContext = reinterpret_cast<void*>(0xC0);

// The doubles, each named by what it records.
void* DGetDisplay(uintptr_t native) {
  calls.push_back("eglGetDisplay " + std::to_string(native));
  return kDisplay;
}
unsigned DInitialize(void*, int* major, int* minor) {
  calls.push_back("eglInitialize");
  if (major) *major = egl_major;
  if (minor) *minor = egl_minor;
  return 1;
}
unsigned DTerminate(void*) { return calls.push_back("eglTerminate"), 1; }
int DGetError() { return 0x3001; }
unsigned DQueryContext() { return 1; }
unsigned DMakeCurrent(void*, void* draw, void* read, void* context) {
  calls.push_back(context ? "eglMakeCurrent context" : "eglMakeCurrent none");
  (void)draw, (void)read;
  return 1;
}
void* DCreateContext(void*, void*, void*, const int*) { return kContext; }
unsigned DDestroyContext(void*, void*) { return calls.push_back("eglDestroyContext"), 1; }
unsigned DSwapBuffers(void*, void*) { return calls.push_back("eglSwapBuffers"), 1; }
void DVertexPointer() {}
const char* DGetStringCM(unsigned) { return "OpenGL ES-CM 1.1"; }
const char* DGetStringV2(unsigned) { return "OpenGL ES 2.0 double"; }
const char* DGetStringEGL(unsigned) { return "from EGL"; }

struct Library {
  const char* name;
  std::map<std::string, void*> symbols;
};
std::vector<Library> Libraries() {
  auto f = [](auto p) { return reinterpret_cast<void*>(p); };
  return {
      {"libGLES_CM.dll", {{"glVertexPointer", f(&DVertexPointer)}, {"glGetString", f(&DGetStringCM)}}},
      {"libGLES_CL.dll", {{"glVertexPointer", f(&DVertexPointer)}}},
      {"libGLESv2.dll", {{"glVertexAttribPointer", f(&DVertexPointer)}, {"glGetString", f(&DGetStringV2)}}},
      {"libEGL.dll",
       {{"eglQueryContext", f(&DQueryContext)}, {"eglGetDisplay", f(&DGetDisplay)}, {"eglInitialize", f(&DInitialize)},
        {"eglTerminate", f(&DTerminate)}, {"eglGetError", f(&DGetError)}, {"eglMakeCurrent", f(&DMakeCurrent)},
        {"eglCreateContext", f(&DCreateContext)}, {"eglDestroyContext", f(&DDestroyContext)},
        {"eglSwapBuffers", f(&DSwapBuffers)}, {"glGetString", f(&DGetStringEGL)}}},
  };
}
std::vector<Library> libraries;

}  // namespace

// The device's libraries: each present one is registered with the layer in "\Windows", where
// LoadLibraryW finds a bare name; the system's loads and frees are recorded on their way.
std::vector<std::vector<wce::WinceLibraryEntry>> registered;
void LibrariesRegister() {
  registered.clear();
  for (const Library& library : libraries) {
    if (!present[library.name]) continue;
    std::vector<wce::WinceLibraryEntry> entries;
    for (const auto& symbol : library.symbols)
      entries.push_back(wce::WinceLibraryEntry{symbol.first.c_str(), symbol.second});
    registered.push_back(entries);
    std::string path = std::string("\\Windows\\") + library.name;
    wce::WinceLibraryRegister(std::u16string(path.begin(), path.end()).c_str(), registered.back().data(),
                         static_cast<int>(registered.back().size()));
  }
}
std::map<wce::HMODULE, std::string> loaded;  // the name each module was loaded by

// The layer's hooks on the system's loads and frees.
void LibraryLoaded(wce::LPCWSTR name, wce::HMODULE module) {
  std::string narrow;
  for (const wce::WCHAR* c = name; c && *c; ++c) narrow += static_cast<char>(*c);
  calls.push_back("open " + narrow);
  if (module) loaded[module] = narrow;
}
void LibraryFreeing(wce::HMODULE module) { calls.push_back("close " + loaded[module]); }
// The layer's reads of the message queue when each rebuild check came: the host's pump slice
// reads the queue until it is empty, so a pump before the check shows as reads before it.
std::vector<int> queue_reads_at_check;
// The graph state reads when each check came: the slice ends in a poll of the media player,
// which reads its graph's state.
std::vector<int> graph_reads_at_check;
// Stands in for the display's rebuild in the traits.
int CountedDisplayRebuild() {
  ++display_checks;
  queue_reads_at_check.push_back(wce::WinceCallsOf("PeekMessageW"));
  graph_reads_at_check.push_back(wce::WinceCallsOf("IMediaControl::GetState"));
  return display_rebuilt;
}

namespace {

std::vector<std::string> Opens() {
  std::vector<std::string> out;
  for (const std::string& c : calls) {
    if (c.rfind("open ", 0) == 0 || c.rfind("close ", 0) == 0) out.push_back(c);
  }
  return out;
}

class GLHostTest : public WinceHostTest {
 protected:
  void SetUp() override {
    WinceHostTest::SetUp();
    libraries = Libraries();
    present = {{"libGLES_CM.dll", true}, {"libGLESv2.dll", true}, {"libEGL.dll", true}};
    egl_major = 1, egl_minor = 4;
    display_checks = display_rebuilt = 0;
    saved_rebuild_ = wince_traits.displayRebuild;
    wince_traits.displayRebuild = CountedDisplayRebuild;
    queue_reads_at_check.clear();
    graph_reads_at_check.clear();
    loaded.clear();
    wce::wince_hooks.libraryLoaded = LibraryLoaded;
    wce::wince_hooks.libraryFreeing = LibraryFreeing;
    ASSERT_EQ(ConfigInit(), 0);
    MakeHostFolder("Data");
    ASSERT_EQ(FileInit(), 0);
    FileDriveSetRoot(kDriveRam, "\\Data");
    ASSERT_EQ(CreateMainWindow(), 0);
    GLLibrariesUnload();  // nothing kept from an earlier test
    calls.clear();
  }
  void TearDown() override {
    wince_traits.displayRebuild = saved_rebuild_;
    if (started_) GLTerminate();
    GLLibrariesUnload();
    DestroyMainWindow();
    FileStop();
    ConfigTerminate();
    *WinceDisplayStateGet() = WinceDisplayState{};
    WinceHostTest::TearDown();
  }
  void Set(const char* key, const char* value) { ASSERT_EQ(ConfigSet("n7q", key, value, 1), 0); }
  void Start() {
    LibrariesRegister();
    ASSERT_EQ(GLInit(), 0);
    started_ = true;
  }
  void Stop() {
    GLTerminate();
    started_ = false;
  }
  bool started_ = false;
  int (*saved_rebuild_)() = nullptr;
};

TEST_F(GLHostTest, GLES1NamesLoadInOrderAndLookUpFirstToLast) {
  Start();
  EXPECT_EQ(Opens(), (std::vector<std::string>{"open libGLES_CM.dll", "open libGLES_CL.dll", "open libEGL.dll"}));
  // glGetString is in CM and EGL: the first library's wins.
  EXPECT_EQ(GLLookup("glGetString"), reinterpret_cast<void*>(&DGetStringCM));
  EXPECT_EQ(GLLookup("eglSwapBuffers"), reinterpret_cast<void*>(&DSwapBuffers));
  EXPECT_EQ(HostGLGetInt(0), 0x101) << "read without an EGL context";
  EXPECT_EQ(HostGLGetInt(1), 0x104) << "what the default display reports";
  auto it = std::find(calls.begin(), calls.end(), "eglInitialize");
  ASSERT_NE(it, calls.end());
  EXPECT_EQ(*(it + 1), "eglTerminate") << "the probe's display is terminated again";
  ApplicationThreadEnter();  // what the start set is not the application's to read
  EXPECT_EQ(HostGLGetInt(2), -1);
  EXPECT_EQ(ErrorsTaken(), (std::vector<HostRecord::Error>{{kErrGL, 1, 1}}));
}

TEST_F(GLHostTest, GLES2NamesWhenAskedFor) {
  Set("GLESVersion", "2");
  Start();
  EXPECT_EQ(Opens(), (std::vector<std::string>{"open libGLESv2.dll", "open libEGL.dll"}));
  EXPECT_EQ(HostGLGetInt(0), 0x200);
}

TEST_F(GLHostTest, MissingLibrariesLeaveGLUnavailable) {
  present = {};
  Start();
  EXPECT_EQ(Opens(), (std::vector<std::string>{"open libGLES_CM.dll", "open libGLES_CL.dll", "open libEGL.dll",
                                               "open libGLESv2.dll", "open libEGL.dll"}));
  EXPECT_EQ(HostGLGetInt(0), 0);
  EXPECT_EQ(HostGLGetInt(1), 0);
  EXPECT_EQ(GLLookup("eglSwapBuffers"), GLLookup("glNoSuchThing")) << "the missing-library entry";
}

TEST_F(GLHostTest, TheEglVersionFallsBackTo11) {
  libraries[3].symbols.erase("eglInitialize");
  Start();
  EXPECT_EQ(HostGLGetInt(1), 0x101);
}

TEST_F(GLHostTest, ForcedDllVersionSetsTheEglVersionWithoutAsking) {
  struct Row {
    const char* forced;
    int egl;
  };
  for (Row row : {Row{"0x101", 0x101}, Row{"0x200", 0x105}}) {
    Set("GLForceDLLVersion", row.forced);
    calls.clear();
    Start();
    EXPECT_EQ(HostGLGetInt(1), row.egl) << row.forced;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "eglInitialize"), 0);
    Stop();
  }
}

TEST_F(GLHostTest, TheWindowDcIsTheNativeDisplayWhenAskedFor) {
  Start();
  EXPECT_EQ(HostGLGetNativeDisplay(), 0u);
  Stop();
  Set("WinMobEGLUseDC", "1");
  Start();
  auto dcs = CallsNamed({"GetWindowDC"});
  ASSERT_EQ(dcs.size(), 1u);
  EXPECT_NE(HostGLGetNativeDisplay(), 0u);
  EXPECT_EQ(dcs[0].args[0], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(WinceEntryStateGet()->mainWindow)));
  Stop();
  EXPECT_EQ(wce::WinceGdiObjects(), 0) << "the DC goes back at the end of the run";
}

TEST_F(GLHostTest, NoEGLErrorAnswersSuccess) {
  Start();
  auto plain = reinterpret_cast<int (*)()>(GLLookup("eglGetError"));
  EXPECT_EQ(plain(), 0x3001);
  Stop();
  Set("NoEGLError", "1");
  Start();
  auto stub = reinterpret_cast<int (*)()>(GLLookup("eglGetError"));
  EXPECT_NE(stub, plain);
  EXPECT_EQ(stub(), 0x3000);
}

TEST_F(GLHostTest, TerminateReleasesTheEglObjectsAndKeepsTheLibraries) {
  Start();
  int major = 0, minor = 0;
  ASSERT_EQ(GLKeep_eglInitialize(kDisplay, &major, &minor), 1u);
  ASSERT_EQ(GLKeep_eglCreateContext(kDisplay, nullptr, nullptr, nullptr), kContext);
  calls.clear();
  Stop();
  EXPECT_EQ(calls, (std::vector<std::string>{"eglMakeCurrent none", "eglDestroyContext", "eglTerminate"}));
  calls.clear();
  Start();
  EXPECT_TRUE(Opens().empty()) << "the next run uses the libraries still loaded";
  EXPECT_EQ(HostGLGetInt(0), 0x101);
  EXPECT_EQ(GLLookup("eglSwapBuffers"), reinterpret_cast<void*>(&DSwapBuffers));
}

// The program's own folder is searched first by the system: a game's own GL library there
// is as much the program's as its image, and is asked for by the same bare name.
TEST_F(GLHostTest, ADefaultNameInTheDataFolderIsLoadedAsTheSystemFindsIt) {
  WriteHostFile("Data/libEGL.dll", "the game's own");
  WriteHostFile("Data/libGLES_CM.dll", "the game's own");
  Start();
  EXPECT_EQ(Opens(), (std::vector<std::string>{"open libGLES_CM.dll", "open libGLES_CL.dll", "open libEGL.dll"}));
  EXPECT_EQ(HostGLGetInt(0), 0x101) << "GL is available";
  EXPECT_EQ(HostGLGetInt(1), 0x104);
}

// Each swap pumps the host's messages once before it asks whether the display was rebuilt:
// what waits is handled, an empty queue read once.
TEST_F(GLHostTest, ASwapAfterARebuildIsSkipped) {
  Start();
  int reads = wce::WinceCallsOf("PeekMessageW");
  display_rebuilt = 1;
  EXPECT_EQ(GLKeep_eglSwapBuffers(kDisplay, nullptr), 1u);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "eglSwapBuffers"), 0);
  int afterFirst = wce::WinceCallsOf("PeekMessageW");
  display_rebuilt = 0;
  ASSERT_TRUE(wce::PostMessageW(WinceEntryStateGet()->mainWindow, wce::WM_NULL, 0, 0));
  EXPECT_EQ(GLKeep_eglSwapBuffers(kDisplay, nullptr), 1u);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "eglSwapBuffers"), 1);
  EXPECT_EQ(display_checks, 2);
  EXPECT_EQ(queue_reads_at_check, (std::vector<int>{reads + 1, afterFirst + 2}))
      << "one pump before each check: the empty queue read once, then a message dispatched and the queue read again";
  EXPECT_EQ(wce::WinceCallsOf("PeekMessageW"), afterFirst + 2) << "no pump after the check";
  wce::MSG left;
  EXPECT_FALSE(wce::PeekMessageW(&left, nullptr, 0, 0, wce::PM_NOREMOVE)) << "the posted message was dispatched";
  EXPECT_EQ(wce::WinceCallsOf("SetTimer"), 0) << "the pumps handle what waits and wait for nothing";
}

// With a song playing, the pump before each check polls the player: one read of its graph's
// state each (the song repeats for ever: the poll finds it playing and leaves it).
TEST_F(GLHostTest, ASwapsPumpPollsThePlayingMedia) {
  WriteHostFile("song.mp3", "ID3....");
  wce::WinceMediaScriptFile(u"\\song.mp3", wce::WinceMediaScript{});
  ASSERT_EQ(HostAudioInit(), 0);
  ASSERT_EQ(HostAudioPlayFile("\\song.mp3", 0, 2), 0);
  Start();
  int reads = wce::WinceCallsOf("IMediaControl::GetState");
  display_rebuilt = 1;
  EXPECT_EQ(GLKeep_eglSwapBuffers(kDisplay, nullptr), 1u);
  display_rebuilt = 0;
  EXPECT_EQ(GLKeep_eglSwapBuffers(kDisplay, nullptr), 1u);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "eglSwapBuffers"), 1);
  EXPECT_EQ(graph_reads_at_check, (std::vector<int>{reads + 1, reads + 2})) << "one media poll before each check";
  EXPECT_EQ(wce::WinceCallsOf("IMediaControl::GetState"), reads + 2);
  HostAudioStop();
  HostAudioTerminate();
}

TEST_F(GLHostTest, TheNativeWindowIsTheFullScreenMainWindow) {
  Start();
  EXPECT_EQ(HostGLGetNativeWindow(), reinterpret_cast<uintptr_t>(WinceEntryStateGet()->mainWindow));
  EXPECT_EQ(WinceDisplayStateGet()->resetupPending, 1);
  auto full = CallsNamed({"SHFullScreen"});
  ASSERT_FALSE(full.empty());
  EXPECT_EQ(full.back().args[1], 0x2Au);
}

}  // namespace
