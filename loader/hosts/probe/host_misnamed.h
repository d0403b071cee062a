// A header whose roles break the naming rule, for the role check's own test: the first is
// named after it, the second runs its word into the next and the third names another header.
#pragma once

int HostMisnamedProbe();
int HostMisnamedly();
int HostPlatformProbe();
