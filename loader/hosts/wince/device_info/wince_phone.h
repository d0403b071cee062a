// The SIM's identity and the phone line's number.
#pragma once

#include <stdint.h>

#include "wince_api.h"

// Record 1 of the IMSI file (0x6F07) into buffer (capacity *size); *size := the bytes read.
// 1 on success, 0 otherwise (also without buffer or size).
int SimReadImsiRecord(uint8_t* buffer, uint32_t* size);
// The IMSI's digits as text into buffer (*length bytes, at least 20; cleared first, always
// terminated); *length := the digits. 1 on success, 0 otherwise.
int SimReadImsi(char* buffer, uint32_t* length);
// The number of the cellular line's address (addressPlusOne - 1) into buffer (capacity units,
// "" when it has none). 0 on success, 1 on any failure.
int TapiReadLineNumber(wce::WCHAR* buffer, uint32_t capacity, uint32_t addressPlusOne);
