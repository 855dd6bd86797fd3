// Whether the program runs from a U3 smart drive, as the U3 host tells it
// through the environment, and where it keeps its options there.
#pragma once

#include <string>

struct TU3Info {
  bool available = false;    // U3_IS_DEVICE_AVAILABLE is not empty
  std::string appDataPath;   // U3_APP_DATA_PATH, only when available
};

// Reads the two variables now.
TU3Info ReadU3Info();

// The values read at the first call, kept for the run.
bool IsU3DeviceAvailable();
// The U3 application data folder + "/options.ini" (UTF-8).
std::string GetU3OptionsFile();
