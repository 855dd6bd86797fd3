// The operating-system family flags that select between the NT and the
// Windows 9x code paths of the sector I/O. On Linux the NT paths are the
// native ones; the 9x paths run over an emulation and are chosen only when a
// test (or the RECOVERY_OS=9x environment variable) asks for them.
#pragma once

enum class OsFamily { NT, Win9x, Win95OSR2 };

// The NT family (the default).
bool IsWinNT();
// Windows 95 OSR2 or a later 9x version.
bool IsWin95OSR2();
// Major version 6; never true here.
bool IsVista();

// Forces the family (tests); the default is read once from RECOVERY_OS.
void SetOsFamily(OsFamily family);
OsFamily CurrentOsFamily();
