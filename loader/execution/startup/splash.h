// The application's own splash screen while its image loads.
#pragma once

// Progress 0-100; -1 shows the splash at once, -2 waits out its minimum time.
void SplashProgress(int progress);
