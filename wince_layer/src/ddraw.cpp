// DirectDraw over the panel: the object, its cooperative level and the one primary surface,
// whose lock hands out the panel memory as the screen is turned now (pitches of either sign).

#include <string.h>

#include <algorithm>
#include <vector>

#include "display_internal.h"
#include "layer_internal.h"
#include "windows_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Offers reference-counted DirectDraw objects and a single primary surface that gives a program
// direct access to the panel memory. A program calls DirectDrawCreate, then SetCooperativeLevel,
// without which CreateSurface fails, and then brackets its drawing with Lock and Unlock. The
// shared state knows each live object and the surface, and the layer lock guards it together with
// the reference counts and flags. A final Release takes an object out of that state;
// DirectDrawReset deletes whatever is left.
enum : HRESULT {
  DDERR_NOCOOPERATIVELEVELSET = static_cast<HRESULT>(0x88760212u),
};

struct DirectDrawObject;
// The count starts at 1 for the caller of CreateSurface. The surface holds no link to the
// DirectDraw object that made it and may outlive it.
struct PrimarySurface final : IDirectDrawSurface {
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) override;
  HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) override;
  HRESULT Unlock(RECT* rect) override;
  ULONG refs = 1;
  bool locked = false;
};

struct DirectDrawObject final : IDirectDraw {
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
  HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, void* outer) override;
  ULONG refs = 1;
  bool cooperative = false;
};

// One primary surface for all DirectDraw objects together, not one for each.
struct DirectDrawState {
  std::vector<DirectDrawObject*> objects;
  PrimarySurface* primary = nullptr;
};
DirectDrawState dd;

// The screen as the surface shows it now. Lock held.
void Describe(DDSURFACEDESC* desc, bool with_pointer) {
  PanelFormat f = PanelPixelFormat();
  // Clears the whole structure first, so that fields not set below read as 0 and not as what the
  // caller left there.
  memset(desc, 0, sizeof *desc);
  desc->dwSize = sizeof *desc;
  desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_XPITCH | DDSD_PIXELFORMAT |
                  DDSD_SURFACESIZE | (with_pointer ? DWORD{DDSD_LPSURFACE} : 0);
  desc->dwWidth = static_cast<DWORD>(PanelWidth());
  desc->dwHeight = static_cast<DWORD>(PanelHeight());
  // Both steps may be negative, so pixel (x, y) lies at lpSurface + y * lPitch + x * lXPitch and
  // lpSurface need not be the lowest address.
  desc->lPitch = PanelRowStep();
  desc->lXPitch = PanelPixelStep();
  desc->lpSurface = with_pointer ? PanelAt(0, 0) : nullptr;
  desc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  desc->ddpfPixelFormat.dwFlags = DDPF_RGB;
  desc->ddpfPixelFormat.dwRGBBitCount = static_cast<DWORD>(f.bytes * 8);
  desc->ddpfPixelFormat.dwRBitMask = f.masks[0];
  desc->ddpfPixelFormat.dwGBitMask = f.masks[1];
  desc->ddpfPixelFormat.dwBBitMask = f.masks[2];
  desc->ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  // Memory rows are screen rows only when the row step is plus or minus a memory row; on a screen
  // turned sideways they are its columns. With 480-byte rows, 240x320 upright and 320x240 turned
  // both give 480 * 320 = 153600.
  desc->dwSurfaceSize = static_cast<DWORD>(PanelRowBytes()) *
                        static_cast<DWORD>((PanelRowStep() == PanelRowBytes() || PanelRowStep() == -PanelRowBytes()) ? PanelHeight() : PanelWidth());
}

ULONG PrimarySurface::AddRef() {
  // The result is not used, as a reference count has no way to report a failure.
  CallFails("IDirectDrawSurface::AddRef");
  LayerLock();
  ULONG n = ++refs;
  LayerUnlock();
  return n;
}

ULONG PrimarySurface::Release() {
  CallFails("IDirectDrawSurface::Release");
  LayerLock();
  ULONG n = --refs;
  if (n == 0) {
    // Lets a later CreateSurface make a new primary surface.
    if (dd.primary == this) dd.primary = nullptr;
    // Only the local n may be used after this, no member.
    delete this;
  }
  LayerUnlock();
  return n;
}

HRESULT PrimarySurface::GetSurfaceDesc(DDSURFACEDESC* desc) {
  if (CallFails("IDirectDrawSurface::GetSurfaceDesc")) return DDERR_GENERIC;
  // The caller has to set dwSize before the call; a structure of another size is refused and not
  // written to.
  if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  LayerLock();
  Describe(desc, false);
  LayerUnlock();
  return DD_OK;
}

