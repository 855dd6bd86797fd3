// Runs mail_oracle.py (Python's email package) on a file and reads its
// answer: one record per line, a name followed by hex-encoded values ("-"
// for an empty one).
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace postvane_test {

struct OracleRecord {
  std::string name;
  std::vector<std::string> values;  // decoded from hex
};

inline std::string FromHex(const std::string& hex) {
  std::string out;
  if (hex == "-") return out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The records the oracle prints for mode ("mail" or "header") and files;
// empty when python3 fails.
inline std::vector<OracleRecord> RunOracle(const std::string& mode, const std::vector<std::string>& files) {
  std::string out;
  std::vector<std::string> argv = {"python3", std::string(TEST_SOURCE_DIR) + "/tests/postvane/mail_oracle.py", mode};
  argv.insert(argv.end(), files.begin(), files.end());
  if (testsupport::Run(argv, &out) != 0) return {};
  std::vector<OracleRecord> records;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    OracleRecord record;
    words >> record.name;
    std::string hex;
    while (words >> hex) record.values.push_back(FromHex(hex));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace postvane_test
