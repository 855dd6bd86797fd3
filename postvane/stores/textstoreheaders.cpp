/*
 * Sorts header lines into four values of bounded size. TakeLine notes in last_ which value a line
 * has set, and a continuation line is appended to that one, so lines must arrive in their order in
 * the header block.
 */
#include "postvane/stores/textstoreheaders.h"

#include "postvane/stores/storelines.h"

std::string* TextStoreHeaders::ValueOf(Field field) {
  switch (field) {
    case Field::kSubject:
      return &subject_;
    case Field::kDate:
      return &date_;
    case Field::kFrom:
      return &from_;
    case Field::kTo:
      return &to_;
    case Field::kNone:
      break;
  }
  return nullptr;
}

size_t TextStoreHeaders::CapacityOf(Field field) { return field == Field::kDate ? kShortValue : kLongValue; }

void TextStoreHeaders::SetDate(std::string_view date) { date_ = Capped(date, kShortValue); }

void TextStoreHeaders::TakeLine(std::string_view line) {
  if (IsContinuationLine(line)) {
    if (std::string* value = ValueOf(last_)) AppendContinuation(*value, line, CapacityOf(last_));
    return;
  }
  static constexpr struct {
    std::string_view name;
    Field field;
  } kFields[] = {
      {"Subject: ", Field::kSubject}, {"Date: ", Field::kDate}, {"To: ", Field::kTo}, {"From: ", Field::kFrom}};
  // Reset before the search, so that continuation lines of a skipped field are dropped instead of
  // being added to an earlier value.
  last_ = Field::kNone;
  for (const auto& f : kFields) {
    const std::string_view value = FieldValue(line, f.name);
    // A known name with nothing after it counts as no match and leaves an earlier value in place.
    if (value.empty()) continue;
    *ValueOf(f.field) = Capped(value, CapacityOf(f.field));
    last_ = f.field;
    return;
  }
}
