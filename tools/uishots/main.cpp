// uishots: builds every dialog that opens without a drive (the dialog
// gallery: splash, language, welcome, drive, find, about, information,
// wizard, options, range and prompt windows) and the file viewer's pages
// (text, rich text, hex dump, picture) with the branding, pictures and
// language files of the program folder and saves a PNG picture of each into
// a folder, named for the window and the language (drivedlg-en.png).
//
// With --image, it then opens the sector image IMG in the drive dialog as
// "Open from image file..." does (the sector size and the partition-table
// question answered from the image's first sector), selects the first drive
// found (drivedlg-image-LANG.png), opens it in a real main window as OK does
// and shows its Deleted folder (main-browsing-LANG.png). The main window
// reads and writes its settings as the program does; uishots gives it a
// home folder of its own for that, so the user's settings stay untouched.
//
//   uishots OUTPUT_FOLDER [--lang en|ge|ja] [--app PROGRAM_FOLDER] [--image IMG]
//
// Runs on any Qt platform (offscreen, or a display such as Xvfb).
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/oemini.h"
#include "core/oemmain.h"
#include "core/shelltypes.h"
#include "core/stream.h"
#include "core/translate.h"
#include "engine/devices/imagefiledevice.h"
#include "tools/rprobe/autoanswers.h"
#include "engine/devices/device.h"
#include "ui/datamodule.h"
#include "ui/dialoggallery.h"
#include "ui/drivedialog.h"
#include "ui/forms.h"
#include "ui/mainform.h"
#include "ui/oempictures.h"
#include "ui/shelltypes_qt.h"

namespace {

struct Arguments {
  QString output;
  std::string language = "en";
  std::string app = UISHOTS_APP_DIR;
  std::string image;
};

bool Parse(const QStringList& args, Arguments& out) {
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QStringLiteral("--lang") && i + 1 < args.size()) {
      out.language = args[++i].toStdString();
    } else if (args[i] == QStringLiteral("--app") && i + 1 < args.size()) {
      out.app = args[++i].toStdString();
      if (out.app.empty() || out.app.back() != '/') out.app += '/';
    } else if (args[i] == QStringLiteral("--image") && i + 1 < args.size()) {
      out.image = args[++i].toStdString();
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

// The language of the pictures, for their file names.
std::string PictureLanguage = "en";

bool Save(QWidget* widget, const QString& folder, const char* name) {
  widget->show();
  QApplication::processEvents();
  const QString file = QString::fromLatin1(name) + QLatin1Char('-') + QString::fromStdString(PictureLanguage);
  const QString path = QDir(folder).filePath(file + QStringLiteral(".png"));
  if (widget->grab().save(path, "PNG")) {
    std::printf("saved %s\n", path.toLocal8Bit().constData());
    return true;
  }
  std::fprintf(stderr, "uishots: cannot write %s\n", path.toLocal8Bit().constData());
  return false;
}

// Whether the image's first sector suggests a partition table, as the
// question of an image's layout offers it.
bool ImageHasPartitionTable(const std::string& path) {
  std::vector<uint8_t> first(512);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(first.data()), static_cast<std::streamsize>(first.size()));
  const size_t got = in.gcount() > 0 ? static_cast<size_t>(in.gcount()) : 0;
  return std::strcmp(GuessImageLayout(first.data(), got), "Image is using partition table") == 0;
}

// The answers of the developer tools, except that a Yes/No question (the
// only one opening an image asks: whether it holds a partition table) gets
// the answer the image's first sector suggests.
class ImageLayoutAnswers : public AutoAnswers {
 public:
  explicit ImageLayoutAnswers(bool partitioned) : AutoAnswers(false, "uishots"), partitioned_(partitioned) {}
  int Show(const std::u16string& text, const std::u16string& caption, MsgKind kind, unsigned buttons) override {
    if (buttons & mbYes) return partitioned_ ? mrYes : mrNo;
    return AutoAnswers::Show(text, caption, kind, buttons);
  }

