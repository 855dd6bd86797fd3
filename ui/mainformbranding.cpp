// The branded look of the main window: which buttons and menu items the
// edition shows, its pictures, colours and sizes. Hidden controls leave no
// gap, since every bar is a layout.
#include <QAction>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

#include "core/debugbox.h"
#include "core/oemini.h"
#include "core/oemkeys.h"
#include "core/oemmain.h"
#include "ui/brandingpicture.h"
#include "ui/datamodule.h"
#include "ui/filelistview.h"
#include "ui/forms.h"
#include "ui/mainform.h"
#include "ui/picturelabel.h"
#include "ui/tcolor.h"

namespace {

// A panel's themed look is the style's own frame; unthemed it is a flat
// panel in its branding colour.
bool Themed(const QFrame* frame) { return frame->frameShape() == QFrame::StyledPanel && !frame->autoFillBackground(); }

// Writes both traits that Themed() tests, so reading the look back gives the value set here: a
// styled frame without fill is themed, a plain filled one is not.
void SetThemed(QFrame* frame, bool themed) {
  frame->setFrameShape(themed ? QFrame::StyledPanel : QFrame::Panel);
  frame->setAutoFillBackground(!themed);
}

void SetColour(QWidget* widget, QPalette::ColorRole role, TColor colour) {
  const QColor value = ToQColor(colour, widget->palette());
  // A branding value that gives no valid colour leaves the palette as it was.
  if (!value.isValid()) return;
  QPalette palette = widget->palette();
  palette.setColor(role, value);
  widget->setPalette(palette);
}

}  // namespace

void TMainForm::Assign(const char* picture, QObject* control) { AssignBrandingPicture(picture, control); }

// The order matters: buttons are hidden by feature, then moved, then hidden by their own switches,
// and the menus are checked once their commands have been shown or hidden. Without OEMIni just the
// start size is set, and the helpers that dereference it are not reached.
void TMainForm::ApplyBranding() {
  TOEMIni* oem = OEMIni;
  if (!oem) {
    ApplyStartSize();
    return;
  }
  // One command serves the wizard and both welcome dialogs, since MenuLaunchWizardClick falls back
  // to them, so it goes only when none of the three is on.
  if (!oem->enableWizard && !oem->enablePROWelcomeDialog && !oem->enableSTDWelcomeDialog) {
    buttonWizard_->hide();
    HideCommand("MenuLaunchWizard");
  }
  LoadMenuImages();
  ApplyLogoAndGlyphs();
  if (!oem->enableFindLostData) {
    buttonFindLostData_->hide();
    HideCommand("MenuFindLostData");
  }
  const bool email = ReadOEMKey(*oem, oemkeys::EnableEmailRecovery);
  Action("MenuEmailrecovery")->setVisible(email);
  EnableCommand("MenuEmailrecovery", email);
  Action("MenuPrintFileList")->setVisible(ReadOEMKey(*oem, oemkeys::ShowPrintFileListMenu));
  // A link without an address has nothing to open, so the key alone does not show it.
  Action("MenuWebsitelink")->setVisible(ReadOEMKey(*oem, oemkeys::ShowMenuWebsitelink) && !oem->website.empty());
  if (oem->ListViewGridLinesEnabled)
    treeRightView_->setStyleSheet(QStringLiteral("QTableView::item { border-bottom: 1px solid palette(mid); }"));
  ApplyColours();
  if (!oem->enableLeftToolbar) MoveButtonsToToolbar1();
  HideDisabledButtons();
  ApplyButtonLook();
  HideEmptyMenus();
  ApplyStartSize();
}

void TMainForm::LoadMenuImages() {
  const bool withImages = OEMIni && OEMIni->UseImagesInMenu;
  // Icons are cleared before the early returns, so no command keeps a stale image when images are
  // switched off or the data module is absent.
  for (auto& [name, command] : commands_) command.action->setIcon(QIcon());
  if (!DataModule1) return;
  DataModule1->LoadMenuImages();
  if (!withImages) return;
  for (auto& [name, command] : commands_)
    if (command.image >= 0 && command.image < DataModule1->ImageListMenu->Count())
      command.action->setIcon(DataModule1->ImageListMenu->Icon(command.image));
}

