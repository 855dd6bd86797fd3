/*
 * Collects the titles of the application's visible top-level windows as text lines, leaving out
 * untitled ones.
 */
#include "ui/windowlist.h"

#include <QApplication>
#include <QWidget>

std::string GetVisibleWindowList() {
  std::string out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->windowTitle().isEmpty()) continue;
    // Titles are cut to 200 characters.
    out += " " + w->windowTitle().left(200).toStdString() + "\r\n";
  }
  return out;
}
