// The button row the program's dialogs end with: optional buttons on the
// left, then OK and Cancel on the right. OK is the default button and Cancel
// rejects the dialog; what OK does is left to the dialog.
#pragma once

#include <string>

class QDialog;
class QHBoxLayout;
class QPushButton;

struct TDialogButtons {
  QPushButton* ok;
  QPushButton* cancel;
  // The row to add to the dialog's layout.
  QHBoxLayout* row;
};

// Where Enter goes while a button other than OK has the focus.
enum class TEnterKey {
  // To the focused button.
  FocusedButton,
  // Always to OK: the other buttons never take over as the default button.
  Ok,
};

// A push button of dialog with the text and the object name.
QPushButton* MakeDialogButton(QDialog* dialog, const std::u16string& text, const char* objectName);

// Makes "OKBtn" and "CancelBtn" with the texts, and a row of leading (when
// not nullptr), a stretch, OK and Cancel.
TDialogButtons MakeOkCancelRow(QDialog* dialog, const std::u16string& okText, const std::u16string& cancelText,
                               TEnterKey enter = TEnterKey::FocusedButton, QPushButton* leading = nullptr);
