// Display text of a Windows FILETIME value (100-ns steps since 1601, UTC) as
// the message lists of the mail-store readers show it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The time in local time as "YYYY/MM/DD HH:MM:SS". Reads 8 bytes,
// little-endian, at filetime. Never throws: gives "Error converting to local
// time !" when the time has no local form (before 1601 in local time),
// "Error converting to system time !" when it has no calendar form (local
// FILETIME values from 2^63 on, in the year 30828).
std::string FileTime2String(const void* filetime);
// The same for a FILETIME value already in a register.
std::string FileTime2String(uint64_t filetime);

// The FILETIME value as seconds since 1970-01-01 UTC.
time_t FileTimeToUnixSeconds(uint64_t filetime);
