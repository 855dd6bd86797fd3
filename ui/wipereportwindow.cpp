/*
 * Collects report lines in a read-only text widget, shows them modally and saves them on request.
 * The widget is the only store of the lines: AddLine appends to it, and Lines reads them back for
 * WriteReport. ButtonSaveReportClick asks for a path and passes it to WriteReport.
 */
#include "ui/wipereportwindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>
#include <fstream>

#include "core/debugbox.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "platform/folders.h"
#include "ui/captionpanel.h"
#include "ui/dialogsw.h"
#include "ui/qstringconv.h"

TWipeform* Wipeform = nullptr;

TWipeform::TWipeform(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Wipeform"));
  setWindowTitle(ToQString(Translate("Wipe report")));
  resize(656, 487);
  auto* caption = new TCaptionPanel(this);
  caption->SetText(ToQString(Translate("Wipe report")));
  auto* title = new QLabel(ToQString(Translate("Wipe report")), this);
  title->setObjectName(QStringLiteral("LabelTitle"));
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName(QStringLiteral("Memo1"));
  memo_->setReadOnly(true);
  memo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  buttonOk_ = new QPushButton(ToQString(Translate("&OK")), this);
  buttonOk_->setObjectName(QStringLiteral("ButtonOk"));
  buttonOk_->setDefault(true);
  buttonSaveReport_ = new QPushButton(ToQString(Translate("&Save report")), this);
  buttonSaveReport_->setObjectName(QStringLiteral("ButtonSaveReport"));
  connect(buttonOk_, &QPushButton::clicked, this, &QDialog::accept);
  connect(buttonSaveReport_, &QPushButton::clicked, this, &TWipeform::ButtonSaveReportClick);
  // One save dialog lives as long as the form and is set up anew before each use.
  saveDialog_ = new TSaveDialogW(this);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(buttonOk_);
  buttons->addSpacing(40);
  buttons->addWidget(buttonSaveReport_);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(caption);
  layout->addWidget(title);
  // The stretch factor gives the memo all the extra height when the window grows.
  layout->addWidget(memo_, 1);
  layout->addLayout(buttons);
}

TWipeform::~TWipeform() {
  // The global may already point to another report, which must stay registered.
  if (WipeReport == this) WipeReport = nullptr;
}

// Text with line breaks inside becomes several blocks, and so several entries in Lines.
void TWipeform::AddLine(const std::u16string& line) { memo_->appendPlainText(ToQString(line)); }

void TWipeform::Clear() { memo_->clear(); }

void TWipeform::Execute() {
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  // Blocks until the user closes the report.
  exec();
}

std::vector<std::u16string> TWipeform::Lines() const {
  std::vector<std::u16string> lines;
  const QTextDocument* document = memo_->document();
  // An empty document still has one empty block, which would otherwise come back as a blank line.
  if (document->isEmpty()) return lines;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    lines.push_back(FromQString(block.text()));
  return lines;
}

bool TWipeform::WriteReport(const std::string& path) const {
  // Binary mode keeps the CR LF written below from becoming CR CR LF on Windows; an existing file
  // is replaced.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const std::u16string& line : Lines()) out << Utf16ToUtf8(line) << "\r\n";
  // Closing flushes the buffer, so an error such as a full disk may show only now; the state is
  // therefore tested afterwards.
  out.close();
  return static_cast<bool>(out);
}

void TWipeform::ButtonSaveReportClick() {
  TSaveDialogW& dialog = *saveDialog_;
  dialog.Title = Translate("NOTICE: Do NOT save to a drive you wish to recover data from!");
  dialog.SetFilter(Translate("Text files (*.txt)|*.TXT|All files|*.*"));
  dialog.DefaultExt = u"TXT";
  // The suggested name is set on every click, so a name chosen earlier does not carry over.
  dialog.SetFileName(Utf16ToUtf8(reportFileName_));
  dialog.SetInitialDir(DocumentsFolder());
  if (!dialog.Execute()) return;
  // The form takes no clicks while the file is written, and is enabled again after success and
  // failure alike.
  setEnabled(false);
  if (!WriteReport(dialog.FileName()))
    DebugOutput("TWipeform.ButtonSaveReportClick: the report could not be written to " + dialog.FileName(), 1);
  setEnabled(true);
}
