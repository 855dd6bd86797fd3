// Every dialog of the program that opens without a drive, made as the
// program makes it, translated into the current language, filled with
// sample values and shown at its default size, one after the other, and the
// file viewer with each of its pages: for pictures of the dialogs and for
// the checks of their texts.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

class TOEMIni;

// Calls visit for each dialog while it is shown, with a short name for it
// ("drivedlg", "find-options", ...). The dialog is destroyed after the call.
// The language dialog is visited while it runs modally. programFolder (ending
// in "/") holds the branding pictures.
void VisitDialogs(TOEMIni& branding, const std::string& programFolder,
                  const std::function<void(QWidget& dialog, const char* name)>& visit);
