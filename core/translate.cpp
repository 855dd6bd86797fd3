/*
 * Lists the language files of a folder, makes one of them current and maps English texts to its
 * translations. ReadLanguageInfos must run first, since the switching functions search only the
 * list it fills. SwitchToLanguage then opens the chosen file, and LoadContent turns its [content]
 * section into the lookup table. The free function Translate hands a text to TranslateString of
 * the global object, which brings it into the form of the table's keys before looking it up. A
 * base id of 0 stands for "no language" throughout.
 */
#include "core/translate.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/oeminterfaces.h"
#include "core/placeholders.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/winifile.h"

TTranslation* Translation = nullptr;

namespace {

struct CharsetName {
  const char* name;
  int32_t value;
};

constexpr CharsetName kCharsetNames[] = {
    {"ANSI_CHARSET", 0},          {"DEFAULT_CHARSET", 1},      {"SYMBOL_CHARSET", 2},
    {"MAC_CHARSET", 77},          {"SHIFTJIS_CHARSET", 128},   {"HANGEUL_CHARSET", 129},
    {"JOHAB_CHARSET", 130},       {"GB2312_CHARSET", 134},     {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},       {"TURKISH_CHARSET", 162},    {"VIETNAMESE_CHARSET", 163},
    {"HEBREW_CHARSET", 177},      {"ARABIC_CHARSET", 178},     {"BALTIC_CHARSET", 186},
    {"RUSSIAN_CHARSET", 204},     {"THAI_CHARSET", 222},       {"EASTEUROPE_CHARSET", 238},
    {"OEM_CHARSET", 255},
};

// More [content] entries than any language file holds; a larger
// `appendstringid` is cut to it.
constexpr int32_t kMaxContentEntries = 1 << 16;

constexpr std::u16string_view kInfo = u"languageinfo";
constexpr std::u16string_view kContent = u"content";

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and be
// trimmed as blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlankOrControl(text[b])) ++b;
  while (e > b && IsBlankOrControl(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// Line breaks (CR LF, CR, LF) as the two characters backslash and "n", the
// form in which language files hold them.
std::string EscapeLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // Steps over the LF of a CR LF, so that the pair gives one "\n" and not two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\\n";
    } else if (text[i] == '\n') {
      out += "\\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

// The escapes "\r\n", "\r" and "\n" of a translation as one CR LF each.
std::u16string UnescapeLineBreaks(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size() && (text[i + 1] == u'r' || text[i + 1] == u'n')) {
      // The compare starts at i + 2, which is at most text.size() here, so it cannot throw at the
      // end of the text.
      bool pair = text[i + 1] == u'r' && text.compare(i + 2, 2, u"\\n") == 0;
      out += u"\r\n";
      // Together with the loop's own ++i this skips four characters for "\r\n" and two for a
      // single escape.
      i += pair ? 3 : 1;
    } else {
      out += text[i];
    }
  }
  return out;
}

void ReplaceAllW(std::u16string& text, std::u16string_view from, const std::u16string& to) {
  if (from.empty()) return;
  // The search goes on behind the inserted text, so a value that itself contains the searched name
  // cannot loop forever.
  for (size_t pos = text.find(from); pos != std::u16string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

// Fills the branding placeholders of text.
void FillPlaceholders(std::u16string& text, const TOEMIniabstract* branding) {
  // Most texts hold no placeholder; the search for "$" spares them the five passes below.
  if (!branding || text.find(u'$') == std::u16string::npos) return;
  ReplaceAllW(text, u"$productnameshort$", branding->productname);
  ReplaceAllW(text, u"$productnamelong$", branding->productnamelong);
  ReplaceAllW(text, u"$companyname$", branding->company);
  ReplaceAllW(text, u"$version$", Utf8ToUtf16(branding->version));
  ReplaceAllW(text, u"$website$", branding->website);
}

std::string ReadText(TWideMemIniFile& file, std::u16string_view key, std::u16string_view def) {
  return Utf16ToUtf8(file.ReadString(kInfo, key, def));
}

// Builds a numbered key: "s%d" with 12 gives "s12".
std::u16string Key(const char* format, int k) { return Utf8ToUtf16(StrFormat(format, k)); }

bool HasLifExtension(const std::filesystem::path& path) {
  // Compared in upper case, so ".lif" and ".Lif" both count.
  return AsciiUpper(path.extension().string()) == ".LIF";
}

}  // namespace

int32_t CharsetFromName(std::string_view name) {
  for (const CharsetName& c : kCharsetNames)
    if (name == c.name) return c.value;
  // The value of DEFAULT_CHARSET.
  return 1;
}

// Each key that the file lacks gets the same default as the matching TLanguageInfo field, so a
// sparse section still gives a usable result.
TLanguageInfo ReadLanguageInfo(TWideMemIniFile& file) {
  TLanguageInfo info;
  info.baseid = file.ReadInteger(kInfo, u"baseid", 0);
  info.mslangid = file.ReadInteger(kInfo, u"mslangid", 0);
  info.sname = ReadText(file, u"sname", u"English");
  info.dname = ReadText(file, u"dname", u"English");
  info.charset = CharsetFromName(ReadText(file, u"charset", u"DEFAULT_CHARSET"));
  info.defaultfont = ReadText(file, u"defaultfont", u"Times New Roman");
  info.fontRuleCount = 0;
  for (int k = 0; k < kFontRuleCount; ++k) {
    TFontRule& rule = info.fontRules[k];
    rule.fromName = Utf16ToUtf8(file.ReadString(kInfo, Key("ReplaceFontFrom%d", k), u""));
    rule.toName = Utf16ToUtf8(file.ReadString(kInfo, Key("ReplaceFontTo%d", k), u""));
    rule.enlargement = file.ReadInteger(kInfo, Key("ReplaceFont%dEnlargement", k), 0);
    rule.disableBold = file.ReadBool(kInfo, Key("DisableBoldFont%d", k), false);
    // Counts the filled rules, while ApplyFontRules takes the count as an upper index. Rules must
    // therefore be numbered from 0 without gaps: with only 0 and 2 filled the count is 2, and
    // rules 0 and 1 are tried.
    if (!rule.fromName.empty()) ++info.fontRuleCount;
  }
  info.helppage = ReadText(file, u"helppage", u"english/recovery.htm");
  info.helppage_drv = ReadText(file, u"helppage_drv", u"english/userguide.htm#start");
  info.enableHelp = file.ReadBool(kInfo, u"enableHelp", true);
  info.enableWizard = file.ReadBool(kInfo, u"enableWizard", true);
  info.appendstringid = file.ReadInteger(kInfo, u"appendstringid", 0);
  info.langNameNative = file.ReadString(kInfo, u"langNameNative", u"English");
  info.fsDateFormat = file.ReadInteger(kInfo, u"fsDateFormat", 1);
  info.checksum = file.ReadInteger(kInfo, u"checksum", 0);
  info.minfontsize = file.ReadInteger(kInfo, u"minfontsize", 0);
  info.actLangAbbrev = ReadText(file, u"actLangAbbrev", u"en");
  return info;
}

// Constructor and destructor are defined here because the header only declares TWideMemIniFile,
// and the unique_ptr to it needs the complete type to delete it.
TTranslation::TTranslation() = default;
TTranslation::~TTranslation() = default;

// Goes by the base id alone; the abbreviation that the language file itself gives is returned by
// CurrentLangAbbrev.
const char* TTranslation::GetLangAbbrev() noexcept {
  if (baseid_ == 7000) return "ja";
  if (baseid_ == 3000) return "ge";
  return "en";
}

// The leading :: is needed: without it the name would mean this method, which would call itself.
std::u16string TTranslation::Translate(const std::string& english) noexcept { return ::Translate(english); }

bool TTranslation::ReadLanguageInfos(const std::string& folder) {
  folder_ = folder;
  if (folder_.empty() || folder_.back() != '/') folder_ += '/';
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code overloads end the loop on an unreadable folder instead of throwing.
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError) && HasLifExtension(it->path())) files.push_back(it->path().string());
  }
  // The file system lists files in no fixed order; sorting makes "the first found language" the
  // same on each run.
  std::sort(files.begin(), files.end());
  for (const std::string& name : files) {
    try {
      TWideMemIniFile file(name);
      // Asked with an empty default, because ReadLanguageInfo would put "English" in place of a
      // missing dname and hide that it is missing.
      if (file.ReadString(kInfo, u"dname", u"").empty()) continue;
      languages_.push_back({name, ReadLanguageInfo(file)});
    } catch (const std::exception& e) {
      // A file that cannot be read is logged and left out; the others are still listed.
      DebugException("TTranslation.ReadLanguageInfos", e);
    }
  }
  return !languages_.empty();
}

