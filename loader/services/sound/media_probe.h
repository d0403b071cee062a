// Telling media content apart by its first bytes and, for MP4 and 3GP files, by walking the
// file's atoms down to the first sample description of each track. Every read goes through a
// File handle (a file or a memory file); no size written in the file is trusted.
#pragma once

#include <stdint.h>

// AudioCodec numbers.
enum AudioCodec : int32_t {
  kAudioCodecUnknown = 0,
  kAudioCodecMidi = 1,
  kAudioCodecMp3 = 2,
  kAudioCodecAac = 3,
  kAudioCodecAacPlus = 4,
  kAudioCodecQcp = 5,
  kAudioCodecPcm = 6,
  kAudioCodecSpf = 7,
  kAudioCodecAmr = 8,
  kAudioCodecLast = kAudioCodecAmr,
};

// VideoCodec numbers: containers, video and audio codecs in one list.
enum VideoCodec : int32_t {
  kVideoCodecUnknown = 0,
  kVideoCodecMp4 = 1,        // container
  kVideoCodec3gp = 2,        // container
  kVideoCodecJpeg = 3,       // container, video and audio alike
  kVideoCodecH263 = 4,       // encv, s263
  kVideoCodecH264In3gp = 5,  // avc1
  kVideoCodecAmr = 6,        // samr, sawb
  kVideoCodecAacIn3gp = 7,   // mp4a, enca
  kVideoCodecMpeg4 = 8,      // mp4v
  kVideoCodecH264InMp4 = 9,  // avc1
  kVideoCodecAacInMp4 = 10,  // mp4a, enca
  kVideoCodecSwf = 11,       // container, video and audio alike
};

// Bytes AudioFormatDetect looks at.
enum : int32_t { kAudioDetectBytes = 32 };

// The codec of compressed audio from its first 32 bytes (missing bytes are zeros).
int32_t AudioFormatDetect(const uint8_t* bytes);

// 1 when bytes (length of them) start a JFIF or Exif JPEG image.
int VideoIsJpeg(const uint8_t* bytes, int32_t length);

// What one probe reads at most: compatible brands (64 of them) and atoms. A real file has a
// handful of brands and some twenty atoms per track; a walk that runs out of atoms is judged
// by what it found.
enum : int32_t { kMediaProbeBrandBytesMax = 64 * 4, kMediaProbeAtomsMax = 1024 };

// How far a probe got.
enum MediaProbeOutcome : int32_t {
  kMediaProbeFailed = 0,      // too short, or an atom that cannot be walked
  kMediaProbeIncomplete = 1,  // walked to the end; the container or the video codec is unknown
  kMediaProbeRecognised = 2,  // container and video codec known
};

// Probes the content of an open File handle from its start: the outcome, with the container,
// video and audio codecs (VideoCodec numbers, 0 unknown) found so far.
MediaProbeOutcome MediaProbeRun(uint32_t handle, int32_t* container, int32_t* video, int32_t* audio);
// Sees the byte count of every read a probe makes (tests bound the work a hostile file can
// make it do).
typedef void (*MediaProbeReadWatcher)(int32_t bytes);
void MediaProbeSetReadWatcher(MediaProbeReadWatcher watcher);
// 1 recognised / 0.
int VideoProbe(uint32_t handle, int32_t* container, int32_t* video, int32_t* audio);