 private:
  bool partitioned_;
};

// The main window's settings go into a fresh folder: HOME and the XDG
// configuration folder point into home. False when it could not be made.
bool UseOwnSettings(const QTemporaryDir& home) {
  if (!home.isValid()) return false;
  const QByteArray path = QFile::encodeName(home.path());
  // As root, the settings would follow SUDO_USER to that user's home.
  ::unsetenv("SUDO_USER");
  return ::setenv("HOME", path.constData(), 1) == 0 &&
         ::setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1) == 0;
}

// Opens the image in a drive dialog over a real main window, as the user
// does through "Open from image file..." and OK, and saves the drive dialog
// with the first drive selected and the main window showing the drive's
// Deleted folder. False when a step failed (said on standard error).
bool ShootImage(const Arguments& args, TOEMIni& branding) {
  QTemporaryDir home;
  if (!UseOwnSettings(home)) {
    std::fprintf(stderr, "uishots: cannot make a settings folder\n");
    return false;
  }
  // A translation of its own: the main window reads the language files
  // into it, and a language once chosen stays.
  TTranslation translation;
  translation.SetBranding(&branding);
  Translation = &translation;
  AutoAnswers answers(false, "uishots");
  PromptSink = &answers;
  MessageBoxSink = &answers;
  TDataModule1 data;
  DataModule1 = &data;
  bool ok = false;
  {
    TMainForm form(args.app);
    MainWindow = &form;
    MainForm = &form;
    SwitchLanguage(translation, args.language);
    TDriveDlg drive(nullptr, &branding);
    DriveDlg = &drive;
    // The first activation translates the windows and sets up the caption
    // and pictures as at the program's start.
    form.show();
    form.FormActivate();
    QApplication::processEvents();

    drive.ShowDialog(true);
    ImageLayoutAnswers layout(ImageHasPartitionTable(args.image));
    PromptSink = &layout;
    MessageBoxSink = &layout;
    const bool opened = drive.OpenImage(args.image);
    PromptSink = &answers;
    MessageBoxSink = &answers;
    QTreeWidgetItem* first = drive.TreeLog()->topLevelItem(0);
    if (!opened || !first) {
      std::fprintf(stderr, "uishots: no drive found on %s\n", args.image.c_str());
    } else {
      drive.TreeLog()->setCurrentItem(first);
      ok = Save(&drive, args.output, "drivedlg-image");
      drive.ButtonOKClick();
      QApplication::processEvents();
      if (!form.NodeDeleted) {
        std::fprintf(stderr, "uishots: the drive on %s has no Deleted folder\n", args.image.c_str());
        ok = false;
      } else {
        form.SelectTreeLeftNode(form.NodeDeleted);
        ok = Save(&form, args.output, "main-browsing") && ok;
      }
    }
    drive.hide();
    DriveDlg = nullptr;
    MainForm = nullptr;
    MainWindow = nullptr;
  }
  DataModule1 = nullptr;
  PromptSink = nullptr;
  MessageBoxSink = nullptr;
  Translation = nullptr;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Arguments args;
  if (!Parse(QApplication::arguments(), args)) {
    std::fprintf(stderr, "usage: uishots OUTPUT_FOLDER [--lang en|ge|ja] [--app PROGRAM_FOLDER] [--image IMG]\n");
    return 2;
  }
  if (!QDir().mkpath(args.output)) {
    std::fprintf(stderr, "uishots: cannot create %s\n", args.output.toLocal8Bit().constData());
    return 1;
  }
  PictureLanguage = args.language;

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
  VisitDialogs(branding, args.app, [&](QWidget& dialog, const char* name) {
    ok = Save(&dialog, args.output, name) && ok;
  });
  Translation = nullptr;

  if (!args.image.empty()) ok = ShootImage(args, branding) && ok;

  OEMIni = nullptr;
  ShellTypes = nullptr;
  OEMBitmapReader = nullptr;
  return ok ? 0 : 1;
}