bool TTranslation::GetLanguageInfo(int index, TLanguageInfo& info) const {
  if (index < 0 || index >= GetLanguageCount()) return false;
  info = languages_[static_cast<size_t>(index)].info;
  return true;
}

bool TTranslation::SwitchToLanguage(int32_t baseid) {
  // A non-zero id marks that a language is active. Texts and font rules already handed out belong
  // to it, so it is not exchanged.
  if (baseid_ != 0) return false;
  try {
    auto it = std::find_if(languages_.begin(), languages_.end(),
                           [baseid](const TExtLanguageInfo& l) { return l.info.baseid == baseid; });
    if (it == languages_.end()) return false;
    baseid_ = baseid;
    info_ = it->info;
    file_ = std::make_unique<TWideMemIniFile>(it->fileName);
    LoadContent();
    return true;
  } catch (const std::exception& e) {
    DebugException("TTranslation.SwitchToLanguage", e);
    return false;
  }
}

void TTranslation::LoadContent() {
  // The table holds the addresses of elements of texts_, so both are emptied together.
  table_.Clear();
  texts_.clear();
  // A negative appendstringid passes through min unchanged and the loop below does not run; 70000
  // is cut to 65536.
  int32_t count = std::min(info_.appendstringid, kMaxContentEntries);
  if (count < info_.appendstringid)
    DebugOutput(StrFormat("TTranslation: appendstringid %d cut to %d", info_.appendstringid, count), 1);
  for (int32_t i = 0; i < count; ++i) {
    try {
      std::string source = Utf16ToUtf8(file_->ReadStringDirect(kContent, Key("s%d", i), u""));
      // Get gives 0 for an unknown key, and a stored address is never 0. Of several entries with
      // the same English text the first one stays.
      if (source.empty() || table_.Get(source) != 0) continue;
      texts_.push_back(file_->ReadStringDirect(kContent, Key("d%d", i), u""));
      // The address stays valid while more texts follow, because push_back on a deque does not
      // move its elements. A vector would break this.
      table_.Add(source, reinterpret_cast<THashTable::Value>(&texts_.back()));
    } catch (const std::exception& e) {
      DebugException(StrFormat("TTranslation: entry %d", i), e);
    }
  }
}

