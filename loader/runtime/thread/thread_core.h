// Thread core: application threads, handle pools and the application lock.
#pragma once

int ThreadCoreInit();
void ThreadCoreTerminate();
// Waits for the application's other threads at the end of a run.
void ThreadWaitForOthers();
// Ends the application from the calling thread (device exit); does not return.
[[noreturn]] void ThreadEndApplication();

// What the thread core needs of the start-up above it, registered there at start-up.
struct ThreadHooks {
  // Leaves the application from wherever it runs, back to the loader side; does not return.
  void (*endApplication)() = nullptr;
};
// NULL (or a NULL member): ending the application ends the process.
void ThreadSetHooks(const ThreadHooks* hooks);
// 1 when application threads other than the main thread exist.
int ThreadOthersExist();
// Wakes every thread waiting in a yield.
void ThreadWakeAll();
// 1 when the calling thread is registered with the thread core.
int ThreadHasBookkeeping();
// 1 when the calling thread has been asked to cancel.
int ThreadCancelPending();
// Clears the calling thread's wake-posted byte before it waits.
void ThreadClearWakePosted();
