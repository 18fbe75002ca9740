// The shared library runs nothing of its own when it is loaded or unloaded; its exports live in
// the module folders. On Windows the DLL entry point only disables thread attach/detach calls.
#if defined(_WIN32)
#include <windows.h>
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
#endif
