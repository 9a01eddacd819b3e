/* Hangs on purpose, the way a deadlock does: the main thread waits for a
   worker that waits for a lock the main thread holds. The watchdog's test
   checks that a hung program is ended and that both stacks are printed. */
#include <windows.h>

static CRITICAL_SECTION lock;
static HANDLE workerHasStarted;

static DWORD WINAPI WorkerTakesTheLock(void* unused) {
  (void)unused;
  SetEvent(workerHasStarted);
  EnterCriticalSection(&lock);
  LeaveCriticalSection(&lock);
  return 0;
}

__attribute__((noinline)) static void MainWaitsForTheWorker(HANDLE worker) {
  WaitForSingleObject(worker, INFINITE);
}

int WINAPI wWinMain(HINSTANCE a, HINSTANCE b, PWSTR c, int d) {
  (void)a; (void)b; (void)c; (void)d;
  InitializeCriticalSection(&lock);
  workerHasStarted = CreateEventW(NULL, TRUE, FALSE, NULL);
  EnterCriticalSection(&lock);
  HANDLE worker = CreateThread(NULL, 0, WorkerTakesTheLock, NULL, 0, NULL);
  WaitForSingleObject(workerHasStarted, INFINITE);
  MainWaitsForTheWorker(worker);
  return 0;
}
