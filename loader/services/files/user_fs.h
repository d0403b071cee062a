// Application-registered file systems and memory files.
#pragma once

// Removes every application file system (after each run and at the File module's stop).
void UserFsClearAll();
