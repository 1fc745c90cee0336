// Shared state of the loghint shell extension DLL (Windows only).
#pragma once

#include <windows.h>

// The class identifier of FileInfotipExt: the same in DllGetClassObject and in the
// registry entries, and never to be changed once shells have it registered.
inline constexpr CLSID kClsidFileInfotipExt = {
    0x74a223fa, 0x5b6b, 0x4ba6, {0xb3, 0xdb, 0x37, 0xed, 0x17, 0x6b, 0x44, 0xac}};

// The DLL's own module handle, kept at process attach.
extern HINSTANCE g_module;

// The module lock count: living class factories and handlers, and LockServer locks.
// The DLL may be unloaded only while it is 0.
void moduleLock();
void moduleUnlock();
