// A forgiving HTML tokenizer: splits text into tags, with their parameters,
// and text runs with their character entities decoded. Text inside PRE
// keeps its blanks, tabs and line breaks (as LF); elsewhere they become
// single blanks. It makes no attempt
// to understand the document; the HTML view takes from it what helps the
// user recognise a found file's content.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One parameter of a tag.
struct THtmlParameter {
  // As written in the tag: name, "=" and value, quotes included.
  std::u16string Raw;
  // The text before the first "=".
  std::u16string Name;
  // The text after the first "=", without its double quotes.
  std::u16string Value;
};

enum class THtmlKind { Text = 0, Tag = 1 };

// One item of the document: a tag or a run of text.
class THtmlInfo {
 public:
  explicit THtmlInfo(THtmlKind kind) : Kind(kind) {}

  THtmlKind Kind;
  // The tag's first word in upper case; empty for text.
  std::u16string TagName;
  // The characters between "<" and ">" of a tag, the run of a text item.
  std::u16string RawText;

  int GetParamCount() const { return static_cast<int>(params_.size()); }
  // A copy of parameter i (0 ... GetParamCount() - 1).
  THtmlParameter GetParams(int i) const { return params_.at(static_cast<size_t>(i)); }
  // Appends an empty parameter and returns it.
  THtmlParameter& CreateNewParam() { return params_.emplace_back(); }

  // Splits a tag's raw text into its name and parameters; a comment keeps
  // its text, without the dashes, as the raw text of one parameter.
  void ParseTag();
  // Decodes the character entities of a text item's raw text.
  void SetEntities();

 private:
  std::vector<THtmlParameter> params_;
};

class THyperParse {
 public:
  // Receives each item once it is complete.
  using TItemSink = std::function<void(THtmlInfo&)>;

  // Without a sink the items are kept in the item list; with one they go to
  // the sink and the list stays empty, so a long document is not held twice.
  explicit THyperParse(TItemSink sink = {}) : sink_(std::move(sink)) {}

  // Tokenises the whole text: Feed and Finish.
  void Execute(std::u16string_view text);
  // Tokenises the next piece of the text; an item may go on in the next.
  void Feed(std::u16string_view text);
  // Completes the last item.
  void Finish();

  int GetCount() const { return static_cast<int>(items_.size()); }
  // Item i (0 ... GetCount() - 1).
  const THtmlInfo& GetIndex(int i) const { return *items_.at(static_cast<size_t>(i)); }

 private:
  void StartItem(THtmlKind kind);
  void CompleteItem();

  TItemSink sink_;
  std::vector<std::unique_ptr<THtmlInfo>> items_;
  std::unique_ptr<THtmlInfo> current_;
  bool inTag_ = false;
  // Inside PRE: the text keeps its blanks and line breaks.
  bool pre_ = false;
  // The last character fed was a CR.
  bool lastCr_ = false;
};

// The character of a numeric entity's number, as the entity decoding gives
// it: blanks for 0 to 32 and 160, Windows-1252 up to 255, the Unicode
// character above (a surrogate pair beyond U+FFFF; U+FFFD for a surrogate
// or a number beyond U+10FFFF).
std::u16string HtmlEntityChar(int number);
