// The message boxes of the core and the engine, shown with QMessageBox.
// main() registers one as MessageBoxSink.
#pragma once

#include "core/msgbox.h"

class TQtMessageBox : public IMessageBox {
 public:
  // Shows a modal box over the active window with the kind's icon and the
  // requested buttons (OK alone when none is requested). Returns the chosen
  // button's result; Escape and the close button give
  // MessageBoxEscapeResult(buttons) when that is one of the buttons. Enter
  // chooses the first button, or No with mbDefaultNo.
  int Show(const std::u16string& text, const std::u16string& caption, MsgKind kind, unsigned buttons) override;
};
