/*
 * Answers resource requests with an empty value, in the viewer and in the document it installs for
 * itself.
 */
#include "postvane/gui/safetextbrowser.h"

QVariant SafeTextDocument::loadResource(int, const QUrl&) { return {}; }

SafeTextBrowser::SafeTextBrowser(QWidget* parent) : QTextBrowser(parent) {
  setDocument(new SafeTextDocument(this));
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setReadOnly(true);
}

QVariant SafeTextBrowser::loadResource(int, const QUrl&) { return {}; }
