// Fibres: second stacks on the same thread.
#pragma once

struct FibreRecord;

int FibreInit();
void FibreTerminate();
FibreRecord* FibreCurrent();
