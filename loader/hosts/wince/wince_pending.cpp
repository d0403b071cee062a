// Bodies of the services above whose concerns have not landed yet: each does nothing or
// answers "none", never success for work it did not do.
#include "wince_services.h"

void DisplayClearScreen(int) {}
void GdiRepaint() {}
int DisplaySetFixedOrientation() { return 0; }
int DisplayRestoreOrientation() { return 0; }
void DisplayRecreate() {}
int DisplayPanelTurn() { return 0; }
