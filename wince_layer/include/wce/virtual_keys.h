// Virtual-key codes: the generic keys and the phone keypad's aliases of them. Digits and
// letters are their own characters ('0'..'9', 'A'..'Z'); VK_T0..VK_T9 are the digits.
#pragma once

namespace wce {

enum : UINT {
  VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
  VK_ESCAPE = 0x1B, VK_CONVERT = 0x1C, VK_SPACE = 0x20, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
  VK_DOWN = 0x28, VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B,
  VK_SUBTRACT = 0x6D,
  VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73, VK_F5 = 0x74, VK_F6 = 0x75, VK_F7 = 0x76,
  VK_F8 = 0x77, VK_F9 = 0x78, VK_F10 = 0x79, VK_F11 = 0x7A, VK_F20 = 0x83, VK_F21 = 0x84,
  VK_F23 = 0x86, VK_OEM_2 = 0xBF, VK_PROCESSKEY = 0xE5,

  // The phone keypad.
  VK_TSOFT1 = VK_F1, VK_TSOFT2 = VK_F2, VK_TTALK = VK_F3, VK_TEND = VK_F4,
  VK_THOME = VK_LWIN, VK_TBACK = VK_ESCAPE, VK_TACTION = VK_RETURN, VK_TRECORD = VK_F10,
  VK_TVOLUMEUP = VK_F6, VK_TVOLUMEDOWN = VK_F7,
  VK_TUP = VK_UP, VK_TDOWN = VK_DOWN, VK_TLEFT = VK_LEFT, VK_TRIGHT = VK_RIGHT,
  VK_T0 = '0', VK_TSTAR = VK_F8, VK_TPOUND = VK_F9, VK_SYMBOL = VK_F11,
  // Sent beside an arrow or the action key by the navigation pad, not keys of their own.
  VK_ROCKER = VK_F20, VK_DPAD = VK_F21, VK_ACTION = VK_F23,
  // The application buttons; a soft key given to button n sends VK_APP1 + n - 1.
  VK_APP1 = 0xC1, VK_APP2 = 0xC2, VK_APP3 = 0xC3, VK_APP4 = 0xC4, VK_APP5 = 0xC5, VK_APP6 = 0xC6,
};

}  // namespace wce
