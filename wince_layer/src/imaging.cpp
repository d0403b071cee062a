// The Imaging factory: CreateImageFromFile reads the file's first two bytes and makes an
// image only of a JPEG start (FF D8); Draw records where the image went.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ce_paths.h"
#include "com_internal.h"
#include "display_internal.h"
#include "layer_internal.h"
#include "wince_control.h"

namespace wce {
namespace {

// Serves a COM imaging factory that makes images from files but decodes no pixels. ImagingReset
// registers FactoryCreate for the class id; the factory's CreateImageFromFile checks how the file
// starts and keeps its path in a new Image. Draw on that image adds a record to a shared list,
// under the layer lock, which tests read back by index. Image and Factory must keep their
// ComObject as first member, because the code casts between the two pointer types.
struct ImagingState {
  std::vector<WinceImageDraw> draws;
};
ImagingState imaging;

struct Image {
  ComObject object;
  ComFace image;
  std::u16string file;
};

// Paints nothing: it checks the DC and the destination and records them. The source rectangle is
// reduced to whether it was null.
HRESULT Draw(IImage* self, HDC dc, const RECT* destination, const RECT* source) {
  if (HRESULT hr = ComCallFails("IImage::Draw", {Arg(dc)})) return hr;
  if (!DcValid(dc) || destination == nullptr) return E_INVALIDARG;
  Image* i = reinterpret_cast<Image*>(ComObjectOf(self));
  WinceImageDraw d{dc, *destination, source == nullptr, {}};
  // Cuts the path to MAX_PATH - 1 characters; the record's file was zeroed above, so a terminator
  // follows. With MAX_PATH at 260, a path of 300 characters keeps 259.
  size_t n = i->file.size() < MAX_PATH - 1 ? i->file.size() : MAX_PATH - 1;
  memcpy(d.file, i->file.data(), n * sizeof(WCHAR));
  LayerLock();
  imaging.draws.push_back(d);
  LayerUnlock();
  return S_OK;
}

#define WCE_IMG_NOT_SERVED(slot) WCE_NOT_SERVED(IImageVtbl, slot)
const IImageVtbl kImageVtbl = {
    WCE_FACE_IUNKNOWN(IImage),
    WCE_IMG_NOT_SERVED(GetPhysicalDimension), WCE_IMG_NOT_SERVED(GetImageInfo),
    WCE_IMG_NOT_SERVED(SetImageFlags),
    .Draw = Draw,
    WCE_IMG_NOT_SERVED(PushIntoSink), WCE_IMG_NOT_SERVED(GetThumbnail),
};

// Both ids get the same face, so a query for IUnknown gives the same pointer each time, as COM
// requires for object identity.
ComFace* ImageFace(ComObject* object, REFIID iid) {
  Image* i = reinterpret_cast<Image*>(object);
  return iid == IID_IUnknown || iid == IID_IImage ? &i->image : nullptr;
}
void ImageDestroy(ComObject* object) { delete reinterpret_cast<Image*>(object); }
const ComClass kImageClass = {ImageFace, ImageDestroy};

// The decoder's check: the file's first two bytes are FF D8.
HRESULT Decodable(const WCHAR* file) {
  HostPath where;
  DWORD error = MapPath(file, &where);
  if (error == ERROR_SUCCESS && !where.exists) error = ERROR_FILE_NOT_FOUND;
  // Wraps the Win32 code as an HRESULT: ERROR_FILE_NOT_FOUND, which is 2, becomes 0x80070002.
  if (error != ERROR_SUCCESS) return static_cast<HRESULT>(0x80070000u | error);
  int fd = OpenHostFile(where, O_RDONLY, 0, &error);
  ::FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  // Once fdopen succeeds the stream owns fd and fclose closes it; when it fails, fd must be closed
  // here.
  if (f == nullptr) {
    if (fd >= 0) close(fd);
    return static_cast<HRESULT>(0x80070000u | (fd >= 0 ? ErrorFromErrno(errno) : error));
  }
  unsigned char start[2] = {0, 0};
  // An empty or one-byte file leaves got below 2 and so ends in E_FAIL.
  size_t got = ::fread(start, 1, 2, f);
  ::fclose(f);
  return got == 2 && start[0] == 0xFF && start[1] == 0xD8 ? HRESULT{S_OK} : E_FAIL;
}

HRESULT CreateImageFromFile(IImagingFactory*, const WCHAR* file, IImage** out) {
  if (HRESULT hr = ComCallFails("IImagingFactory::CreateImageFromFile")) return hr;
  if (file == nullptr || out == nullptr) return E_POINTER;
  *out = nullptr;
  if (HRESULT hr = Decodable(file)) return hr;
  // Made only after the check has passed, so a failed check leaves nothing to free and the
  // caller's pointer null.
  Image* i = new Image;
  ComObjectStart(&i->object, &kImageClass);
  ComFaceStart(&i->image, &kImageVtbl, &i->object);
  // Draw reports the path as the caller gave it, not the host path; the file itself is not kept
  // open.
  i->file = file;
  *out = reinterpret_cast<IImage*>(&i->image);
  return S_OK;
}

#define WCE_IF_NOT_SERVED(slot) WCE_NOT_SERVED(IImagingFactoryVtbl, slot)
const IImagingFactoryVtbl kFactoryVtbl = {
    WCE_FACE_IUNKNOWN(IImagingFactory),
    WCE_IF_NOT_SERVED(CreateImageFromStream),
    .CreateImageFromFile = CreateImageFromFile,
    WCE_IF_NOT_SERVED(CreateImageFromBuffer), WCE_IF_NOT_SERVED(CreateNewBitmap),
    WCE_IF_NOT_SERVED(CreateBitmapFromImage), WCE_IF_NOT_SERVED(CreateBitmapFromBuffer),
    WCE_IF_NOT_SERVED(CreateImageDecoder), WCE_IF_NOT_SERVED(CreateImageEncoderToStream),
    WCE_IF_NOT_SERVED(CreateImageEncoderToFile), WCE_IF_NOT_SERVED(GetInstalledDecoders),
    WCE_IF_NOT_SERVED(GetInstalledEncoders), WCE_IF_NOT_SERVED(InstallImageCodec),
    WCE_IF_NOT_SERVED(UninstallImageCodec),
};

struct Factory {
  ComObject object;
  ComFace factory;
};
ComFace* FactoryFace(ComObject* object, REFIID iid) {
  Factory* f = reinterpret_cast<Factory*>(object);
  return iid == IID_IUnknown || iid == IID_IImagingFactory ? &f->factory : nullptr;
}
void FactoryDestroy(ComObject* object) { delete reinterpret_cast<Factory*>(object); }
const ComClass kFactoryClass = {FactoryFace, FactoryDestroy};

HRESULT FactoryCreate(REFCLSID, REFIID iid, void** out) {
  Factory* f = new Factory;
  ComObjectStart(&f->object, &kFactoryClass);
  ComFaceStart(&f->factory, &kFactoryVtbl, &f->object);
  HRESULT hr = ComQuery(&f->object, iid, out);
  // Drops the reference held since creation. After a successful query the caller's own reference
  // keeps the factory alive; after a failed one this lets it go.
  ComRelease(&f->object);
  return hr;
}

}  // namespace

void ImagingReset() {
  LayerLock();
  imaging.draws.clear();
  LayerUnlock();
  ComRegisterClass(CLSID_ImagingFactory, FactoryCreate);
}

int WinceImageDrawCount() {
  LayerLock();
  int n = static_cast<int>(imaging.draws.size());
  LayerUnlock();
  return n;
}

// Returns a copy taken under the lock; an index outside the list, negative ones included, gives an
// empty record.
WinceImageDraw WinceImageDrawAt(int index) {
  LayerLock();
  WinceImageDraw d = index >= 0 && index < static_cast<int>(imaging.draws.size())
                         ? imaging.draws[static_cast<size_t>(index)] : WinceImageDraw{};
  LayerUnlock();
  return d;
}

}  // namespace wce
