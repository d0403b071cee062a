// The pointer host of loader_wince: the two property roles' bodies and the gate that lets
// the window pass pointer messages on only while it is active.
#pragma once

int WincePointerGetInt(int property);
int WincePointerSetInt(int property, int value);

// The pointer gate: on (as at program start), button and motion messages reach the Pointer
// module.
void PointerGateOn();
void PointerGateOff();
int PointerGateIsOn();
