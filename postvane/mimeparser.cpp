#include "postvane/mimeparser.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "postvane/gmimeinit.h"
#include "postvane/rfc2047.h"
#include "postvane/stringutils.h"

namespace {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

struct ParserOptionsFree {
  void operator()(GMimeParserOptions* p) const { g_mime_parser_options_free(p); }
};

std::string OrEmpty(const char* s) { return s ? std::string(s) : std::string(); }

// A raw header value without its line breaks and outer blanks.
std::string Unfold(const char* raw) {
  std::string v;
  for (const char* p = raw ? raw : ""; *p; ++p)
    if (*p != '\r' && *p != '\n') v.push_back(*p);
  const size_t first = v.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = v.find_last_not_of(" \t");
  return v.substr(first, last - first + 1);
}

struct OffsetField {
  gint64 offset;
  MimeField field;
};

void AppendFields(GMimeObject* object, std::vector<OffsetField>& out) {
  GMimeHeaderList* list = g_mime_object_get_header_list(object);
  if (!list) return;
  const int count = g_mime_header_list_get_count(list);
  for (int i = 0; i < count; ++i) {
    GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
    if (!header) continue;
    MimeField field;
    field.name = OrEmpty(g_mime_header_get_raw_name(header));
    DecodedHeader decoded = DecodeEncodedWords(Unfold(g_mime_header_get_raw_value(header)));
    field.value = std::move(decoded.text);
    field.charset = std::move(decoded.charset);
    out.push_back(OffsetField{g_mime_header_get_offset(header), std::move(field)});
  }
}

std::vector<MimeField> FieldsOf(GMimeObject* object) {
  std::vector<OffsetField> fields;
  AppendFields(object, fields);
  std::vector<MimeField> out;
  out.reserve(fields.size());
  for (OffsetField& f : fields) out.push_back(std::move(f.field));
  return out;
}

// GMime keeps the Content-* fields of a message with its top part; merged by
// their position they give the message's fields in the order written.
std::vector<MimeField> MessageFields(GMimeMessage* message) {
  std::vector<OffsetField> fields;
  AppendFields(GMIME_OBJECT(message), fields);
  if (GMimeObject* top = g_mime_message_get_mime_part(message)) AppendFields(top, fields);
  std::stable_sort(fields.begin(), fields.end(),
                   [](const OffsetField& a, const OffsetField& b) { return a.offset < b.offset; });
  std::vector<MimeField> out;
  out.reserve(fields.size());
  for (OffsetField& f : fields) out.push_back(std::move(f.field));
  return out;
}

std::string StreamBytes(GMimeStream* stream) {
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
  if (!bytes || bytes->len == 0) return {};
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// Where the body of a part begins in text: after the empty line that ends
// the header block holding the part's fields. npos when the parser did not
// tell where the fields are.
size_t BodyStart(GMimeObject* object, std::string_view text) {
  GMimeHeaderList* list = g_mime_object_get_header_list(object);
  const int count = list ? g_mime_header_list_get_count(list) : 0;
  gint64 last = -1;
  for (int i = 0; i < count; ++i)
    if (GMimeHeader* header = g_mime_header_list_get_header_at(list, i))
      last = std::max(last, g_mime_header_get_offset(header));
  if (last < 0 || static_cast<uint64_t>(last) >= text.size()) return std::string_view::npos;
  for (size_t at = static_cast<size_t>(last); at < text.size();) {
    const size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) return text.size();
    const size_t next = lf + 1;
    if (next < text.size() && text[next] == '\n') return next + 1;
    if (next + 1 < text.size() && text[next] == '\r' && text[next + 1] == '\n') return next + 2;
    at = next;
  }
  return text.size();
}

// The bytes of an embedded message as the text holds them: from the end of
// its part's header block to the line break before the next boundary line of
// the multipart that holds it (or to the end of the text). nullopt when the
// parser did not tell where the part is.
std::optional<std::string> StoredMessageBytes(GMimeObject* part, GMimeMultipart* parent, std::string_view text) {
  const size_t start = BodyStart(part, text);
  if (start == std::string_view::npos) return std::nullopt;
  size_t end = text.size();
  const char* boundary = parent ? g_mime_multipart_get_boundary(parent) : nullptr;
  if (boundary && *boundary) {
    const std::string line = std::string("\n--") + boundary;
    // The body may be empty, its boundary line then right after the header
    // block's empty line.
    const size_t at = text.find(line, start - 1);
    if (at != std::string_view::npos) {
      end = std::max(at, start);
      if (end > start && text[end - 1] == '\r') --end;
    }
  }
  return std::string(text.substr(start, end - start));
}

std::string ContentOf(GMimeObject* object, GMimeMultipart* parent, std::string_view text) {
  GRef<GMimeStream> stream(g_mime_stream_mem_new());
  if (GMIME_IS_PART(object)) {
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
    if (content) g_mime_data_wrapper_write_to_stream(content, stream.get());
  } else if (GMIME_IS_MESSAGE_PART(object)) {
    if (std::optional<std::string> stored = StoredMessageBytes(object, parent, text)) return std::move(*stored);
    GMimeMessage* embedded = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    if (embedded) g_mime_object_write_to_stream(GMIME_OBJECT(embedded), nullptr, stream.get());
  }
  return StreamBytes(stream.get());
}

MimeLeaf LeafOf(GMimeObject* object, GMimeMultipart* parent, std::string_view text) {
  MimeLeaf leaf;
  leaf.fields = FieldsOf(object);
  GMimeContentType* type = g_mime_object_get_content_type(object);
  leaf.mediaType = type ? AsciiLower(OrEmpty(g_mime_content_type_get_media_type(type))) : "text";
  leaf.content = ContentOf(object, parent, text);
  leaf.name = OrEmpty(g_mime_object_get_content_type_parameter(object, "name"));
  leaf.charset = OrEmpty(g_mime_object_get_content_type_parameter(object, "charset"));
  if (GMimeContentDisposition* disp = g_mime_object_get_content_disposition(object)) {
    leaf.disposition = AsciiLower(OrEmpty(g_mime_content_disposition_get_disposition(disp)));
    leaf.filename = OrEmpty(g_mime_content_disposition_get_parameter(disp, "filename"));
  }
  return leaf;
}

// Walks the part tree without recursion; GMime bounds its depth. text is
// the text the parser read.
std::vector<MimeLeaf> LeavesOf(GMimeObject* top, std::string_view text) {
  std::vector<MimeLeaf> leaves;
  std::vector<std::pair<GMimeObject*, GMimeMultipart*>> pending;
  if (top) pending.emplace_back(top, nullptr);
  while (!pending.empty()) {
    const auto [object, parent] = pending.back();
    pending.pop_back();
    if (!GMIME_IS_MULTIPART(object)) {
      leaves.push_back(LeafOf(object, parent, text));
      continue;
    }
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    for (int i = g_mime_multipart_get_count(multipart) - 1; i >= 0; --i) {
      GMimeObject* child = g_mime_multipart_get_part(multipart, i);
      if (child) pending.emplace_back(child, multipart);
    }
  }
  return leaves;
}

// GMime keeps a few hundred bytes for every header field and a few
// kilobytes for every part, so a message of very many short fields or parts
// takes many times its own size. Past a budget that grows with the message,
// further header lines are left out and the text ends before the next
// boundary line, which keeps the parse within a few times the message's size.
constexpr size_t kBaseHeaderLines = 4096;
constexpr size_t kBytesPerHeaderLine = 256;
constexpr size_t kBaseParts = 1024;
constexpr size_t kBytesPerPart = 1024;
constexpr size_t kMaxBoundaries = 4096;

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The boundary parameter of a header line, when it has one.
std::optional<std::string> BoundaryOf(std::string_view line) {
  const std::string lower = AsciiLower(line.substr(0, 4096));
  const size_t at = lower.find("boundary=");
  if (at == std::string::npos) return std::nullopt;
  std::string_view rest = line.substr(at + 9);
  std::string value;
  if (!rest.empty() && rest.front() == '"') {
    const size_t close = rest.find('"', 1);
    value = std::string(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  } else {
    size_t end = 0;
    while (end < rest.size() && !IsBlankChar(rest[end]) && rest[end] != ';') ++end;
    value = std::string(rest.substr(0, end));
  }
  if (value.empty()) return std::nullopt;
  return value;
}

// What a line is to the boundaries: "--" and one of them opens a part, the
// same with "--" after it closes the parts; blanks at its end do not count.
enum class BoundaryLine { kNone, kOpening, kClosing };

BoundaryLine KindOfLine(std::string_view line, const std::unordered_set<std::string>& boundaries) {
  if (line.size() < 3 || line[0] != '-' || line[1] != '-') return BoundaryLine::kNone;
  std::string_view rest = line.substr(2);
  while (!rest.empty() && IsBlankChar(rest.back())) rest.remove_suffix(1);
  if (boundaries.count(std::string(rest))) return BoundaryLine::kOpening;
  if (rest.size() > 2 && rest.substr(rest.size() - 2) == "--" &&
      boundaries.count(std::string(rest.substr(0, rest.size() - 2))))
    return BoundaryLine::kClosing;
  return BoundaryLine::kNone;
}

// The text GMime is given when the message holds more header lines or parts
// than its budget or a header line longer than kMaxHeaderLineBytes (no text
// when it is within its budget), and how much was left out.
struct LimitedText {
  std::optional<std::string> text;
  size_t headerLinesLeftOut = 0;
  size_t headerLinesCut = 0;
  size_t partsLeftOut = 0;
};

// What the lines of a header block say about the body after it: whether it
// is a message of its own, whose header block follows. GMime parses a body
// of type message/rfc822, message/global or message/news as an embedded
// message unless a transfer encoding (base64, quoted-printable) hides it.
class HeaderBlock {
 public:
  void Start() { *this = HeaderBlock(); }
  void TakeLine(std::string_view line) {
    if (line.empty() || (line[0] != ' ' && line[0] != '\t')) {
      const std::string name = AsciiLower(line.substr(0, line.find(':')).substr(0, 32));
      field_ = name == "content-type" ? Field::kType : name == "content-transfer-encoding" ? Field::kEncoding
                                                                                          : Field::kOther;
    }
    if (field_ == Field::kOther) return;
    const std::string lower = AsciiLower(line.substr(0, 4096));
    const auto has = [&lower](const char* what) { return lower.find(what) != std::string::npos; };
    if (field_ == Field::kType && (has("message/rfc822") || has("message/global") || has("message/news")))
      message_ = true;
    if (field_ == Field::kEncoding && (has("base64") || has("quoted-printable"))) encoded_ = true;
  }
  // True when the body is an embedded message.
  bool BodyIsMessage() const { return message_ && !encoded_; }

 private:
  enum class Field { kOther, kType, kEncoding };
  Field field_ = Field::kOther;  // the field the last line belongs to
  bool message_ = false;         // the block declares an embedded message
  bool encoded_ = false;         // and a transfer encoding for it
};

// The parts that begin at or after start: the boundary lines that open a part
// (not the closing ones).
size_t PartsFrom(std::string_view text, size_t start, const std::unordered_set<std::string>& boundaries) {
  size_t parts = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    const size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    if (KindOfLine(text.substr(start, end - start), boundaries) == BoundaryLine::kOpening) ++parts;
    start = end;
  }
  return parts;
}

// The bytes of the LF or CR LF that ends line (0 when none does).
size_t LineEndSize(std::string_view line) {
  if (line.empty() || line.back() != '\n') return 0;
  return line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1;
}

// The header lines past the budget left out, header lines longer than
// kMaxHeaderLineBytes cut, the text cut before the boundary line past the
// budget. The header blocks of embedded messages count like the message's
// own.
LimitedText LimitStructure(std::string_view text) {
  const size_t headerBudget = kBaseHeaderLines + text.size() / kBytesPerHeaderLine;
  const size_t partBudget = kBaseParts + text.size() / kBytesPerPart;
  std::unordered_set<std::string> boundaries;
  LimitedText result;
  std::optional<std::string>& copy = result.text;
  size_t copied = 0;  // text before this offset is in copy (or needs no copy)
  auto leaveOut = [&](size_t start, size_t end) {
    if (!copy) {
      copy.emplace();
      copy->reserve(text.size());
    }
    copy->append(text.substr(copied, start - copied));
    copied = end;
  };
  bool inHeader = true;
  HeaderBlock block;
  size_t headerLines = 0;
  size_t parts = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t lf = text.find('\n', start);
    const size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    const std::string_view line = text.substr(start, end - start);
    if (inHeader) {
      if (line == "\n" || line == "\r\n") {
        // An embedded message's header block follows its part's.
        inHeader = block.BodyIsMessage();
        block.Start();
      } else if (++headerLines > headerBudget) {
        leaveOut(start, end);
        ++result.headerLinesLeftOut;
      } else {
        block.TakeLine(line);
        if (boundaries.size() < kMaxBoundaries) {
          if (std::optional<std::string> boundary = BoundaryOf(line)) boundaries.insert(std::move(*boundary));
        }
        if (line.size() > kMaxHeaderLineBytes) {
          // The line's start and its line end stay.
          leaveOut(start + kMaxHeaderLineBytes, end - LineEndSize(line));
          ++result.headerLinesCut;
        }
      }
    } else if (!boundaries.empty() && KindOfLine(line, boundaries) != BoundaryLine::kNone) {
      if (++parts > partBudget) {
        leaveOut(start, text.size());
        result.partsLeftOut = PartsFrom(text, start, boundaries);
        break;
      }
      inHeader = true;
      block.Start();
    }
    start = end;
  }
  if (copy) copy->append(text.substr(std::min(copied, text.size())));
  return result;
}

