// The main window of postvane: the tree of store files (with the folders of
// a PST file under them), the messages of the selected store or folder, and
// the selected message as a header table, as text, as HTML and as a list of
// attachments; saving and printing a message, saving and opening an
// attachment, the activity log, and "Back" to the client chooser. It owns
// the current reader and the current Mail.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "postvane/activitylog.h"
#include "postvane/mail.h"
#include "postvane/mailxtractor.h"

class MessageListModel;
class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class SafeTextBrowser;
class TDirSelForm;

using MailFilesType = std::vector<std::string>;

class TMainForm : public QWidget, public ActivityLogSink {
  Q_OBJECT

 public:
  // The pages of the page control.
  enum Page { kTextPage = 0, kHtmlPage = 1, kAttachPage = 2 };

  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // The folder dialog of "Save mail" and of an attachment's "Save" (not
  // owned).
  void SetDirSelForm(TDirSelForm* form) { dirSel_ = form; }
  // Shows the client chooser ("Back" in a window the search opened).
  std::function<void()> showChooser;
  // Ends the program; QuitWhenRunning unless replaced (the tests).
  std::function<void()> endProgram;
  // Asks how to print; true to print. The print dialog unless replaced.
  std::function<bool(QPrinter&)> choosePrinter;
  // Asks whether the file at path is to be replaced (No is the default);
  // true to replace.
  std::function<bool(const std::string& path)> confirmReplace;

  // Adds text to the activity log as a new entry.
  void AddEntry(const std::string& text) override;

  void TranslateForm();

  // Destroys the current reader, logs the type and creates the reader of
  // type (0-5); any other value leaves no reader.
  void SetMailClientType(int type);
  int MailClientTypeValue() const { return mailClientType_; }
  // Replaces the current reader (the tests give a fake one).
  void UseReader(std::unique_ptr<MailXtractor> reader) { extractor_ = std::move(reader); }
  void SetStartedWithMailbox(bool flag) { startedWithMailbox_ = flag; }
  bool StartedWithMailbox() const { return startedWithMailbox_; }

  void ClearMailFiles() { mailFiles_.clear(); }
  // Appends path to the store list; logs "Warning: no such file: " + path
  // first when path names no existing file.
  void AddMailFile(const std::string& path);
  const MailFilesType& MailFiles() const { return mailFiles_; }

  // Builds the tree from the store list: one top node per file, with the
  // reader's folders under it; empties the list and the text.
  void FillFolderTree();
  // Lists the messages of path (the store of node) in the message list.
  void ShowMailsOfFile(const std::string& path, QTreeWidgetItem* node);

  // The event handlers.
  void TreeViewFoldersChange();
  void ListViewMessagesChange();
  void BitBtn1Click();
  void BitBtnSaveClick();
  void BitBtnPrintClick();
  void CheckBox1Click();
  void SpeedButtonSaveAttachClick();
  void SpeedButtonOpenAttachClick();

  // The current message; nullptr before one is shown.
  const Mail* CurrentMail() const { return mail_.get(); }
  MailXtractor* CurrentReader() const { return extractor_.get(); }

  // The controls, for the tests.
  QPushButton* BackButton() const { return bitBtn1_; }
  QPushButton* SaveButton() const { return bitBtnSave_; }
  QPushButton* PrintButton() const { return bitBtnPrint_; }
  QCheckBox* HeaderCheck() const { return checkBoxHeader_; }
  QCheckBox* LogCheck() const { return checkBox1_; }
  QCheckBox* RawCheck() const { return checkBoxRaw_; }
  QTreeWidget* FolderTree() const { return treeViewFolders_; }
  QTreeView* MessageView() const { return listViewMessages_; }
  MessageListModel* Messages() const { return messages_; }
  QLabel* InfoTop() const { return panelInfoTop_; }
  SafeTextBrowser* HeaderView() const { return htmlLiteHeader_; }
  QTabWidget* Pages() const { return pageControl1_; }
  QTextEdit* RichEdit() const { return richEditMessage_; }
  SafeTextBrowser* HtmlView() const { return htmlLite1_; }
  QListWidget* AttachList() const { return listBoxAttach_; }
  QPlainTextEdit* Log() const { return memoLog_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Empties the reading pane: no current message, no body, header or
  // attachments shown.
  void ClearMessage();
  // Tells the user that the file at path cannot be written.
  void ShowCannotCreate(const std::string& path);
  // Writes the rich edit's content to path as an RTF document.
  bool WriteRtf(const std::string& path);

  int mailClientType_ = -1;
  MailFilesType mailFiles_;
  bool startedWithMailbox_ = false;
  std::unique_ptr<MailXtractor> extractor_;
  std::unique_ptr<Mail> mail_;
  bool showingRtfBody_ = false;  // the rich edit shows the RTF body
  TDirSelForm* dirSel_ = nullptr;

  QPushButton* bitBtn1_;
  QPushButton* bitBtnSave_;
  QPushButton* bitBtnPrint_;
  QCheckBox* checkBoxHeader_;
  QCheckBox* checkBox1_;
  QCheckBox* checkBoxRaw_;
  QTreeWidget* treeViewFolders_;
  QLabel* panelInfoTop_;
  QTreeView* listViewMessages_;
  MessageListModel* messages_;
  QWidget* panelHeader_;
  SafeTextBrowser* htmlLiteHeader_;
  QTabWidget* pageControl1_;
  QTextEdit* richEditMessage_;
  SafeTextBrowser* htmlLite1_;
  QListWidget* listBoxAttach_;
  QPushButton* speedButtonOpenAttach_;
  QPushButton* speedButtonSaveAttach_;
  QPlainTextEdit* memoLog_;
};