void TMainForm::ApplyLogoAndGlyphs() {
  if (OEMIni->showLogoInGUI) {
    Assign("logosmall.bmp", imageLogo_);
    if (OEMIni->mainMenuLogoTransparent) imageLogo_->MakeTransparent();
  } else {
    seperator1_->hide();
  }
  Assign("mainbackground.bmp", image3_);
  const std::pair<const char*, QToolButton*> glyphs[] = {
      {"buttonopendrive.bmp", buttonOpenDrive_}, {"buttonsaveto.bmp", buttonSaveTo_},
      {"buttonfind.bmp", buttonFind_},           {"buttonfindlostdata.bmp", buttonFindLostData_},
      {"buttonhelp.bmp", buttonHelp_},           {"buttonview.bmp", buttonView_},
      {"buttonAbout.bmp", buttonAbout_},         {"buttonparentdir.bmp", buttonParentDir_},
      {"buttonwipe.bmp", buttonWipe_},           {"buttonwizard.bmp", buttonWizard_},
      {"buttonexit.bmp", buttonExit_}};
  for (const auto& [picture, button] : glyphs) Assign(picture, button);
}

void TMainForm::ApplyColours() {
  TOEMIni& oem = *OEMIni;
  // Negative sizes from the settings become 0, since a widget cannot have a negative fixed size.
  seperator1_->setFixedWidth(std::max(0, oem.Seperator1Width));
  seperator3_->setFixedWidth(std::max(0, oem.Seperator3Width));
  for (QWidget* panel : {static_cast<QWidget*>(toolbar1_), static_cast<QWidget*>(seperator1_),
                         static_cast<QWidget*>(seperator3_)})
    SetColour(panel, QPalette::Window, oem.ToolBar1Color);
  toolbar1_->setFixedHeight(std::max(0, oem.Toolbar1Height));
  SetColour(leftToolbar_, QPalette::Window, oem.LeftToolbarColor);
  // The present look is passed as the fallback, so without a value in the settings the bar keeps
  // it.
  SetThemed(leftToolbar_, ReadOEMKeyOr(oem, oemkeys::lefttoolbarxpthemes, Themed(leftToolbar_)));
  SetThemed(toolbar1_, ReadOEMKeyOr(oem, oemkeys::toolbar1xpthemes, Themed(toolbar1_)));

  const TColor background = ReadOEMKeyOr(oem, oemkeys::maintreebackgroundcolor, clDefault);
  const TColor font = ReadOEMKeyOr(oem, oemkeys::maintreefontcolor, clDefault);
  const bool treesThemed =
      ReadOEMKeyOr(oem, oemkeys::maintreexpthemes, treeLeftView_->frameShape() == QFrame::StyledPanel);
  for (QAbstractItemView* view : TreeViews()) {
    SetColour(view, QPalette::Base, background);
    SetColour(view, QPalette::Text, font);
    view->setFrameShape(treesThemed ? QFrame::StyledPanel : QFrame::Panel);
  }
}

// Inserts the buttons in list order at the separator's place, pushing it along: with the separator
// at index 4 they take 4 to 8 and it ends at 9.
void TMainForm::MoveButtonsToToolbar1() {
  int at = toolbar1Layout_->indexOf(seperator1_);
  for (QToolButton* button : {buttonParentDir_, buttonFindLostData_, buttonFind_, buttonWipe_, buttonSaveTo_}) {
    // Read before setParent(), which hides the widget, and restored below, so a button hidden by
    // its feature stays hidden. isVisible() would not do: it is false for each button while the
    // window is not yet shown.
    const bool shown = !button->isHidden();
    leftPanelLayout_->removeWidget(button);
    button->setParent(toolbar1_);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    toolbar1Layout_->insertWidget(at++, button);
    button->setVisible(shown);
  }
  leftToolbar_->hide();
}