bool TTranslation::SwitchToLanguageByIndex(int index) {
  if (index < 0 || index >= GetLanguageCount()) return false;
  return SwitchToLanguage(languages_[static_cast<size_t>(index)].info.baseid);
}

bool TTranslation::SwitchToLanguageByLangID(int32_t langId, bool exact) {
  for (const TExtLanguageInfo& l : languages_) {
    // The low 10 bits of a Windows language id are the primary language, the rest the regional
    // variant: 0x0407 and 0x0807 both give 7 and match when exact is false.
    bool match = exact ? l.info.mslangid == langId : (l.info.mslangid & 0x3FF) == (langId & 0x3FF);
    if (match) return SwitchToLanguage(l.info.baseid);
  }
  return false;
}

std::u16string TTranslation::TranslateString(const std::string& english) noexcept {
  std::u16string result;
  try {
    std::string trimmed = Trim(english);
    // Set before the lookup, so that each path without a usable translation, a later exception
    // included, still returns the English text.
    result = Utf8ToUtf16(trimmed);
    if (trimmed.empty() || baseid_ == 0) return result;
    // The table's keys hold line breaks as backslash and "n", so the text must take that form to
    // be found.
    std::string escaped = EscapeLineBreaks(trimmed);
    if (auto* text = reinterpret_cast<const std::u16string*>(table_.Get(escaped))) {
      // Callers fill a text's placeholders with the values the English text
      // asks for, so a translation that asks for others is not used.
      std::u16string translated = UnescapeLineBreaks(*text);
      if (SamePlaceholders(result, translated)) {
        result = std::move(translated);
      } else {
        DebugOutput(StrFormat("TTranslation: placeholders of the translation differ, English used: %s",
                              escaped.c_str()),
                    1);
      }
    } else if (testMode_) {
      ShowMessageBox(Utf8ToUtf16(StrFormat("translation string not found (check lif-file): %s", escaped.c_str())),
                     u"Translation ERROR!", MsgKind::Error, mbOK);
    }
    // Comes after the branches so that an English text kept for want of a translation is filled
    // too, and after the placeholder check so that branding values play no part in it.
    FillPlaceholders(result, branding_);
  } catch (const std::exception& e) {
    DebugException("TTranslation.TranslateString", e);
  } catch (...) {
  }
  return result;
}

// Rules are tried in order and each one sees the name left by those before it. With A to B as rule
// 0 and B to C as rule 1, a font A ends as C with both enlargements added. The minimum size is
// applied last, to the enlarged size.
void TTranslation::ApplyFontRules(TFontDesc& font) const {
  font.charset = info_.charset;
  for (int k = 0; k < info_.fontRuleCount && k < kFontRuleCount; ++k) {
    const TFontRule& rule = info_.fontRules[k];
    if (font.name != rule.fromName) continue;
    // A rule without a target font falls back to the language's default font.
    font.name = rule.toName.empty() ? info_.defaultfont : rule.toName;
    font.size += rule.enlargement;
    if (rule.disableBold) font.bold = false;
  }
  if (info_.minfontsize > 0 && font.size < info_.minfontsize) font.size = info_.minfontsize;
}

std::u16string Translate(const std::string& english) {
  if (Translation) return Translation->TranslateString(english);
  return Utf8ToUtf16(Trim(english));
}

const std::string* CurrentLangAbbrev() {
  // Static, because the caller gets a pointer to it. The other pointer returned leads into the
  // translation object and is valid only as long as that lives.
  static const std::string kNone;
  if (!Translation) return nullptr;
  return Translation->CurrentBaseID() == 0 ? &kNone : &Translation->Info().actLangAbbrev;
}
