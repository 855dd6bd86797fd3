// Run-time translation: the language files (".lif") of the program's "lif"
// folder, the single translation object that switches to one of them, and
// the global routine Translate through which every English text that the
// program shows passes, always with a string literal, so that the texts can
// be collected from the sources.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/hashtables.h"

class TOEMIniabstract;
class TWideMemIniFile;

// One font replacement rule of a language.
struct TFontRule {
  std::string fromName;
  std::string toName;
  int32_t enlargement = 0;  // added to the font size
  bool disableBold = false;
};

inline constexpr int kFontRuleCount = 10;

// The [languageinfo] section of a language file.
struct TLanguageInfo {
  int32_t baseid = 0;
  int32_t mslangid = 0;
  std::string sname = "English";
  std::string dname = "English";
  int32_t charset = 1;
  TFontRule fontRules[kFontRuleCount];
  // How many rules have a "from" font; only rules 0 to count - 1 are tried.
  int32_t fontRuleCount = 0;
  std::string defaultfont = "Times New Roman";
  std::string helppage = "english/recovery.htm";
  std::string helppage_drv = "english/userguide.htm#start";
  bool enableHelp = true;
  bool enableWizard = true;
  int32_t appendstringid = 0;
  std::u16string langNameNative = u"English";
  int32_t fsDateFormat = 1;
  int32_t minfontsize = 0;
  int32_t checksum = 0;
  std::string actLangAbbrev = "en";
};

// A language file found in the language folder.
struct TExtLanguageInfo {
  std::string fileName;
  TLanguageInfo info;
};

// The font character-set value of a name ("SHIFTJIS_CHARSET" -> 128); 1 for
// a name that is not one of the 19 known ones (names compare exactly).
int32_t CharsetFromName(std::string_view name);

// What the font rules change of a font; the GUI maps its own font to it.
struct TFontDesc {
  std::string name;
  int32_t size = 0;
  int32_t charset = 1;
  bool bold = false;
};

// The translation object: it lists the language files, switches to one
// language once per run, answers lookups and applies the language's font
// rules. Nothing here raises to the caller.
class TTranslation {
 public:
  TTranslation();
  virtual ~TTranslation();
  TTranslation(const TTranslation&) = delete;
  TTranslation& operator=(const TTranslation&) = delete;

  // "ja" for base id 7000, "ge" for 3000, "en" otherwise (also without a
  // language). The text stays valid while the object lives.
  virtual const char* GetLangAbbrev() noexcept;
  // Translate on the global object.
  virtual std::u16string Translate(const std::string& english) noexcept;

  // Lists every "*.lif" file of folder whose [languageinfo] has a `dname`,
  // in directory order. True when at least one was found.
  bool ReadLanguageInfos(const std::string& folder);
  int GetLanguageCount() const { return static_cast<int>(languages_.size()); }
  // False when index is not a found language.
  bool GetLanguageInfo(int index, TLanguageInfo& info) const;
  const std::vector<TExtLanguageInfo>& Languages() const { return languages_; }

  // Makes the first found language with that base id current and loads its
  // texts. Only the first switch of a run works; false when a language is
  // active already, none has that id, or the switch fails.
  bool SwitchToLanguage(int32_t baseid);
  // The index-th found language; false when there is no such index.
  bool SwitchToLanguageByIndex(int index);
  // The first found language whose mslangid equals langId (exact) or has
  // the same primary language, the low 10 bits (not exact).
  bool SwitchToLanguageByLangID(int32_t langId, bool exact);

  // The text trimmed; with an active language, looked up (line breaks as
  // "\n") and its translation's "\r\n", "\r" and "\n" turned into CR LF,
  // then the branding placeholders filled. A translation whose format
  // placeholders (%s, %d, ...) differ from the English text's is not used:
  // the English text is. A missing text stays English;
  // with the test switch set it also shows a "Translation ERROR!" box.
  std::u16string TranslateString(const std::string& english) noexcept;

  // Changes the font as the current language's rules say.
  void ApplyFontRules(TFontDesc& font) const;

  // 0 while no language is active.
  int32_t CurrentBaseID() const { return baseid_; }
  const TLanguageInfo& Info() const { return info_; }
  const std::string& LanguageFolder() const { return folder_; }

  // The branding settings whose values fill the placeholders; nullptr
  // leaves them as they are. The branding system sets it while it runs.
  void SetBranding(const TOEMIniabstract* branding) { branding_ = branding; }

  void SetTestMode(bool on) { testMode_ = on; }
  bool TestMode() const { return testMode_; }

 private:
  void LoadContent();

  std::vector<TExtLanguageInfo> languages_;
  TStringTable table_;
  std::deque<std::u16string> texts_;  // the table's values point here
  std::unique_ptr<TWideMemIniFile> file_;
  int32_t baseid_ = 0;
  TLanguageInfo info_;
  bool testMode_ = false;
  const TOEMIniabstract* branding_ = nullptr;
  std::string folder_;
};

// The translation object; nullptr until start-up creates it.
extern TTranslation* Translation;

// Reads a [languageinfo] section of a language file.
TLanguageInfo ReadLanguageInfo(TWideMemIniFile& file);

// Maps an English user-visible text (8-bit) to the current language (wide)
// through the translation object. Without one, or while no language is
// active, it returns the trimmed English text.
std::u16string Translate(const std::string& english);

// Marks an English text that a window shows and that is translated later,
// when the window's controls are walked; returns it unchanged. Like
// Translate it is called with a string literal, so the text is collected.
constexpr const char* TranslateLater(const char* english) { return english; }

// The current language's abbreviation (`actLangAbbrev`) for the "%langcode%"
// placeholder: nullptr when no translation object exists, an empty text
// while no language is active.
const std::string* CurrentLangAbbrev();
