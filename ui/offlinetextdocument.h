// A text document that loads nothing: the pictures, style sheets and links
// of what is shown in it stay unresolved, whether they name local files or
// remote places. The viewer shows found files in it, whose content is
// untrusted.
#pragma once

#include <QTextDocument>

class TOfflineTextDocument : public QTextDocument {
  Q_OBJECT

 public:
  using QTextDocument::QTextDocument;

 protected:
  // Returns no data for every resource.
  QVariant loadResource(int type, const QUrl& name) override;
};
