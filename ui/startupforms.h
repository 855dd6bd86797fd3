// The windows that start-up creates once, in a fixed order, and that live
// until the end of the run: the data module, the main window and the
// dialogs, each reached through its global reference (ui/forms.h) or the
// sink it serves (prompts, progress dialog, options dialog).
#pragma once

#include <memory>

class TQtPrompts;
class TStatusWindow;
class TOptionsDialog;

class TStartupForms {
 public:
  TStartupForms();
  // Destroy().
  ~TStartupForms();
  TStartupForms(const TStartupForms&) = delete;
  TStartupForms& operator=(const TStartupForms&) = delete;

  // Creates the data module, the main window (also the engine's MainForm)
  // and then the dialogs, logging each dialog's class name (timed, level 3)
  // before it is made. Raises what a constructor raises; what was made
  // before stays and is freed by Destroy.
  void Create();
  // Frees everything in the reverse order and resets the global references
  // and sinks. Safe to call again.
  void Destroy();

 private:
  std::unique_ptr<TQtPrompts> prompts_;
  std::unique_ptr<TStatusWindow> statusWindow_;
  std::unique_ptr<TOptionsDialog> optionsDialog_;
};
