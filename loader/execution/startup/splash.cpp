// Splash screen: shown only when a device surface exists, which it does not yet.
#include "startup/splash.h"

void SplashProgress(int progress) {}
