// The SIM card in the device (a reset puts in an empty card).
#pragma once

namespace wce {

// Without a card SimInitialize fails.
void WinceSimInsert(bool present);
// A file of the card: its type and contents (a dedicated file, a folder, has none).
void WinceSimSetFile(DWORD address, DWORD record_type, const BYTE* bytes, DWORD size);
// SIM handles not yet given back.
int WinceSimOpenHandles();

}  // namespace wce
