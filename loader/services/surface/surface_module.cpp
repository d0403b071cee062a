// Surface module: the application surface, the device surface it is presented on, the
// double buffer and spare buffer it reuses, the dirty rectangle and the display rotation.
#include "surface/surface_module.h"

#include "callback/callback_registry.h"
#include "clib/strings.h"
#include "config/config.h"
#include "config/wqt_parser.h"
#include "debug/debug_module.h"
#include "device/device_module.h"
#include "error_state.h"
#include "host/host_memory.h"
#include "host/host_platform.h"
#include "host/host_surface.h"
#include "host/host_upcalls.h"
#include "memory/memory.h"
#include "module_state.h"
#include "module_table.h"
#include "surface/blitters.h"
#include "surface/pixel_types.h"

namespace {

// Module state block 9, in the documented field order.
struct SurfaceState {
  uint8_t pendingChange;  // a rotation or size change waits for the next present
  // Meaningful only while pendingChange is set; a pure size change stores the current rotation
  // here, so that n7qSurfaceShow sees no turn.
  int32_t pendingRotation;
  int32_t pendingWidth, pendingHeight, pendingPitch;  // 0: no size change
  // Set only while application.pixels came from NewBuffer for the application alone; it stays 0
  // for the caller's buffer, the device memory and the double buffer, which are not freed through
  // this flag.
  uint8_t ownApplicationBuffer;
  uint8_t ownDoubleBuffer;
  // Set for the headless device memory, which comes from n7qMallocOS and is released with
  // HostMemoryFree, unlike the guarded buffers.
  uint8_t ownDeviceBuffer;
  uint8_t separate;  // the application surface is not the device memory itself
  // Quarter turns, 0 to 3, from the application surface to the device; an odd value exchanges
  // width and height.
  int32_t blitRotation;
  int32_t deviceRotation;
  int32_t direction;
  // What the application draws on. Its pixels may be the device's, the double buffer's, the
  // caller's or an owned block, as separate and the own flags tell.
  SurfaceDesc application;
  SurfaceDesc device;
  SurfaceDesc doubleBuffer;
  // Set by the first n7qSurfacePtr of a frame and cleared by n7qSurfaceShow, so the host surface
  // is locked once between presents.
  uint8_t handedOut;
  int32_t dirtyX0, dirtyY0, dirtyX1, dirtyY1;  // dirtyX0 = -1: none, the whole surface
  int32_t fixScreenOrientation;
  uint8_t doubleBuffered;  // DoubleBuffer or SurfacePixelDouble
  // While set, the device descriptor holds half the real width, height and pitch; BlitToDevice
  // doubles them again.
  uint8_t pixelDouble;
  uint8_t spareValid;
  SurfaceDesc spare;
  uint8_t headless;
};

SurfaceState state;

enum : int32_t {
  kHeadlessWidth = 320,
  kHeadlessHeight = 480,
  kDebugPropTextScale = 4,
  kDebugScaleWidth = 320,
  kDebugScaleFrom = 640,
};

// Must stay in ascending order: SurfaceQuantiseDimension returns the first entry that is large
// enough.
const int32_t kSurfaceSizeTable[] = {128, 176, 208, 220, 240, 288, 320, 352, 416, 480, 512, 540,
                                     600, 640, 768, 800, 960, 1024, 1152, 1280, 1600, 2048, 4096};

// Returns 1, the failure result of n7qSurfaceSetup, so that a check can record the error and leave
// in one statement.
int Refuse() {
  SetError(kErrSurface, kSurfaceErrBadArgument, kErrorLevelRejected);
  return 1;
}

// Only dirtyX0 is tested for -1. Clamped rectangles start at 0 or more, so a real one is not
// mistaken for none.
void NoDirtyRectangle() { state.dirtyX0 = state.dirtyY0 = state.dirtyX1 = state.dirtyY1 = -1; }

// Adds quarter turns and wraps them: direction 3 on a device turned by 2 gives 5 & 3 = 1. The
// native direction is never turned by the blitter.
int BlitRotationFor(int32_t direction) {
  return direction == kSurfaceDirectionNative ? 0 : (direction + state.deviceRotation) & 3;
}

// A zeroed guarded block of size bytes, or null.
void* NewBuffer(uint64_t size) {
  // The allocator takes a 32-bit size, so a larger request must be refused here before the cast
  // cuts it down.
  if (size == 0 || size > 0xFFFFFFFFu) return nullptr;
  void* block = n7qMallocOSGuarded(static_cast<uint32_t>(size), "Surface", 0);
  if (block) MemZero(block, static_cast<uint32_t>(size));
  return block;
}

// The current owned application buffer becomes the spare; an older spare is freed first.
void SaveSpare() {
  // When both descriptors share one block it is still in use and must not be freed.
  if (state.spareValid && state.spare.pixels != state.application.pixels) GuardedFree(state.spare.pixels);
  state.spare = state.application;
  state.spareValid = 1;
  // Ownership passes to the spare. application still points at the same block, so the caller must
  // replace it next.
  state.ownApplicationBuffer = 0;
}
bool OwnsSeparateBuffer() { return state.separate && state.ownApplicationBuffer; }

// Brings the rectangle inside the application surface, then orders its edges, so that the width
// and height computed from it are not negative.
void ClampDirtyRectangle() {
  auto clamp = [](int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  state.dirtyX0 = clamp(state.dirtyX0, state.application.width);
  state.dirtyX1 = clamp(state.dirtyX1, state.application.width);
  state.dirtyY0 = clamp(state.dirtyY0, state.application.height);
  state.dirtyY1 = clamp(state.dirtyY1, state.application.height);
  if (state.dirtyX1 < state.dirtyX0) {
    int32_t t = state.dirtyX0;
    state.dirtyX0 = state.dirtyX1;
    state.dirtyX1 = t;
  }
  if (state.dirtyY1 < state.dirtyY0) {
    int32_t t = state.dirtyY0;
    state.dirtyY0 = state.dirtyY1;
    state.dirtyY1 = t;
  }
}

// The payload is passed by address and belongs to the caller. answer and handled may each be null
// when the sender does not care; handled means that the dispatch returned 0.
void Dispatch(int32_t event, void* payload, int* answer, int* handled) {
  CallbackEvent record;
  CallbackEventInit(&record, kSurfaceEventDevice, event);
  record.data = payload;
  int result = 0;
  int rc = CallbackDispatchRecord(&record, &result);
  if (answer) *answer = result;
  if (handled) *handled = rc == 0;
}

// The present step; except = 0 leaves out the except mode.
void BlitToDevice(SurfaceDesc* destination, int x, int y, int w, int h, int except) {
  *destination = state.device;
  // Undoes the halving made in SurfaceConfigure: a device 480 wide is kept as 240 and becomes 480
  // again here.
  if (state.pixelDouble) {
    destination->width *= 2;
    destination->height *= 2;
    destination->pitch *= 2;
  }
  // With a rotation or doubled pixels the blit below is needed whatever the callback answers, and
  // the event shows the application surface as its target too.
  bool forced = state.blitRotation != 0 || state.pixelDouble;
  SurfaceBlitEvent event = {state.application, forced ? state.application : state.device, 0, 0,
                            state.device.width, state.device.height, 0};
  int answer = 0, handled = 0;
  Dispatch(kSurfaceEventBlit, &event, &answer, &handled);
  if (handled && answer != 0 && !forced) return;  // the application presented the frame itself
  // The application drew directly on the destination memory, so there is nothing to copy.
  if (state.application.pixels == destination->pixels) return;
  // A width of 0 means no excepted rectangle. In the except mode the dirty rectangle is not
  // consulted.
  if (except && w != 0) {
    SurfaceBlitExcept(&state.application, destination, state.blitRotation, x, y, w, h);
  } else if (state.dirtyX0 == -1) {
    SurfaceBlitFull(&state.application, destination, state.blitRotation);
  } else {
    ClampDirtyRectangle();
    SurfaceBlitRect(&state.application, destination, state.blitRotation, state.dirtyX0, state.dirtyY0,
                    state.dirtyX1 - state.dirtyX0, state.dirtyY1 - state.dirtyY0);
  }
}

// The debug text grows with wide surfaces.
void ApplyDebugScale() {
  // Whole multiples only: 640 gives 2, 960 gives 3 and 1000 still 3. Below 640 the property is
  // left as it is.
  if (state.application.width >= kDebugScaleFrom) n7qDebugSetInt(kDebugPropTextScale, state.application.width / kDebugScaleWidth);
}

// The double descriptor starts as the device's without pixels; one that has pixels keeps its
// own size, so that the next set-up compares it with the device and replaces it if need be.
void UseDoubleBuffer() {
  state.doubleBuffered = 1;
  if (state.doubleBuffer.pixels) return;
  state.doubleBuffer = state.device;
  state.doubleBuffer.pixels = nullptr;
}

// These two are given to the configuration reader as functions, so it sees the device size at the
// time it asks.
int32_t DeviceWidthForReader() { return state.device.width; }
int32_t DeviceHeightForReader() { return state.device.height; }

}  // namespace

// ---- Setup ----

N7Q_APPCALL int32_t n7qSurfaceSetup(uint32_t type, int32_t pitch, void* buffer, int32_t direction) {
  // Everything is checked and every new buffer had before the state changes, so that a
  // refusal or a failed allocation leaves the surfaces as they were.
  if (!PixelTypeAccepted(type) || static_cast<uint32_t>(direction) > kSurfaceDirectionNative) return Refuse();
  // The turn comes first because it decides the size: a 320 x 480 device with an odd turn gives
  // the application 480 x 320.
  int r = BlitRotationFor(direction);
  // 64 bits keep the row and buffer products below from overflowing before they are checked.
  int64_t b = PixelBytes(type);
  int32_t w = r & 1 ? state.device.height : state.device.width;
  int32_t h = r & 1 ? state.device.width : state.device.height;
  // A given pitch must hold a full row and a whole number of pixels: 320 pixels of 2 bytes need
  // 640, so 638 and 641 are refused and 642 passes.
  if (pitch != 0 && (pitch < w * b || pitch % b != 0)) return Refuse();
  int64_t rowBytes = pitch != 0 ? pitch : w * b;
  // The block size must fit the allocator's 32 bits and the row size the signed pitch field.
  if (rowBytes * h > 0xFFFFFFFFu || rowBytes > 0x7FFFFFFF) return Refuse();

  if (buffer) {
    // An owned block is kept as the spare rather than freed, so that a later set-up can take it
    // back.
    if (OwnsSeparateBuffer()) SaveSpare();
    state.application = {w, h, static_cast<int32_t>(rowBytes), static_cast<int32_t>(type), buffer};
    state.separate = 1;
    // The caller's buffer remains the caller's; with this flag clear it is neither freed here nor
    // kept as a spare.
    state.ownApplicationBuffer = 0;
  } else if ((pitch == 0 || pitch == state.device.pitch) && r == 0 && type == static_cast<uint32_t>(state.device.type)) {
    // Device-format memory: the device itself, or the double buffer.
    if (state.doubleBuffered) {
      // Only the byte count has to match, since the descriptor is rewritten from the device below.
      // 640 x 240 bytes can therefore serve any shape of 153600 bytes.
      uint64_t deviceBytes = static_cast<uint64_t>(state.device.pitch) * state.device.height;
      bool reuse = state.doubleBuffer.pixels &&
                   static_cast<uint64_t>(state.doubleBuffer.pitch) * state.doubleBuffer.height == deviceBytes;
      void* pixels = state.doubleBuffer.pixels;
      if (!reuse) {
        // The new block is had before the old one is freed, so a failure leaves the old double
        // buffer in use.
        pixels = NewBuffer(deviceBytes);
        if (!pixels) {
          SetError(kErrSurface, kSurfaceErrNoMemory, kErrorLevelRejected);
          return 1;
        }
        if (state.ownDoubleBuffer && state.doubleBuffer.pixels) GuardedFree(state.doubleBuffer.pixels);
        state.ownDoubleBuffer = 1;
      }
      if (OwnsSeparateBuffer()) SaveSpare();
      state.doubleBuffer = state.device;
      state.doubleBuffer.pixels = pixels;
      // Both descriptors now share one block; ownDoubleBuffer alone stands for it, as
      // ownApplicationBuffer is cleared below.
      state.application = state.doubleBuffer;
      state.separate = 1;
    } else {
      if (OwnsSeparateBuffer()) SaveSpare();
      state.application = state.device;
      // The application draws straight on the device memory, so SurfaceDevicePixelsSet must keep
      // its pointer in step.
      state.separate = 0;
    }
    state.ownApplicationBuffer = 0;
  } else {
    int32_t rowPitch = static_cast<int32_t>(rowBytes);
    // The width needs no test: equal type and pitch mean the row has room for it.
    if (OwnsSeparateBuffer() && static_cast<uint32_t>(state.application.type) == type && state.application.pitch == rowPitch &&
        state.application.height == h) {
      // Already this buffer.
    } else if (state.spareValid && static_cast<uint32_t>(state.spare.type) == type && state.spare.pitch == rowPitch && state.spare.height >= h) {
      // Exchanging the two lets alternating shapes go without allocation. A 320 x 480 device at 2
      // bytes a pixel needs pitch 960 and height 320 at one quarter turn, pitch 640 and height 480
      // at two. The pixels keep their old contents; only NewBuffer clears.
      if (OwnsSeparateBuffer()) {
        SurfaceDesc current = state.application;
        state.application = state.spare;
        state.spare = current;
      } else {
        // The block changes hands, so the spare must be emptied or two descriptors would claim it.
        state.application = state.spare;
        state.spareValid = 0;
        state.spare = SurfaceDesc{};
      }
    } else {
      void* pixels = NewBuffer(static_cast<uint64_t>(rowBytes) * h);
      if (!pixels) {
        SetError(kErrSurface, kSurfaceErrNoMemory, kErrorLevelFailed);
        return 1;
      }
      // Done only after the allocation has succeeded, because SaveSpare may free the older spare.
      if (OwnsSeparateBuffer()) SaveSpare();
      state.application = {w, h, rowPitch, static_cast<int32_t>(type), pixels};
    }
    state.ownApplicationBuffer = 1;
    state.separate = 1;
  }
  state.direction = direction;
  state.blitRotation = r;
  // Needed for the reuse paths, whose descriptors may still carry the size of an earlier set-up,
  // such as a taller spare.
  state.application.width = w;
  state.application.height = h;
  // The old rectangle was in the coordinates of the previous surface; the next present copies the
  // whole new one.
  NoDirtyRectangle();
  return 0;
}

// Pitch 0 asks for rows without padding and a null buffer lets the set-up choose the memory.
int SurfaceSetFormat(uint32_t type, int32_t direction) { return n7qSurfaceSetup(type, 0, nullptr, direction); }

// ---- Start and stop ----

int SurfaceInit() {
  ModuleStateSet(kStateBlockSurface, &state, sizeof state);
  // The configuration reader's SCREENSIZE conditions read the device surface.
  static const WqtServices kSurfaceFacts = {.fileEof = nullptr,
                                            .fileGetChar = nullptr,
                                            .surfaceWidth = DeviceWidthForReader,
                                            .surfaceHeight = DeviceHeightForReader,
                                            .quantiseDimension = SurfaceQuantiseDimension,
                                            .deviceVersion = nullptr,
                                            .deviceIdText = nullptr};
  WqtRegisterDefaults(&kSurfaceFacts);
  int result;
  if (state.headless || HostPlatformHeadlessRequested()) {
    // 320 x 480 pixels of 2 bytes are 307200 bytes, matching the pitch of 640 set below.
    void* pixels = n7qMallocOS(kHeadlessWidth * kHeadlessHeight * 2, 1);
    if (!pixels) return 1;
    state.device = {kHeadlessWidth, kHeadlessHeight, kHeadlessWidth * 2, PixelRGB565, pixels};
    state.ownDeviceBuffer = 1;
    state.headless = 1;
    result = 0;
  } else {
    result = HostSurfaceInit();
  }
  BlitCpuSet(HostPlatformCpuHasVectorUnit() ? uint32_t{kBlitCpuVector} : 0);
  NoDirtyRectangle();
  // The device descriptor must be filled in by now, because the set-up takes the application's
  // size from it. A failure here turns the result to 1 even when the host started well.
  if (SurfaceSetFormat(PixelRGB565, 0) != 0) result = 1;
  // Comes after the set-up since it reads the application's width.
  ApplyDebugScale();
  return result;
}

void SurfaceTerminate() {
  HostSurfaceTerminate();
  if (state.ownDeviceBuffer && state.device.pixels) HostMemoryFree(state.device.pixels);
  // The spare is compared with the application buffer while both pointers are still held, so a
  // shared block is freed once, by the next line.
  if (state.spareValid && state.spare.pixels != state.application.pixels) GuardedFree(state.spare.pixels);
  if (state.ownApplicationBuffer && state.application.pixels) GuardedFree(state.application.pixels);
  // An application surface that uses the double buffer has its own flag clear, so the block is
  // freed only here.
  if (state.ownDoubleBuffer && state.doubleBuffer.pixels) GuardedFree(state.doubleBuffer.pixels);
  state.application.pixels = nullptr;
  state.device.pixels = nullptr;
  ModuleStateClear(kStateBlockSurface, &state, sizeof state);
}

void SurfaceConfigure() {
  state.fixScreenOrientation = ConfigGetIntDefault("FixScreenOrientation", 0);
  if (ConfigGetBoolDefault("DoubleBuffer", 0)) {
    // The flag has to be set before the set-up below, which reads it to choose between device
    // memory and double buffer.
    UseDoubleBuffer();
    SurfaceSetFormat(PixelRGB565, 0);
  }
  HostSurfaceConfigure(state.fixScreenOrientation);
  if (ConfigGetBoolDefault("SurfacePixelDouble", 0)) {
    UseDoubleBuffer();
    // With half the pitch and half the height the double buffer needs a quarter of the bytes: 1280
    // x 480 = 614400 becomes 640 x 240 = 153600. A full-size one made above therefore fails the
    // reuse test and is replaced.
    state.device.width = static_cast<int32_t>(static_cast<uint32_t>(state.device.width) >> 1);
    state.device.height = static_cast<int32_t>(static_cast<uint32_t>(state.device.height) >> 1);
    state.device.pitch = static_cast<int32_t>(static_cast<uint32_t>(state.device.pitch) >> 1);
    state.pixelDouble = 1;
    SurfaceSetFormat(PixelRGB565, 0);
  }
}

// ---- Rotation ----

void SurfaceRotate(int rotation, int sizeOnly) {
  // Stored before the set-up, which computes the blit rotation from it.
  state.deviceRotation = rotation;
  {
    InternalCallScope internal;  // a failed set-up here is not the application's error
    // Runs with a null buffer, so memory supplied by the application is not carried over; pixel
    // pointers fetched earlier must be fetched again.
    SurfaceSetFormat(state.application.type, state.direction);
  }
  // Built after the set-up so that it reports the new size and pitch. The first field is 1 for a
  // turn and 0 for a size change alone.
  SurfaceRotationEvent event = {static_cast<uint8_t>(1 - sizeOnly), {0, 0, 0}, state.application.width,
                                state.application.height, state.deviceRotation, state.application.pitch};
  Dispatch(kSurfaceEventRotation, &event, nullptr, nullptr);
}

void SurfaceSetRotation(int rotation, int now) {
  if (rotation == state.deviceRotation) return;
  if (now) {
    SurfaceRotate(rotation, 0);
    return;
  }
  // Without now, the surfaces stay as they are until n7qSurfaceShow, so a frame being drawn keeps
  // its buffer.
  state.pendingRotation = rotation;
  state.pendingChange = 1;
  DeviceEventWake();
}

// Records the number only: no set-up and no event, and blitRotation follows at the next set-up.
void SurfaceDeviceRotationStore(int rotation) { state.deviceRotation = rotation; }

void SurfaceSetDeviceSize(int now, int32_t width, int32_t height, int32_t pitch) {
  // A width or height of 0 keeps the device's present value, while a pitch of 0 is computed as
  // rows without padding.
  int32_t w = width != 0 ? width : state.device.width, h = height != 0 ? height : state.device.height;
  int32_t p = pitch != 0 ? pitch : w * static_cast<int32_t>(PixelBytes(state.device.type));
  if (now) {
    state.device.width = w;
    state.device.height = h;
    state.device.pitch = p;
    SurfaceRotate(state.deviceRotation, 1);
    return;
  }
  state.pendingWidth = w;
  state.pendingHeight = h;
  state.pendingPitch = p;
  state.pendingRotation = state.deviceRotation;
  state.pendingChange = 1;
  DeviceEventWake();
}

int32_t SurfaceApplicationType() { return state.application.type; }
int32_t SurfaceDirection() { return state.direction; }

void SurfaceModeChanged() {
  SurfaceSetFormat(state.application.type, state.direction);
  ApplyDebugScale();
}

// In the native direction blitRotation is always 0, so the device's own rotation is reported
// instead.
int SurfaceDisplayRotation() {
  return state.direction == kSurfaceDirectionNative ? state.deviceRotation : state.blitRotation;
}

// ---- Presenting ----

void SurfaceBlitToDevice(SurfaceDesc* destination, int x, int y, int w, int h) {
  BlitToDevice(destination, x, y, w, h, 1);
}

N7Q_APPCALL int32_t n7qSurfaceShow() {
  bool applied = false;
  if (state.pendingChange) {
    bool sized = state.pendingWidth != 0 || state.pendingHeight != 0 || state.pendingPitch != 0;
    if (sized) {
      state.device.width = state.pendingWidth;
      state.device.height = state.pendingHeight;
      state.device.pitch = state.pendingPitch;
      state.pendingWidth = state.pendingHeight = state.pendingPitch = 0;
    }
    // Cleared before SurfaceRotate sends its event, so a change requested from within the callback
    // stays pending for the next present.
    state.pendingChange = 0;
    bool turned = state.pendingRotation != state.deviceRotation;
    if (turned) state.deviceRotation = state.pendingRotation;
    // Counts as a size change alone only if the rotation stayed the same; a turn together with a
    // new size is reported as a turn.
    SurfaceRotate(state.pendingRotation, !turned && sized);
    applied = true;
  }
  int32_t result;
  if (state.headless) {
    SurfaceDesc destination;
    BlitToDevice(&destination, 0, 0, 0, 0, 0);
    result = 0;
  } else {
    // When a change was just applied, the host's present is left out for this call and the result
    // is 1.
    result = applied ? 1 : HostSurfaceShow();
  }
  state.handedOut = 0;
  NoDirtyRectangle();
  return result;
}

N7Q_APPCALL void n7qSurfaceInvalidateRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  // Far edges in 64 bits: x + w may not fit; the clamp below brings them into the surface.
  int64_t x1 = int64_t{x} + w, y1 = int64_t{y} + h;
  int64_t x0 = x, y0 = y;
  // Grows the rectangle to cover both: columns 10 to 20 and 50 to 60 become 10 to 60, including
  // the gap.
  if (state.dirtyX0 != -1) {
    x0 = x0 < state.dirtyX0 ? x0 : state.dirtyX0;
    y0 = y0 < state.dirtyY0 ? y0 : state.dirtyY0;
    x1 = x1 > state.dirtyX1 ? x1 : state.dirtyX1;
    y1 = y1 > state.dirtyY1 ? y1 : state.dirtyY1;
  }
  auto clamp = [](int64_t v, int32_t hi) { return static_cast<int32_t>(v < 0 ? 0 : v > hi ? hi : v); };
  state.dirtyX0 = clamp(x0, state.application.width);
  state.dirtyX1 = clamp(x1, state.application.width);
  state.dirtyY0 = clamp(y0, state.application.height);
  state.dirtyY1 = clamp(y1, state.application.height);
  // Already within the surface, so this only orders the edges: x = 50 with w = -20 gives 50 and
  // 30, which become 30 to 50.
  ClampDirtyRectangle();
}

