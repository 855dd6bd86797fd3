// The main window's first activation: the user-interface language, the
// administrator warning, the branding library's after-language hook, the
// update picture, the caption and the wizard or welcome dialog.
#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QToolButton>
#include <exception>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/oemini.h"
#include "core/oemkeys.h"
#include "core/oemmain.h"
#include "core/options.h"
#include "core/osflags.h"
#include "core/placeholders.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "ui/captionpanel.h"
#include "ui/mainform.h"
#include "ui/mainformservices.h"
#include "ui/picturelabel.h"
#include "ui/qstringconv.h"
#include "ui/translatewidgets.h"
#include "ui/userlangid.h"

// Finishes the start in one pass: choose the language, apply what it switches, warn about missing
// administrator rights, run the branding library's hook, set up picture and caption, then offer
// the wizard or a welcome dialog. The language comes first because the later texts and the wizard
// and help switches depend on Translation. Options carries the chosen language to the next start.
// The hook can end the sequence, and nothing after it runs then.
void TMainForm::FormActivate() {
  if (activated_) return;
  DebugOutputTimed(">READY", 1);
  DebugOutput(std::string(69, '-'), 1);
  DebugOutput("", 1);
  // Set before events are processed and dialogs open, since either could bring a second call while
  // this one is still running.
  activated_ = true;
  raise();
  DebugOutputTimed("Select language...", 1);
  statusPanels_[0]->SetText(QStringLiteral("Setting language..."));
  imageUpdateBuy_->hide();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Lets the status text and the wait cursor appear before the language work blocks the window.
  QCoreApplication::processEvents();
  ApplyLanguageSwitches(ChooseLanguage());
  QApplication::restoreOverrideCursor();

  // The message only informs; the start goes on after it.
  if (IsWinNT() && !services_->IsAdministrator())
    ShowMessageBox(Translate("You are not working as administrator on this computer. This program will not run "
                             "properly. Please log in as administrator and restart this application or ask your "
                             "local administrator!"),
                   u"", MsgKind::Information);
  if (!RunAfterLanguageHook()) return;
  SetUpUpdatePicture();
  UpdateCaption();
  DebugOutput(StrFormat("translated OEM productname: %s", Utf16ToUtf8(captionText_).c_str()), 1);
  OfferWizardOrWelcome();
}

// Tries the strict match first and falls back to the one that ignores the sublanguage. Translation
// must exist.
bool TMainForm::SwitchByLangID(int32_t id) {
  if (Translation->SwitchToLanguageByLangID(id, true)) return true;
  DebugOutputTimed("failed.. ignoring sublanguage...", 1);
  return Translation->SwitchToLanguageByLangID(id, false);
}

// The first source that applies decides: the branding's fixed language, the system language if the
// branding wants it, the stored choice, a sole language, then the dialog. If its switch fails, the
// next source is not tried. The result tells whether a language is in force now, which can be true
// even after a failed switch.
bool TMainForm::ChooseLanguage() {
  bool switched = false;
  if (Translation) {
    const int32_t id = services_->UserDefaultLangID();
    const int32_t defaultBase = OEMIni ? ReadOEMKey(*OEMIni, oemkeys::defaultlanguagebaseid) : 0;
    if (defaultBase >= 1) {
      switched = Translation->SwitchToLanguage(defaultBase);
    } else if (OEMIni && OEMIni->UseMSUserDefaultLangID) {
      DebugOutputTimed(
          StrFormat("Setting language via oemconfig UseMSUserDefaultLangID, system language id=%d", id), 1);
      switched = SwitchByLangID(id);
    } else if (Options && Options->LanguageBaseID != 0) {
      DebugOutputTimed(StrFormat("Setting language via registry languagebaseid=%d", Options->LanguageBaseID), 1);
      switched = Translation->SwitchToLanguage(Options->LanguageBaseID);
    } else if (Translation->GetLanguageCount() < 2) {
      DebugOutputTimed("Only one language file found. Setting as default language...", 1);
      switched = Translation->SwitchToLanguageByIndex(0);
    } else {
      DebugOutputTimed("Setting language via user selection dialog", 1);
      int index = -1;
      // A cancelled dialog leaves no index to use, so the system language takes its place.
      if (services_->ChooseLanguage(index)) {
        switched = Translation->SwitchToLanguageByIndex(index);
      } else {
        DebugOutputTimed(StrFormat("Setting language via system language id=%d", id), 1);
        switched = SwitchByLangID(id);
      }
    }
  }
  const TLanguageInfo info = Translation ? Translation->Info() : TLanguageInfo();
  if (switched) {
    DebugOutputTimed(StrFormat("Language setting successful, selected: %s, id=%d", info.dname.c_str(), info.baseid), 1);
    // Stored only after success, so a failed switch keeps the earlier choice. A nonzero id here
    // spares the user the dialog at the next start.
    if (Options) Options->LanguageBaseID = info.baseid;
  } else {
    DebugOutputTimed(StrFormat("Language setting failed, selected: %s, id=%d", info.dname.c_str(), info.baseid), 1);
  }
  if (Options) Options->Save();
  return Translation && Translation->CurrentBaseID() != 0;
}