HRESULT PrimarySurface::Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) {
  if (CallFails("IDirectDrawSurface::Lock", {flags})) return DDERR_GENERIC;
  // Only the whole surface can be locked, so a rectangle is refused.
  if (rect != nullptr || event != nullptr || desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) {
    return DDERR_INVALIDPARAMS;
  }
  LayerLock();
  HRESULT result = DD_OK;
  // Locks do not nest: a second one before Unlock fails and leaves desc as it was.
  if (locked) result = DDERR_SURFACEBUSY;
  else locked = true, Describe(desc, true);
  LayerUnlock();
  return result;
}

HRESULT PrimarySurface::Unlock(RECT* rect) {
  if (CallFails("IDirectDrawSurface::Unlock")) return DDERR_GENERIC;
  if (rect != nullptr) return DDERR_INVALIDPARAMS;
  LayerLock();
  HRESULT result = locked ? DD_OK : DDERR_NOTLOCKED;
  locked = false;
  LayerUnlock();
  return result;
}

ULONG DirectDrawObject::AddRef() {
  CallFails("IDirectDraw::AddRef");
  LayerLock();
  ULONG n = ++refs;
  LayerUnlock();
  return n;
}

ULONG DirectDrawObject::Release() {
  CallFails("IDirectDraw::Release");
  LayerLock();
  ULONG n = --refs;
  if (n == 0) {
    // The pointer leaves the list before the object is deleted, so that DirectDrawReset does not
    // delete it again.
    dd.objects.erase(std::remove(dd.objects.begin(), dd.objects.end(), this), dd.objects.end());
    delete this;
  }
  LayerUnlock();
  return n;
}

HRESULT DirectDrawObject::SetCooperativeLevel(HWND window, DWORD flags) {
  if (CallFails("IDirectDraw::SetCooperativeLevel", {Arg(window), flags})) return DDERR_GENERIC;
  LayerLock();
  // No flag other than DDSCL_FULLSCREEN passes. Without a window the flags must equal
  // DDSCL_NORMAL; with one, the handle must name an existing window. A refused call leaves an
  // earlier level in force.
  bool ok = (flags & ~DWORD{DDSCL_FULLSCREEN}) == 0 && (window == nullptr ? flags == DDSCL_NORMAL : WindowOf(window) != nullptr);
  if (ok) cooperative = true;
  LayerUnlock();
  return ok ? DD_OK : DDERR_INVALIDPARAMS;
}

HRESULT DirectDrawObject::CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, void* outer) {
  if (CallFails("IDirectDraw::CreateSurface", {desc != nullptr ? desc->dwFlags : 0u,
                                               desc != nullptr ? desc->ddsCaps.dwCaps : 0u})) {
    return DDERR_GENERIC;
  }
  if (surface == nullptr) return DDERR_INVALIDPARAMS;
  *surface = nullptr;
  // From here on each failure leaves the caller a null surface.
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC) || (desc->dwFlags & DDSD_CAPS) == 0 ||
      (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) == 0) {
    return DDERR_INVALIDPARAMS;  // only the screen is offered
  }
  LayerLock();
  HRESULT result = DD_OK;
  // The level is kept per object, so setting it on one does not help another.
  if (!cooperative) {
    result = DDERR_NOCOOPERATIVELEVELSET;
  } else if (dd.primary != nullptr) {
    result = DDERR_PRIMARYSURFACEALREADYEXISTS;
  } else {
    dd.primary = new PrimarySurface;
    *surface = dd.primary;
  }
  LayerUnlock();
  return result;
}

}  // namespace

HRESULT DirectDrawCreate(GUID* guid, LPDIRECTDRAW* object, void* outer) {
  if (CallFails("DirectDrawCreate", {Arg(guid)})) return DDERR_GENERIC;
  if (object == nullptr) return DDERR_INVALIDPARAMS;
  *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if (guid != nullptr) return DDERR_INVALIDPARAMS;  // the default driver only
  LayerLock();
  // Created with one reference, which belongs to the caller.
  DirectDrawObject* o = new DirectDrawObject;
  dd.objects.push_back(o);
  *object = o;
  LayerUnlock();
  return DD_OK;
}

// Deletes without regard to reference counts, so pointers the program still holds must not be used
// afterwards.
void DirectDrawReset() {
  LayerLock();
  for (DirectDrawObject* o : dd.objects) delete o;
  delete dd.primary;
  // Leaves no deleted pointer behind, so a second reset finds nothing to delete.
  dd = DirectDrawState{};
  LayerUnlock();
}

int WinceDirectDrawObjects() {
  LayerLock();
  int n = static_cast<int>(dd.objects.size()) + (dd.primary != nullptr ? 1 : 0);
  LayerUnlock();
  return n;
}

}  // namespace wce
