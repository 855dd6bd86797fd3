/*
 * Runs Qt's pending events only when the throttle reports them due.
 */
#include "ui/messagepump.h"

#include <QCoreApplication>

bool TQtMessagePump::ProcessMessages() {
  if (!throttle_.Due()) return false;
  QCoreApplication::processEvents();
  return true;
}
