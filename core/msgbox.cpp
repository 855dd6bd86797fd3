/*
 * Passes message boxes to the registered sink, or logs the text and picks an answer when there is
 * none.
 */
#include "core/msgbox.h"

#include "core/debugbox.h"
#include "core/textconv.h"

IMessageBox* MessageBoxSink = nullptr;

int ShowMessageBox(const std::u16string& text, const std::u16string& caption, MsgKind kind, unsigned buttons) {
  if (MessageBoxSink) return MessageBoxSink->Show(text, caption, kind, buttons);
  DebugOutput("MessageBox: " + Utf16ToUtf8(caption) + ": " + Utf16ToUtf8(text), 1);
  // OK is tested before Cancel, the reverse of MessageBoxEscapeResult; Yes with No gives mrNo.
  if (buttons & mbOK) return mrOk;
  if (buttons & mbCancel) return mrCancel;
  if (buttons & mbNo) return mrNo;
  return mrNone;
}

int MessageBoxEscapeResult(unsigned buttons) {
  if (buttons & mbCancel) return mrCancel;
  if (buttons & mbNo) return mrNo;
  if (buttons & mbOK) return mrOk;
  if (buttons & mbAbort) return mrAbort;
  return mrCancel;
}
