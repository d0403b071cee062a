// JPEG stills: an image viewer decodes the file with the Imaging API and the main window
// draws it once at its next paint. An image from memory goes to a temporary file named after
// the executable first; that file is made anew (never one found there: a file someone left
// under the name is not taken for the image) and deleted when the viewer closes.

#include <new>

#include "host/host_upcalls.h"
#include "program/wince_entry.h"
#include "media/wince_media.h"

namespace {

using namespace wce;

enum : int32_t {
  kViewerNoDc = 3,
  kViewerNotDecoded = 5,
  kViewerNotWritten = 7,
  kViewerShortWrite = 18,
};

// The temporary image file: the temporary folder, the base name, "ImageBuffer.jpg"; empty
// when the folder cannot be had.
void TempImagePath(char out[kMediaTextBytes]) {
  out[0] = 0;
  WCHAR folder[kMediaTextBytes + 1];
  DWORD n = GetTempPathW(kMediaTextBytes, folder);
  if (n == 0 || n >= kMediaTextBytes) return;
  char narrow[kMediaTextBytes];
  size_t m = wcstombs(narrow, folder, kMediaTextBytes - 1);
  narrow[m] = 0;
  MediaTempName(out, narrow, "ImageBuffer.jpg");
}

// The narrow path widened for the calls that take Windows CE text.
void Widen(WCHAR out[kMediaTextBytes + 1], const char* path) {
  size_t n = mbstowcs(out, path, kMediaTextBytes);
  out[n] = 0;
}

void ImageTempFileDelete() {
  char path[kMediaTextBytes];
  TempImagePath(path);
  if (path[0] == 0) return;
  wce::FILE* f = wce::fopen(path, "rb");
  if (f == nullptr) return;
  wce::fclose(f);
  WCHAR wide[kMediaTextBytes + 1];
  Widen(wide, path);
  DeleteFileW(wide);
}

// 0, 7 when the file cannot be made (or one is there already), 18 after a short write.
int32_t ImageTempFileWrite(ImageViewer* v, const void* data, int size) {
  TempImagePath(v->filePath);
  WCHAR wide[kMediaTextBytes + 1];
  Widen(wide, v->filePath);
  HANDLE file = v->filePath[0] == 0 ? INVALID_HANDLE_VALUE
                                    : CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    v->filePath[0] = 0;  // nothing of ours to decode
    return kViewerNotWritten;
  }
  DWORD done = 0;
  BOOL ok = size >= 0 && WriteFile(file, data, static_cast<DWORD>(size), &done, nullptr);
  CloseHandle(file);
  if (!ok || done != static_cast<DWORD>(size)) {
    DeleteFileW(wide);
    return kViewerShortWrite;
  }
  return 0;
}

ImageViewer* ViewerMake(int x, int y, int width, int height, int rotation) {
  ImageViewer* v = new (std::nothrow) ImageViewer{};
  if (v == nullptr) return nullptr;
  v->comStartResult = E_FAIL;  // COM is started by the load
  RECT& d = v->destination;
  d.left = x < 0 ? 0 : x;
  d.top = y < 0 ? 0 : y;
  d.right = x + width - 1;
  d.bottom = y + height - 1;
  int w = SurfaceDeviceWidth(), h = SurfaceDeviceHeight();
  bool turned = rotation == 1 || rotation == 3;
  LONG right_limit = (turned ? h : w) - 1, bottom_limit = (turned ? w : h) - 1;
  if (d.right > right_limit) d.left = 0, d.right = right_limit;
  if (d.bottom > bottom_limit) d.top = 0, d.bottom = bottom_limit;
  MediaTempName(v->tempBase, "", "ImageBuffer");
  ImageTempFileDelete();
  return v;
}

}  // namespace

ImageViewer* ImageViewerFromFile(const char* path, int x, int y, int width, int height) {
  ImageViewer* v = ViewerMake(x, y, width, height, SurfaceBlitRotation());
  if (v == nullptr) return nullptr;
  size_t i = 0;
  for (; path != nullptr && path[i] != 0 && i < kMediaTextBytes - 1; ++i) v->filePath[i] = path[i];
  v->filePath[i] = 0;
  return v;
}

ImageViewer* ImageViewerFromBuffer(const void* data, int size, int x, int y, int width, int height) {
  ImageViewer* v = ViewerMake(x, y, width, height, SurfaceDeviceRotation());
  if (v == nullptr) return nullptr;
  v->result = ImageTempFileWrite(v, data, size) == 0 ? 0 : kViewerNotWritten;
  return v;
}

int ImageViewerLoad(ImageViewer* v) {
  WCHAR path[kMediaTextBytes + 1];
  Widen(path, v->filePath);
  v->comStartResult = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  bool ok = SUCCEEDED(v->comStartResult) && path[0] != 0 &&
            SUCCEEDED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                       reinterpret_cast<void**>(&v->factory))) &&
            SUCCEEDED(v->factory->lpVtbl->CreateImageFromFile(v->factory, path, &v->image));
  v->result = ok ? 0 : kViewerNotDecoded;
  return v->result;
}

int ImageViewerDraw(ImageViewer* v, HDC dc) {
  if (v->result != 0) return v->result;
  if (dc == nullptr) return kViewerNoDc;
  if (v->image != nullptr) v->image->lpVtbl->Draw(v->image, dc, &v->destination, nullptr);
  return 0;
}

void ImageViewerInvalidate(ImageViewer* v) {
  InvalidateRect(WinceEntryStateGet()->mainWindow, &v->destination, FALSE);
}

void ImageViewerClose(ImageViewer* v) {
  ImageViewerInvalidate(v);
  if (v->image != nullptr) v->image->lpVtbl->Release(v->image);
  if (v->factory != nullptr) v->factory->lpVtbl->Release(v->factory);
  v->image = nullptr;
  v->factory = nullptr;
  if (SUCCEEDED(v->comStartResult)) CoUninitialize();
  v->comStartResult = E_FAIL;  // a second close stops nothing more
  ImageTempFileDelete();
  MediaFocusRestore();
}

void ImageViewerDelete(ImageViewer* v) { delete v; }

void DisplayPaint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  VideoHostState* state = VideoHostStateGet();
  if (ImageViewer* v = state->viewer) {
    ImageViewerDraw(v, dc);
    ImageViewerClose(v);
    ImageViewerDelete(v);
    state->viewer = nullptr;
  }
  EndPaint(window, &paint);
}
