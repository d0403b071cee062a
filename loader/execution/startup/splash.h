// The application's own splash screen while its image loads: a background colour and an
// optional JPEG image from the configuration, held for at least SplashMinDuration.
#pragma once

enum : int { kSplashStart = -1, kSplashLoaded = -2 };

// kSplashStart draws the splash; 0 to about 70 is the reading progress (only a chance to keep
// the device responsive); kSplashLoaded waits out the minimum time and removes the image.
void SplashProgress(int progress);