void SurfaceInvalidateAll() { NoDirtyRectangle(); }

void SurfaceResume() {
  if (ModuleIsStarted(kModSurface)) SurfaceInvalidateAll();
}

// ---- The application's pixels ----

N7Q_APPCALL void* n7qSurfacePtr() {
  // Later calls in the same frame return the pointer without locking again.
  if (!state.handedOut) {
    if (!state.headless) HostSurfaceLock();
    state.handedOut = 1;
  }
  return state.application.pixels;
}

void SurfaceClear(unsigned char value) {
  uint8_t* row = static_cast<uint8_t*>(n7qSurfacePtr());
  if (!row) return;
  // Covers the visible pixels only; the padding between the end of a row and the pitch is not
  // touched.
  uint32_t bytes = static_cast<uint32_t>(state.application.width) * PixelBytes(state.application.type);
  for (int32_t y = 0; y < state.application.height; ++y, row += state.application.pitch) MemSet(row, value, bytes);
}

// The value fits the application's current type, so colours must be converted again after a change
// of format.
uint32_t SurfaceConvertRGB(uint32_t r, uint32_t g, uint32_t b) { return PixelPack(state.application.type, r, g, b); }
N7Q_APPCALL uint32_t n7qSurfaceConvertRGB(uint32_t r, uint32_t g, uint32_t b) { return SurfaceConvertRGB(r, g, b); }

