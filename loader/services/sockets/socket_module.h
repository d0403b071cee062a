// Socket module.
#pragma once

int SocketInit();
void SocketStop();
