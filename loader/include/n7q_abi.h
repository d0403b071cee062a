// Calling convention between application images and the loader.
//
// Images use the base ARM procedure call standard (floats in core registers); the loader
// itself is built hard-float. Every function an image calls (export slots, extension tables,
// allocator hooks) and every application function the loader calls carries N7Q_APPCALL.
#pragma once

#include <stdint.h>

#if defined(__arm__)
#define N7Q_APPCALL __attribute__((pcs("aapcs")))
#else
#define N7Q_APPCALL
#endif
