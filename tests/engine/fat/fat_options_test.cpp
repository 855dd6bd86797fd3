// The FAT engine reads its options from the main window's options object
// when there is one, and from FATOptions otherwise.
#include <gtest/gtest.h>

#include "core/options.h"
#include "engine/fat/fatoptions.h"
#include "fatfixture.h"
#include "tests/support/fakemainform.h"

using namespace fattest;

namespace {

TEST(FatOptions, TheMainWindowsOptionsDecide) {
  if (!HaveFatTools()) GTEST_SKIP() << "dosfstools or mtools missing";
  testsupport::TempDir dir;
  const std::string image = dir.File("v.img");
  ASSERT_TRUE(MakeFat(image, 2000, {"-F", "12"}));
  const TFATOptions saved = FATOptions;
  FATOptions.DeletedChar = u'*';
  // An empty root folder: only a bad drive mounts.
  EXPECT_FALSE(MountImage(image).mounted);
  {
    TOptions options;
    options.MountBadDrives = true;
    options.DeletedChar = u'#';
    testsupport::FakeMainForm mainForm;
    mainForm.Options = &options;
    testsupport::ScopedMainForm scoped(&mainForm);
    MountedImage m = MountImage(image);
    EXPECT_TRUE(m.mounted);
    TFATFile file;
    file.Name = u"\u00E5ELLO.TXT";
    EXPECT_EQ(file.GetName(), u"#ELLO.TXT");
  }
  TFATFile file;
  file.Name = u"\u00E5ELLO.TXT";
  EXPECT_EQ(file.GetName(), u"*ELLO.TXT");
  FATOptions = saved;
}

}  // namespace