// This step never shows a button, so one already hidden for a missing feature stays hidden even if
// its own switch is on.
void TMainForm::HideDisabledButtons() {
  const TOEMIni& oem = *OEMIni;
  const std::pair<QToolButton*, bool> switches[] = {
      {buttonParentDir_, oem.enableButtonUpFolder}, {buttonFindLostData_, oem.enableButtonFindLostData},
      {buttonFind_, oem.enableButtonFindFiles},     {buttonOpenDrive_, oem.enableButtonOpen},
      {buttonHelp_, oem.enableButtonHelp},          {buttonWipe_, oem.enableButtonWipe},
      {buttonSaveTo_, oem.enableButtonSave},        {buttonAbout_, oem.enableButtonAbout},
      {buttonWizard_, oem.enableButtonWizard},      {buttonExit_, oem.enableButtonExit},
      {buttonView_, oem.enableButtonView}};
  for (const auto& [button, on] : switches)
    if (!on) button->hide();
  if (!oem.enableButtonWipe) HideCommand("PopupWipe");
}

void TMainForm::ApplyButtonLook() {
  TOEMIni& oem = *OEMIni;
  const TColor colour = ReadOEMKeyOr(oem, oemkeys::mainbuttonscolor, clDefault);
  const TColor font = ReadOEMKeyOr(oem, oemkeys::mainbuttonsfontcolor, clDefault);
  // As designed the buttons are flat (unthemed) and filled (not transparent).
  const bool themed = ReadOEMKeyOr(oem, oemkeys::mainbuttonsxpthemes, !buttonOpenDrive_->autoRaise());
  const bool transparent =
      ReadOEMKeyOr(oem, oemkeys::mainbuttonstransparency, !buttonOpenDrive_->autoFillBackground());
  try {
    for (QToolButton* button : {buttonOpenDrive_, buttonSaveTo_, buttonView_, buttonFind_, buttonFindLostData_,
                                buttonWipe_, buttonWizard_, buttonHelp_, buttonExit_, buttonParentDir_, buttonAbout_}) {
      SetColour(button, QPalette::Button, colour);
      SetColour(button, QPalette::Window, colour);
      // The palette is fetched again because SetColour may have just replaced it; an older copy
      // would bring back the previous button colours.
      if (const QColor text = ToQColor(font, button->palette()); text.isValid()) {
        QPalette palette = button->palette();
        SetButtonTextColor(palette, text);
        button->setPalette(palette);
      }
      button->setAutoRaise(!themed);
      button->setAutoFillBackground(!transparent);
    }
  } catch (const std::exception& e) {
    DebugException("TMainForm.FormCreate", e);
  }
}

// Takes a menu off the bar when it has no visible entry besides separators: two hidden commands
// and a separator make it go, one visible command keeps it. Bar entries without a menu are left
// alone.
void TMainForm::HideEmptyMenus() {
  for (QAction* top : menuBar()->actions()) {
    QMenu* menu = top->menu();
    if (!menu) continue;
    bool anyShown = false;
    for (QAction* item : menu->actions()) anyShown = anyShown || (!item->isSeparator() && item->isVisible());
    if (!anyShown) top->setVisible(false);
  }
}

void TMainForm::ApplyStartSize() {
  // Set before resize(), which respects the minimum: with a MinWidth of 900 and a start width of
  // 800 the window becomes 900 wide.
  if (OEMIni) setMinimumSize(std::max(0, OEMIni->MinWidth), std::max(0, OEMIni->MinHeight));
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  if (OEMIni && ReadOEMKey(*OEMIni, oemkeys::MaximizeMainWindow)) {
    resize(desktop.size());
    setWindowState(windowState() | Qt::WindowMaximized);
    FormResize();
    return;
  }
  // A start size of zero or less counts as not given, and each side falls back on its own, to 800
  // or 600.
  const int w = OEMIni && OEMIni->startupwidth > 0 ? OEMIni->startupwidth : 800;
  const int h = OEMIni && OEMIni->startupheight > 0 ? OEMIni->startupheight : 600;
  resize(w, h);
  // Centred; a window larger than its screen keeps its top left corner on it.
  const int x = std::max(desktop.left(), desktop.left() + (desktop.width() - width()) / 2);
  // Uses height() rather than h, since the minimum may have enlarged the window. A window 600 high
  // on a desktop from 0 to 1080 lands at 240; one 900 high on 768 would give -66, which becomes 0.
  const int y = std::max(desktop.top(), desktop.top() + (desktop.height() - height()) / 2);
  move(x, y);
  FormResize();
}