// 321 gives 352 and 480 stays 480; anything above 4096 comes back unchanged.
int32_t SurfaceQuantiseDimension(int32_t n) {
  for (int32_t size : kSurfaceSizeTable)
    if (size >= n) return size;
  return n;
}

N7Q_APPCALL int32_t n7qSurfaceGetInt(int32_t property) {
  switch (property) {
    case kPropAppWidth: return state.application.width;
    case kPropAppHeight: return state.application.height;
    case kPropAppPitch: return state.application.pitch;
    case kPropAppType: return state.application.type;
    case kPropDeviceWidth: return state.device.width;
    case kPropDeviceHeight: return state.device.height;
    case kPropDeviceType: return state.device.type;
    case kPropDevicePitch: return state.device.pitch;
    case kPropDirection: return state.direction;
    case kPropZero: return 0;
    case kPropOne: return 1;
    case kPropDeviceRotation: return state.deviceRotation;
    case kPropQuantisedWidth: return SurfaceQuantiseDimension(state.device.width);
    case kPropQuantisedHeight: return SurfaceQuantiseDimension(state.device.height);
    default:
      // The error is recorded, but the caller gets -1 rather than the 1 that Refuse returns.
      Refuse();
      return -1;
  }
}

N7Q_APPCALL int32_t n7qSurfaceSetInt(int32_t property, int32_t value) { return HostSurfaceSetInt(property, value); }

// ---- The host's view ----

SurfaceDesc* SurfaceDeviceDesc() { return &state.device; }
int SurfaceIsHeadless() { return state.headless; }
int SurfacePixelDoubled() { return state.pixelDouble; }
int SurfaceAppWidth() { return state.application.width; }
int SurfaceAppHeight() { return state.application.height; }
// With doubled pixels these give the halved size, not that of the real display.
int SurfaceDeviceWidth() { return state.device.width; }
int SurfaceDeviceHeight() { return state.device.height; }
int SurfaceBlitRotation() { return state.blitRotation; }
int SurfaceDeviceRotation() { return state.deviceRotation; }
void SurfaceDevicePixelsSet(void* pixels) {
  // Must run before the device pointer changes, as it recognises a shared surface by comparing
  // with the old one; otherwise the application would go on drawing on the former memory.
  if (!state.separate && state.application.pixels == state.device.pixels) state.application.pixels = pixels;
  state.device.pixels = pixels;
}
