// The HTML viewer loads nothing a message refers to.
#include "postvane/gui/safetextbrowser.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTextDocument>
#include <QUrl>

#include "tests/support/testsupport.h"

namespace {

TEST(SafeTextBrowser, RefusesLocalAndRemoteResources) {
  testsupport::TempDir dir;
  const QString picture = QString::fromStdString(dir.File("p.png"));
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(picture));
  const QUrl local = QUrl::fromLocalFile(picture);
  // A plain viewer would load the local picture; this one does not.
  QTextBrowser plain;
  ASSERT_TRUE(plain.loadResource(QTextDocument::ImageResource, local).isValid());
  SafeTextBrowser safe;
  for (const QUrl& url : {local, QUrl("http://example.org/x.png"), QUrl("cid:part1"), QUrl("p.png")})
    EXPECT_FALSE(safe.loadResource(QTextDocument::ImageResource, url).isValid()) << url.toString().toStdString();
  safe.setHtml("<img src=\"" + local.toString() + "\"><a href=\"file:///etc/passwd\">x</a>");
  EXPECT_FALSE(safe.document()->resource(QTextDocument::ImageResource, local).isValid());
  EXPECT_FALSE(safe.openLinks());
}

}  // namespace
