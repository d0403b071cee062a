// The SDL sound output's own steps, beside its roles (tests reach them too).
#pragma once

// The SDL buffer for a rate: rate / 8 when that is a power of two, else twice the next power
// of two above it.
int SoundBufferSamples(int rate);
// Opens (or opens again) with the stored stereo request and the configured rate: 1 / 0.
int SoundOpen();
