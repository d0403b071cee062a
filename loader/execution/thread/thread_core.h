// Thread core: application threads, handle pools and the application lock.
#pragma once

int ThreadCoreInit();
void ThreadCoreTerminate();
// Waits for the application's other threads at the end of a run.
void ThreadWaitForOthers();
