// The Imaging API's factory and images, in the C binding, as loader_wince shows JPEG stills.
// Included from the end of wince_api.h, after wce/com.h.
#pragma once

namespace wce {

// HDC points to a struct that stays incomplete in this header, so the compiler keeps it apart from
// other handle types. paint.h repeats the same pair of lines, which C++ accepts as long as both
// typedefs name the same type.
struct HDC__;
typedef HDC__* HDC;
// Incomplete types are enough here because the method tables only pass pointers to them. Code that
// reads a field or calls a method through one needs the full definition first.
struct IStream;
struct IBitmapImage;
struct IImageDecoder;
struct IImageEncoder;
struct IImageSink;
struct ImageInfo;
struct ImageCodecInfo;
struct BitmapData;
// Declared as a struct tag, so a full definition in this namespace has to be a struct named SIZE;
// a typedef of that name for another struct would conflict.
struct SIZE;

// These three ids differ only in the last byte of Data1 (a8, a7, a9), so a mistyped digit there
// can turn one into another.
inline constexpr CLSID CLSID_ImagingFactory{0x327abda8, 0x072b, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr IID IID_IImagingFactory{0x327abda7, 0x072b, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr IID IID_IImage{0x327abda9, 0x072b, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

#define WCE_IIMAGE_METHODS(I)                                                              \
  WCE_IUNKNOWN_METHODS(I)                                                                  \
  HRESULT (*GetPhysicalDimension)(I* self, SIZE* size);                                    \
  HRESULT (*GetImageInfo)(I* self, ImageInfo* info);                                       \
  HRESULT (*SetImageFlags)(I* self, UINT flags);                                           \
  HRESULT (*Draw)(I* self, HDC dc, const RECT* destination, const RECT* source);           \
  HRESULT (*PushIntoSink)(I* self, IImageSink* sink);                                      \
  HRESULT (*GetThumbnail)(I* self, UINT width, UINT height, I** thumbnail);
// Has to come before the factory's table, whose signatures use IImage; that name is not among the
// forward declarations above.
WCE_INTERFACE(IImage, WCE_IIMAGE_METHODS(IImage))

#define WCE_IIMAGINGFACTORY_METHODS(I)                                                        \
  WCE_IUNKNOWN_METHODS(I)                                                                     \
  HRESULT (*CreateImageFromStream)(I* self, IStream* stream, IImage** image);                 \
  HRESULT (*CreateImageFromFile)(I* self, const WCHAR* file, IImage** image);                 \
  HRESULT (*CreateImageFromBuffer)(I* self, const void* buffer, UINT size, DWORD disposal,    \
                                   IImage** image);                                           \
  HRESULT (*CreateNewBitmap)(I* self, UINT width, UINT height, int format,                     \
                             IBitmapImage** bitmap);                                          \
  HRESULT (*CreateBitmapFromImage)(I* self, IImage* image, UINT width, UINT height,           \
                                   int format, int hints, IBitmapImage** bitmap);             \
  HRESULT (*CreateBitmapFromBuffer)(I* self, BitmapData* data, IBitmapImage** bitmap);        \
  HRESULT (*CreateImageDecoder)(I* self, IStream* stream, int flags, IImageDecoder** decoder); \
  HRESULT (*CreateImageEncoderToStream)(I* self, const CLSID* clsid, IStream* stream,         \
                                        IImageEncoder** encoder);                             \
  HRESULT (*CreateImageEncoderToFile)(I* self, const CLSID* clsid, const WCHAR* file,         \
                                      IImageEncoder** encoder);                               \
  HRESULT (*GetInstalledDecoders)(I* self, UINT* count, ImageCodecInfo** decoders);           \
  HRESULT (*GetInstalledEncoders)(I* self, UINT* count, ImageCodecInfo** encoders);           \
  HRESULT (*InstallImageCodec)(I* self, const ImageCodecInfo* codec);                         \
  HRESULT (*UninstallImageCodec)(I* self, const WCHAR* name, UINT flags);
WCE_INTERFACE(IImagingFactory, WCE_IIMAGINGFACTORY_METHODS(IImagingFactory))

}  // namespace wce
