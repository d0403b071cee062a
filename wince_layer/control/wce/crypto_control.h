// What CryptoAPI holds for the program.
#pragma once

namespace wce {

// Providers, hash objects and keys not yet released or destroyed.
int WinceCryptOpenObjects();

}  // namespace wce
