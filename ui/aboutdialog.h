// The about box: the product's pictures, description, version and file
// version, the web-site link (with a menu that copies the address), the
// update button when the branding enables it, and the legal notices.
#pragma once

#include <QDialog>
#include <string>

class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class TOEMIniabstract;
class TPictureLabel;

class TAboutDialog : public QDialog {
  Q_OBJECT

 public:
  // branding supplies the pictures' switches, the version, the web site and
  // the browser command (the global branding settings when nullptr).
  explicit TAboutDialog(QWidget* parent = nullptr, TOEMIniabstract* branding = nullptr);

  // Refreshes the version labels, centres the dialog on the main window and
  // shows it modally; true when it was closed with OK.
  bool ShowAbout();

  // The version label's text: the branding's version when
  // showVersionInAboutDlg is on, then " (build <build>)" with the translated
  // word when showBuildInAboutDlg is on.
  static std::u16string VersionText(TOEMIniabstract& branding);

  // The update picture: the branding library's update command.
  void Image2Click();
  // The web-site label and the logo: logs the click and, unless the branding
  // key AboutDialogWebsiteNoAction is on, opens the web site with the
  // browser command (an error box when it cannot be started).
  void LabelWebsiteClick();
  void Image3Click() { LabelWebsiteClick(); }
  // The pop-up menu's item: when the menu was opened on a label, copies that
  // label's caption to the clipboard.
  void CopyHTMLaddress1Click();
  // Opens the pop-up menu for label (as a right click on it does) without
  // showing it. For tests.
  void SetPopupComponent(QLabel* label) { popupComponent_ = label; }

  TPictureLabel* Image1() const { return image1_; }
  TPictureLabel* Image2() const { return image2_; }
  TPictureLabel* Image3() const { return image3_; }
  QLabel* LabelVer() const { return labelVer_; }
  QLabel* LabelFileVer() const { return labelFileVer_; }
  QLabel* LabelWebsite() const { return labelWebsite_; }
  QFrame* Panel2() const { return panel2_; }

 protected:
  // Any key and a click on the dialog itself close it.
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // The web-site label: clicks, its pop-up menu and the colour that follows
  // the pointer (blue over the label, navy over the panel around it).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void UpdateLabels();
  void SetWebsiteColour(const QColor& colour);

  // The panel's event filter sees events while the labels are made, so every
  // pointer starts out null.
  TOEMIniabstract* branding_ = nullptr;
  TPictureLabel* image1_ = nullptr;
  TPictureLabel* image2_ = nullptr;
  TPictureLabel* image3_ = nullptr;
  QFrame* panel2_ = nullptr;
  QLabel* labelVer_ = nullptr;
  QLabel* labelFileVer_ = nullptr;
  QLabel* labelWebsite_ = nullptr;
  QPlainTextEdit* notices_ = nullptr;
  QMenu* popupMenu1_ = nullptr;
  QLabel* popupComponent_ = nullptr;
};
