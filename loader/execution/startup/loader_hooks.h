// The loader's side of the hooks the layers below declare: what the Device module, the thread
// core and (through the runtime) the foundation call in the layers above them.
#pragma once

// Registers them all; the start-up calls it before the first module starts.
void LoaderHooksInstall();
