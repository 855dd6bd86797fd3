#include "postvane/gui/safetextbrowser.h"

SafeTextBrowser::SafeTextBrowser(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setReadOnly(true);
}

QVariant SafeTextBrowser::loadResource(int, const QUrl&) { return {}; }
