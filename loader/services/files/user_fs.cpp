// Application file systems: none can be registered yet.
#include "files/user_fs.h"

void UserFsClearAll() {}