// GMime searches a header value from every "=?" to the value's end for the
// "?=" that closes an encoded word, so a value with many "=?" after its last
// "?=" costs time that grows with the square of its length. Where that
// search would exceed a budget, the "=?" are broken up as "=_"; no mail
// program writes such values.
constexpr size_t kScanBudget = size_t{1} << 22;

// The end of the logical line (a line and its continuation lines) at start.
size_t LogicalLineEnd(std::string_view text, size_t start) {
  size_t end = start;
  while (true) {
    end = text.find('\n', end);
    if (end == std::string_view::npos) return text.size();
    ++end;
    if (end >= text.size() || (text[end] != ' ' && text[end] != '\t')) return end;
  }
}

// Breaks up the unterminated "=?" of text[start, end) when needed.
void DefuseLine(std::string_view text, size_t start, size_t end, std::optional<std::string>& copy) {
  const std::string_view line = text.substr(start, end - start);
  // Most lines hold no "=?" at all; this search is the cheap one.
  if (line.find("=?") == std::string_view::npos) return;
  const size_t lastClose = line.rfind("?=");
  const size_t from = lastClose == std::string_view::npos ? 0 : lastClose + 1;
  size_t cost = 0;
  for (size_t i = line.find("=?", from); i != std::string_view::npos; i = line.find("=?", i + 2))
    cost += line.size() - i;
  if (cost <= kScanBudget) return;
  if (!copy) copy.emplace(text);
  for (size_t i = line.find("=?", from); i != std::string_view::npos; i = line.find("=?", i + 2))
    (*copy)[start + i + 1] = '_';
}

