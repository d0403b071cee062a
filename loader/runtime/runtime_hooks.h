// The runtime's side of the hooks the foundation declares (the Memory module's application
// calls, the reporter's event dispatch, the loader clock).
#pragma once

// Fills and registers them; the start-up calls it before the first module starts.
void RuntimeHooksInstall();
