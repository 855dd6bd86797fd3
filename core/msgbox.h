// Modal message boxes as the core and the engine raise them. The GUI
// registers the implementation; without one, the text is logged and the
// default result returned, so the core runs (and is tested) without a display.
#pragma once

#include <string>

enum class MsgKind { Information, Warning, Error, Confirmation };

// Buttons, combinable.
enum MsgButtons : unsigned {
  mbOK = 1u << 0,
  mbCancel = 1u << 1,
  mbYes = 1u << 2,
  mbNo = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
  mbYesToAll = 1u << 8,
  mbNoToAll = 1u << 9,
  // Not a button: No is the default button (Enter chooses it), for questions
  // whose Yes cannot be undone.
  mbDefaultNo = 1u << 16,
};

// Results, numbered as the platform's modal results.
enum MsgResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};

class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  // Shows the text modally; returns the button chosen
  // (MessageBoxEscapeResult when the box is closed without a choice).
  virtual int Show(const std::u16string& text, const std::u16string& caption, MsgKind kind, unsigned buttons) = 0;
};

// The registered implementation; nullptr until the GUI sets one.
extern IMessageBox* MessageBoxSink;

// The result of a box closed with Escape or its close button: mrCancel when
// Cancel is among the buttons, else mrNo when No is, else mrOk when OK is,
// else mrAbort when Abort is, else mrCancel.
int MessageBoxEscapeResult(unsigned buttons);

// Shows a box through the registered implementation. Without one it logs the
// text (level 1) and returns mrOk when OK is among the buttons, else mrCancel
// when Cancel is, else mrNo when No is, else mrNone.
int ShowMessageBox(const std::u16string& text, const std::u16string& caption, MsgKind kind, unsigned buttons = mbOK);