// The text GMime is given: text itself, or a copy with unterminated
// encoded-word starts broken up where they would cost too much.
std::optional<std::string> DefuseUnterminatedWords(std::string_view text) {
  std::optional<std::string> copy;
  for (size_t start = 0; start < text.size();) {
    const size_t end = LogicalLineEnd(text, start);
    DefuseLine(text, start, end, copy);
    start = end;
  }
  return copy;
}

// A memory stream that reads text in place, without a copy. GMime only
// reads it; the message made from it may refer to it, so text must outlive
// the message.
GRef<GMimeStream> StreamOver(std::string_view text) {
  // The array's data is text's own: the stream does not own the array, and
  // the array gives its data back unfreed.
  GByteArray* bytes = g_byte_array_new_take(reinterpret_cast<guint8*>(const_cast<char*>(text.data())), text.size());
  GRef<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(bytes));
  g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.get()), FALSE);
  g_object_set_data_full(G_OBJECT(stream.get()), "postvane-text",
                         bytes, [](gpointer array) { g_byte_array_free(static_cast<GByteArray*>(array), FALSE); });
  return stream;
}

GRef<GMimeMessage> Construct(std::string_view text, GMimeParserOptions* options) {
  GRef<GMimeStream> stream = StreamOver(text);
  GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
  return GRef<GMimeMessage>(g_mime_parser_construct_message(parser.get(), options));
}

