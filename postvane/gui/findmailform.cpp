/*
 * Runs the mail search on the GUI thread and stays responsive by handling pending events whenever
 * enough time has passed on entering a folder. Observer links the search to the window: it shows
 * the folder, moves the bar, reports the cancel flag and passes each store to the main window.
 * RunSearch resets this shared state, runs the search and then hands over to the main window.
 */
#include "postvane/gui/findmailform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "postvane/gui/mainform.h"
#include "postvane/gui/qtext.h"
#include "postvane/programinfo.h"

namespace {

// Events are handled at most this often while the search runs.
constexpr qint64 kPumpIntervalMs = 50;

}  // namespace

class TFindMailForm::Observer : public MailSearchObserver {
 public:
  explicit Observer(TFindMailForm& form) : form_(form) {}
  void EnterFolder(const std::string& folder) override {
    form_.label2_->setText(Utf8(folder));
    // A click on Cancel gets through here. With folders entered at 0, 10 and 60 ms, events are
    // handled at 0, because the timer is not yet valid, and at 60.
    if (!form_.sincePump_.isValid() || form_.sincePump_.elapsed() >= kPumpIntervalMs) {
      QApplication::processEvents();
      form_.sincePump_.restart();
    }
    if (form_.onEnterFolder) form_.onEnterFolder(folder);
  }
  bool Cancelled() const override { return form_.cancelled_; }
  void SubfolderDone() override { form_.progressBar1_->setValue(form_.progressBar1_->value() + 1); }
  void StoreFound(const std::string& path) override { form_.mainForm_->AddMailFile(path); }

 private:
  TFindMailForm& form_;
};

TFindMailForm::TFindMailForm(TMainForm* mainForm, QWidget* parent) : QWidget(parent), mainForm_(mainForm) {
  setWindowTitle(Utf8(ProgramCaption()));
  resize(420, 130);
  label1_ = new QLabel(QStringLiteral("Finding mail data..."), this);
  label2_ = new QLabel(this);
  // Plain text keeps a folder name that looks like markup from being rendered as such.
  label2_->setTextFormat(Qt::PlainText);
  progressBar1_ = new QProgressBar(this);
  progressBar1_->setRange(0, 100);
  progressBar1_->setTextVisible(false);
  buttonCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  connect(buttonCancel_, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label1_);
  layout->addWidget(label2_);
  layout->addWidget(progressBar1_);
  layout->addWidget(buttonCancel_, 0, Qt::AlignRight);
}

void TFindMailForm::TranslateForm() {
  setWindowTitle(Utf8(ProgramCaption()));
  label1_->setText(LangText("FindMailForm", "FindText"));
  buttonCancel_->setText(LangText("General", "Cancel"));
}

void TFindMailForm::SetSearchFolder(const std::string& folder) { folder_ = MailSearch::SearchFolder(folder); }

void TFindMailForm::closeEvent(QCloseEvent* event) {
  // The search is still on the call stack when this runs, so only the flag is set; RunSearch
  // finishes in its own time and still shows the main window.
  cancelled_ = true;
  QWidget::closeEvent(event);
}

void TFindMailForm::RunSearch() {
  cancelled_ = false;
  // An invalid timer makes the first folder handle events at once, so the window is drawn early.
  sincePump_.invalidate();
  const int subfolders = MailSearch::CountSubfolders(folder_);
  // A negative count leaves the bar's earlier maximum in place.
  if (subfolders >= 0) progressBar1_->setMaximum(subfolders);
  progressBar1_->setValue(0);
  mainForm_->ClearMailFiles();
  Observer observer(*this);
  MailSearch(type_).Run(folder_, observer);
  hide();
  mainForm_->show();
  mainForm_->FillFolderTree();
}
