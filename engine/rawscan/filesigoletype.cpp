// The document type of a compound file, told by the names of the streams
// directly below its root storage.

#include "core/textconv.h"
#include "engine/rawscan/filesigdatabase.h"
#include "engine/rawscan/storage.h"

namespace {

struct TOleStreamType {
  const char* stream;
  const char* type;
};

// Names compare exactly and case-sensitively ("Contents" and "CONTENTS" differ).
constexpr TOleStreamType kOleStreamTypes[] = {
    {"WordDocument", "DOC"},        {"Workbook", "XLS"},           {"PP40", "PPT"},
    {"PowerPoint Document", "PPT"}, {"Contents", "PPF"},           {"PageMaker", "P65"},
    {"LtfMainImage", "UFO"},        {"MN0", "WDB"},                {"CONTENTS", "WPS"},
    {"VisioDocument", "VSD"},       {"StarDrawDocument3", "SDA"},  {"StarWriterDocument", "SDW"},
    {"StarCalcDocument", "VOR"},
};

const char* TypeOfStream(const std::string& name) {
  for (const TOleStreamType& t : kOleStreamTypes)
    if (name == t.stream) return t.type;
  return nullptr;
}

}  // namespace

bool TFileSigDataBase::GetOleDocumentType(const uint8_t* data, int64_t length, std::string* type) {
  if (!data || length <= 0) return false;
  TStorage storage;
  if (!storage.OpenFromMemory(data, static_cast<size_t>(length))) return false;
  for (const TStorageElement& element : storage.EnumElements()) {
    if (element.Type != TStorageElementType::Stream) continue;
    if (const char* t = TypeOfStream(Utf16ToUtf8(element.Name))) {
      *type = t;
      return true;
    }
  }
  return false;
}