// The parser options of every message, made once: undeclared 8-bit
// parameter values (file names) are UTF-8 or else the Windows-1252 text of
// Western mail programs. GMime only reads them while parsing.
GMimeParserOptions* ParserOptions() {
  static const std::unique_ptr<GMimeParserOptions, ParserOptionsFree> options = [] {
    std::unique_ptr<GMimeParserOptions, ParserOptionsFree> made(g_mime_parser_options_new());
    const char* fallback[] = {"utf-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(made.get(), fallback);
    return made;
  }();
  return options.get();
}

}  // namespace

MimeMessage ParseMimeMessage(std::string_view original) {
  EnsureGMimeInitialized();
  const LimitedText limited = LimitStructure(original);
  const std::string_view within = limited.text ? std::string_view(*limited.text) : original;
  const std::optional<std::string> defused = DefuseUnterminatedWords(within);
  const std::string_view text = defused ? std::string_view(*defused) : within;
  // Declared before the message, which may refer to it.
  std::string withEmptyHeader;
  std::string_view parsed = text;
  GRef<GMimeMessage> message = Construct(text, ParserOptions());
  if (!message) {
    // GMime finds no message when the text does not begin with a header
    // field; then the whole text is the body of a message without fields.
    withEmptyHeader.reserve(text.size() + 1);
    withEmptyHeader.push_back('\n');
    withEmptyHeader.append(text.data(), text.size());
    message = Construct(withEmptyHeader, ParserOptions());
    parsed = withEmptyHeader;
  }
  MimeMessage result;
  result.headerLinesLeftOut = limited.headerLinesLeftOut;
  result.headerLinesCut = limited.headerLinesCut;
  result.partsLeftOut = limited.partsLeftOut;
  if (!message) return result;
  result.fields = MessageFields(message.get());
  result.leaves = LeavesOf(g_mime_message_get_mime_part(message.get()), parsed);
  return result;
}
