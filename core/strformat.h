// printf-style formatting into std::string, used for log lines and messages.
#pragma once

#include <cstdarg>
#include <string>

// Formats like snprintf; the result has no length limit.
std::string StrFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char* fmt, va_list args);
