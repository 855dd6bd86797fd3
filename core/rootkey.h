// The predefined roots of the user-settings tree, numbered as the Windows
// registry's root keys, so that a settings file can name them.
#pragma once

#include <cstdint>

enum class TRootKey : uint32_t {
  ClassesRoot = 0x80000000u,
  CurrentUser = 0x80000001u,
  LocalMachine = 0x80000002u,
  Users = 0x80000003u,
  CurrentConfig = 0x80000005u,
};
