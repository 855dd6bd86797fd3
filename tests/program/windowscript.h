// A script that drives the program's windows from inside its own event loop:
// a list of steps, each tried every 20 ms until it says it is done, and a
// list of answers for the modal dialogs that steps raise. A script that does
// not finish in time fails the test and closes every window, so the event
// loop ends either way.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace programtest {

class TWindowScript {
 public:
  // True when the step is done and the script may go on.
  using Step = std::function<bool()>;
  // True when it handled the modal widget.
  using Answer = std::function<bool(QWidget* modal)>;

  explicit TWindowScript(std::chrono::seconds timeout) : timeout_(timeout) {}

  // Appends a step, named for the failure message.
  void Then(const std::string& name, Step step) { steps_.push_back({name, std::move(step)}); }
  // Adds an answer for modal dialogs: tried on each visible modal window.
  void Answering(Answer answer) { answers_.push_back(std::move(answer)); }
  // Runs action from the event loop, so that a modal dialog it opens does
  // not block the script.
  static void Later(std::function<void()> action) { QTimer::singleShot(0, qApp, std::move(action)); }

  // Starts polling once the event loop runs.
  void Start() {
    started_ = std::chrono::steady_clock::now();
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
  }
  bool Finished() const { return next_ == steps_.size(); }

 private:
  void Tick() {
    if (Finished()) {
      timer_.stop();
      return;
    }
    if (std::chrono::steady_clock::now() - started_ > timeout_) {
      timer_.stop();
      ADD_FAILURE() << "the window script stopped at step '" << steps_[next_].name << "'; windows up:" << WindowsUp();
      Abandon();
      return;
    }
    // A modal dialog may stand behind a modeless progress window, so every
    // visible modal window is offered to the answers.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible() || window->windowModality() == Qt::NonModal) continue;
      for (const Answer& answer : answers_)
        if (answer(window)) return;
    }
    if (steps_[next_].run()) ++next_;
  }

  // The visible windows: class, title and whether they are modal.
  static std::string WindowsUp() {
    std::string text;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible())
        text += std::string("\n  ") + window->metaObject()->className() + " '" + window->windowTitle().toStdString() +
                "'" + (window->windowModality() == Qt::NonModal ? "" : " (modal)");
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
        text += "\n  message: " + box->text().toStdString();
    return text;
  }

  // Closes every window so that the event loop ends.
  static void Abandon() {
    for (int i = 0; i < 20 && QApplication::activeModalWidget(); ++i) QApplication::activeModalWidget()->close();
    QApplication::closeAllWindows();
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(3); });
  }

  struct NamedStep {
    std::string name;
    Step run;
  };
  std::chrono::seconds timeout_;
  std::chrono::steady_clock::time_point started_;
  std::vector<NamedStep> steps_;
  std::vector<Answer> answers_;
  size_t next_ = 0;
  QTimer timer_;
};

}  // namespace programtest
