// The header values that the text-store readers take for a message's row,
// gathered line by line from its header block.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class TextStoreHeaders {
 public:
  // Capacities of the values, in bytes.
  static constexpr size_t kLongValue = 2047;  // subject, "From: " and "To: " values
  static constexpr size_t kShortValue = 199;  // date, names, addresses

  // Takes one line of the header block: a "Subject: ", "Date: ", "To: " or
  // "From: " line sets its value; a line beginning with a blank or tab
  // continues the value set by the line above it. Other lines are skipped.
  void TakeLine(std::string_view line);
  // Sets the date (cut to kShortValue).
  void SetDate(std::string_view date);
  // Forgets every value.
  void Clear() { *this = TextStoreHeaders(); }

  const std::string& subject() const { return subject_; }
  const std::string& date() const { return date_; }
  const std::string& from() const { return from_; }
  const std::string& to() const { return to_; }

 private:
  enum class Field { kNone, kSubject, kDate, kFrom, kTo };
  std::string* ValueOf(Field field);
  static size_t CapacityOf(Field field);

  std::string subject_;
  std::string date_;
  std::string from_;
  std::string to_;
  Field last_ = Field::kNone;
};
