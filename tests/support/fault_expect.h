// How a memory fault ends a death-test child: the sanitizers of the host build catch the
// signal and exit with 1 after their report; the ARM build dies of the signal itself.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#if defined(N7Q_HOST_BUILD)
#define N7Q_FAULT_EXIT ::testing::ExitedWithCode(1)
#define N7Q_FAULT_TEXT "SEGV"
#else
#define N7Q_FAULT_EXIT ::testing::KilledBySignal(SIGSEGV)
#define N7Q_FAULT_TEXT ""
#endif
