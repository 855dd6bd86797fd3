// uishots: builds the splash window, the language dialog, both welcome
// dialogs, the find dialog and the drive dialog with the branding, pictures
// and language files of the program folder and saves a PNG picture of each
// into a folder.
//
//   uishots OUTPUT_FOLDER [--lang en|ge|ja] [--app PROGRAM_FOLDER]
//
// Runs on any Qt platform (offscreen, or a display such as Xvfb).
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string>

#include "core/oemini.h"
#include "core/oemmain.h"
#include "core/shelltypes.h"
#include "core/translate.h"
#include "ui/drivedialog.h"
#include "ui/finddialog.h"
#include "ui/forms.h"
#include "ui/languagedialog.h"
#include "ui/oempictures.h"
#include "ui/shelltypes_qt.h"
#include "ui/splashdialog.h"
#include "ui/translatewidgets.h"
#include "ui/welcomedialog.h"
#include "ui/welcomedialogstd.h"

namespace {

struct Arguments {
  QString output;
  std::string language = "en";
  std::string app = UISHOTS_APP_DIR;
};

bool Parse(const QStringList& args, Arguments& out) {
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QStringLiteral("--lang") && i + 1 < args.size()) {
      out.language = args[++i].toStdString();
    } else if (args[i] == QStringLiteral("--app") && i + 1 < args.size()) {
      out.app = args[++i].toStdString();
      if (out.app.empty() || out.app.back() != '/') out.app += '/';
    } else if (out.output.isEmpty() && !args[i].startsWith(QStringLiteral("--"))) {
      out.output = args[i];
    } else {
      return false;
    }
  }
  return !out.output.isEmpty();
}

// Makes the language with that abbreviation current; false when there is none.
bool SwitchLanguage(TTranslation& translation, const std::string& abbrev) {
  for (int i = 0; i < translation.GetLanguageCount(); ++i)
    if (translation.Languages()[static_cast<size_t>(i)].info.actLangAbbrev == abbrev)
      return translation.SwitchToLanguageByIndex(i);
  return false;
}

bool Save(QWidget* widget, const QString& folder, const char* name) {
  widget->show();
  QApplication::processEvents();
  const QString path = QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
  if (widget->grab().save(path, "PNG")) return true;
  std::fprintf(stderr, "uishots: cannot write %s\n", path.toLocal8Bit().constData());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Arguments args;
  if (!Parse(QApplication::arguments(), args)) {
    std::fprintf(stderr, "usage: uishots OUTPUT_FOLDER [--lang en|ge|ja] [--app PROGRAM_FOLDER]\n");
    return 2;
  }
  if (!QDir().mkpath(args.output)) {
    std::fprintf(stderr, "uishots: cannot create %s\n", args.output.toLocal8Bit().constData());
    return 1;
  }

  TQtBitmapReader pictures;
  OEMBitmapReader = &pictures;
  QtShellTypes shellTypes;
  ShellTypes = &shellTypes;
  TOEMIni branding(args.app);
  branding.Load();
  OEMIni = &branding;
  TTranslation translation;
  translation.SetBranding(&branding);
  Translation = &translation;
  translation.ReadLanguageInfos(args.app + "lif");
  if (!SwitchLanguage(translation, args.language))
    std::fprintf(stderr, "uishots: no language \"%s\" in %slif; the texts stay English\n", args.language.c_str(),
                 args.app.c_str());

  bool ok = true;
  TSplashDialog splash(nullptr, &branding, args.app);
  SplashDialog = &splash;
  splash.show();
  QApplication::processEvents();
  TFindDialog find(nullptr, &branding);
  ok = Save(&splash, args.output, "splash") && ok;
  SplashDialog = nullptr;

  TLanguageDialog language(nullptr, &branding);
  TWelcomeDialog welcome(nullptr, &branding);
  TWelcomeDialogStd welcomeStd(nullptr, &branding);
  TDriveDlg drive(nullptr, &branding);
  for (QWidget* w : std::initializer_list<QWidget*>{&find, &language, &welcome, &welcomeStd, &drive})
    TranslateComponent(w);

  ok = Save(&welcome, args.output, "welcome") && ok;
  ok = Save(&welcomeStd, args.output, "welcomestd") && ok;
  drive.ShowDialog(true);
  ok = Save(&drive, args.output, "drivedlg") && ok;
  drive.hide();
  find.FormActivate();
  ok = Save(&find, args.output, "find") && ok;
  find.ButtonSearchOptionsClick();
  for (const char* box : {"CheckBoxType", "CheckBoxSize", "CheckBoxDate"})
    if (auto* check = find.findChild<QCheckBox*>(QString::fromLatin1(box))) check->setChecked(true);
  find.UpdateOptionControls();
  ok = Save(&find, args.output, "find-options") && ok;

  // The language dialog fills its list when it is run, modally.
  QTimer::singleShot(0, &language, [&] {
    ok = Save(&language, args.output, "language") && ok;
    language.reject();
  });
  language.ChooseLanguage();

  Translation = nullptr;
  OEMIni = nullptr;
  ShellTypes = nullptr;
  OEMBitmapReader = nullptr;
  return ok ? 0 : 1;
}
