// The reader each kind of store gets, and the kind each extension names.
#include "postvane/stores/xtractorfactory.h"

#include <gtest/gtest.h>

#include <string>

#include "postvane/stores/beckyxtractor.h"
#include "postvane/stores/livemailxtractor.h"
#include "postvane/stores/netscapextractor.h"
#include "postvane/stores/oextractor.h"
#include "postvane/stores/outlookxtractor.h"

namespace {

// Pins down two mappings: from a client type to the class of the reader created for it, and from a
// file extension to a client type. The first is checked through Is, which looks at the dynamic
// type behind the base pointer.
template <typename T>
bool Is(const std::unique_ptr<MailXtractor>& reader) {
  // A null reader gives false here, so a client without a reader fails its check.
  return dynamic_cast<const T*>(reader.get()) != nullptr;
}

TEST(XtractorFactoryTest, EveryClientGetsItsReader) {
  EXPECT_TRUE(Is<OEXtractor>(CreateXtractor(MailClientType::OutlookExpress)));
  EXPECT_TRUE(Is<OutlookXtractor>(CreateXtractor(MailClientType::Outlook)));
  // Eudora and NetscapeMozilla share one reader class, so the class alone does not tell which
  // client was asked for.
  EXPECT_TRUE(Is<NetscapeXtractor>(CreateXtractor(MailClientType::Eudora)));
  EXPECT_TRUE(Is<NetscapeXtractor>(CreateXtractor(MailClientType::NetscapeMozilla)));
  EXPECT_TRUE(Is<BeckyXtractor>(CreateXtractor(MailClientType::Becky)));
  EXPECT_TRUE(Is<LiveMailXtractor>(CreateXtractor(MailClientType::WindowsLiveMail)));
}

TEST(XtractorFactoryTest, ExtensionsNameTheirClientInAnyCase) {
  EXPECT_EQ(MailClientTypeForExtension(".dbx"), MailClientType::OutlookExpress);
  EXPECT_EQ(MailClientTypeForExtension(".Pst"), MailClientType::Outlook);
  EXPECT_EQ(MailClientTypeForExtension(".MBX"), MailClientType::Eudora);
  EXPECT_EQ(MailClientTypeForExtension(".bmf"), MailClientType::Becky);
  EXPECT_EQ(MailClientTypeForExtension(".eml"), MailClientType::WindowsLiveMail);
  // An extension without a client gives nullopt, not a default; ".mbox" is one, although ".mbx" is
  // known.
  EXPECT_EQ(MailClientTypeForExtension(".mbox"), std::nullopt);
  EXPECT_EQ(MailClientTypeForExtension(""), std::nullopt);
}

}  // namespace