void TMainForm::ApplyLanguageSwitches(bool languageSet) {
  const TLanguageInfo info = Translation ? Translation->Info() : TLanguageInfo();
  // Texts that Qt gives (the file types' descriptions of the file list's
  // Type column) follow the program's language, not the system's.
  QLocale::setDefault(QLocale(QString::fromStdString(LanguageCodeOfLangID(info.mslangid))));
  // Without a language in force the windows keep their texts, and the wizard stays on offer.
  if (languageSet) {
    if (!info.enableWizard) {
      buttonWizard_->hide();
      HideCommand("MenuLaunchWizard");
    }
    if (!info.enableHelp) {
      buttonHelp_->hide();
      HideCommand("MenuHelpTopic");
      EnableCommand("MenuHelpTopic", false);
    }
    // Qt lists hidden top-level windows too, so dialogs created earlier are translated before they
    // are first shown.
    for (QWidget* window : QApplication::topLevelWidgets()) TranslateComponent(window);
  }
  const std::u16string header = Translate("Content of '%s'");
  // No folder is shown yet, so the name in the header is left empty.
  elHeader2_->SetText(ToQString(FillPlaceholders(header, {u""})));
  statusPanels_[0]->SetText({});
  if (!OEMIni || !OEMIni->helpsystem || !info.enableHelp) {
    buttonHelp_->hide();
    HideCommand("MenuHelpTopic");
  }
}

// False means that the program is ending and the caller must stop. An exception from the library
// is logged and counts as permission to go on, as does having no library.
bool TMainForm::RunAfterLanguageHook() {
  if (!OEMLib) return true;
  try {
    if (OEMLib->RunAfterLanguageIsSet() == kOemLibEndProgram) {
      services_->EndProgram();
      return false;
    }
  } catch (const std::exception& e) {
    DebugOutputTimed("TMainForm.FormActivate: Error calling oemlib.RunAfterLanguageIsSet", 1);
    DebugException("TMainForm.FormActivate", e);
  }
  return true;
}

void TMainForm::SetUpUpdatePicture() {
  HideCommand("MenuRunUpdate");
  imageUpdateBuy_->hide();
  if (!OEMIni) return;
  if (ReadOEMKey(*OEMIni, oemkeys::ImageUpdateBuyNoAction)) imageUpdateBuy_->SetAction({});
  if (OEMIni->enableBtnUpdate) Assign("btnupdate.bmp", imageUpdateBuy_);
  if (OEMIni->enableMenuUpdate) Action("MenuRunUpdate")->setVisible(true);
  // The update button's picture has priority. The button bar logo fills in only when none was
  // loaded, and then as a mere picture that does nothing on a click.
  if (!imageUpdateBuy_->HasPicture()) {
    Assign("logobuttonbar.bmp", imageUpdateBuy_);
    imageUpdateBuy_->SetAction({});
  }
  // Comes after both choices so that it applies to whichever picture was loaded.
  if (ReadOEMKey(*OEMIni, oemkeys::ImageUpdateBuyTransparent)) imageUpdateBuy_->MakeTransparent();
  if (imageUpdateBuy_->HasPicture()) {
    imageUpdateBuy_->show();
    // Must follow show(), because it hides the picture again when the toolbar has no room for it.
    FormResize();
  }
}

void TMainForm::OfferWizardOrWelcome() {
  const bool languageWizard = !Translation || Translation->Info().enableWizard;
  // SkipWizardOnStart suppresses the welcome dialogs as well as the wizard. Without Translation
  // the language counts as allowing the wizard.
  if (!languageWizard || (Options && Options->SkipWizardOnStart) || !OEMIni) return;
  if (OEMIni->enableWizard) {
    LaunchWizard();
    return;
  }
  // Reached only when the branding has the wizard off. The two switches are independent, so with
  // both set the dialogs are requested one after the other.
  if (OEMIni->enablePROWelcomeDialog) services_->ShowWelcome();
  if (OEMIni->enableSTDWelcomeDialog) services_->ShowWelcomeStd();
}
