// The HTML viewer of postvane. Mail HTML comes from strangers: the viewer
// never loads anything a message refers to (no files, no network, no
// embedded parts) and never follows a link.
#pragma once

#include <QTextBrowser>
#include <QTextDocument>

// A document that refuses every resource it does not hold already. The
// document itself must refuse: when the viewer returns nothing, the default
// document reads local files on its own.
class SafeTextDocument : public QTextDocument {
  Q_OBJECT

 public:
  explicit SafeTextDocument(QObject* parent = nullptr) : QTextDocument(parent) {}
  QVariant loadResource(int type, const QUrl& name) override;
};

class SafeTextBrowser : public QTextBrowser {
  Q_OBJECT

 public:
  explicit SafeTextBrowser(QWidget* parent = nullptr);

  // Every resource (picture, style sheet, linked document) is refused: an
  // empty value whatever the URL.
  QVariant loadResource(int type, const QUrl& name) override;
};
