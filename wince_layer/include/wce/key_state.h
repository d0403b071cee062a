// The asynchronous key state: whether a key is down now, whatever the message queues hold.
#pragma once

namespace wce {

typedef int16_t SHORT;
// Bit 15 (the sign) set while the key is down; bit 0 set when it was pressed since the last
// call asked (not kept here: always clear).
SHORT GetAsyncKeyState(int vk);

}  // namespace wce
