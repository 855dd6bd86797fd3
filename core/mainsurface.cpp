/*
 * Defines the global main-window pointer, the reset of the window's browsing state, and a
 * message-pump call that tolerates a missing window.
 */
#include "core/mainsurface.h"

TMainFormSurface* MainForm = nullptr;

void TMainFormSurface::ForgetCurrentDrive() {
  if (TreeRight) TreeRight->Clear();
  if (TreeLeft) TreeLeft->Clear();
  currDrv = nullptr;
  currDev = nullptr;
  NodeRoot = NodeDeleted = NodeLost = NodeOtherLost = NodeSearched = nullptr;
}

void ProcessMainFormMessages() {
  if (MainForm) MainForm->ProcessMessages();
}
