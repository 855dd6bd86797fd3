// The PST backend that runs another one in a child process: items, entries
// and RTF texts come through whole, and a library that crashes, calls exit
// or takes all memory ends only the child; the file then says why.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "postvane/stores/pstbackend.h"

namespace {

// What the library in the child does when asked for an item.
enum class Fault { kNone, kCrash, kExit, kEatMemory, kCrashOnOpen };

// Runs on both sides: the child sends this item, and the test builds it again as the expected
// value. A field changed here therefore changes the expectation too, and a field left unset must
// arrive unset.
PstItem FullItem() {
  PstItem item;
  item.type = PstItem::kNote;
  item.isEmail = true;
  item.displayName = "name";
  // The length of 8 keeps the zero byte and "ject"; a transfer that treated the text as a C string
  // would deliver only "sub".
  item.subject = std::string("sub\0ject", 8);
  item.senderName = "Ann";
  item.senderAddress = "SMTP:ANN@EXAMPLE.ORG";
  item.sentTo = "";
  item.arrivalTime = 0x01d0000012345678;
  item.hasAttachments = true;
  item.transportHeader = "Received: x\r\n";
  item.compressedRtf = std::string("\x00\xff", 2);
  item.plainBody = "plain";
  item.ccTo = "Carol";
  item.sentTime = 7;
  auto inner = std::make_shared<PstItem>();
  inner->subject = "inner";
  // An attachment inside an embedded message, so the transfer has to recurse: "deep.bin" sits two
  // levels below the outer item.
  inner->attachments = {PstAttachment{"deep.bin", "", {9, 8}, nullptr}};
  // The first attachment has data and no embedded message, the second an embedded message and
  // neither names nor data, so both forms cross the process border.
  item.attachments = {PstAttachment{"a.bin", "A.BIN", {0, 1, 255}, nullptr}, PstAttachment{"", "", {}, inner}};
  return item;
}

// Plays the PST library inside the child. Listing and decompressing work under every fault; the
// faults of this class strike in ParseItem, so a test can first show that the child answers and
// then make it fail.
class ScriptedPstFile : public PstFile {
 public:
  explicit ScriptedPstFile(Fault fault) : fault_(fault) {}
  // The two entries differ in handle, id and both flags, so a mixed-up field or order shows in the
  // test.
  std::vector<PstEntry> TopFolderEntries() override { return {PstEntry{11, true, 12, true}, PstEntry{13, false, 14, false}}; }
  // The result depends on the argument: handle 11 gives 12, which proves that the entry passed by
  // the caller reached the child.
  std::vector<PstEntry> ChildEntries(const PstEntry& entry) override { return {PstEntry{entry.handle + 1, true, 99, false}}; }
  std::optional<PstItem> ParseItem(const PstEntry& entry, bool /*withContent*/) override {
    switch (fault_) {
      case Fault::kCrash:
        std::raise(SIGSEGV);
        break;
      case Fault::kExit:
        // std::exit does not return, so this case cannot run on into the next one.
        std::exit(1);
      case Fault::kEatMemory: {
        // The child's address space is bounded: the blocks need not be
        // touched to run out.
        std::vector<std::unique_ptr<char[]>> blocks;
        // Each block is 64 << 20 = 67108864 bytes and stays owned by the vector, so the loop ends
        // only when an allocation fails.
        for (;;) blocks.emplace_back(new char[64 << 20]);
      }
      default:
        break;
    }
    // An item that cannot be parsed is an ordinary answer, not a failure of the library.
    if (entry.handle == 13) return std::nullopt;
    return FullItem();
  }
  std::optional<std::string> DecompressRtf(const std::string& compressed) override { return "{\\rtf1 " + compressed + "}"; }

 private:
  Fault fault_;
};

class ScriptedPstBackend : public PstBackend {
 public:
  explicit ScriptedPstBackend(Fault fault) : fault_(fault) {}
  PstOpenResult Open(const std::string& path, std::unique_ptr<PstFile>& file) override {
    // Comes before the path is looked at, so this fault hits whatever store is opened.
    if (fault_ == Fault::kCrashOnOpen) std::raise(SIGSEGV);
    // Returns with file untouched; the caller's pointer stays null.
    if (path == "missing") return PstOpenResult::kIndexError;
    file = std::make_unique<ScriptedPstFile>(fault_);
    return PstOpenResult::kOk;
  }

 private:
  Fault fault_;
};

TEST(IsolatedPstBackend, EntriesItemsAndRtfComeThroughWhole) {
  auto backend = MakeIsolatedPstBackend(std::make_unique<ScriptedPstBackend>(Fault::kNone));
  std::unique_ptr<PstFile> file;
  // The same backend opens a store after this refused one, so a failed Open must not use it up.
  EXPECT_EQ(backend->Open("missing", file), PstOpenResult::kIndexError);
  EXPECT_EQ(file, nullptr);
  ASSERT_EQ(backend->Open("store.pst", file), PstOpenResult::kOk);
  const std::vector<PstEntry> top = file->TopFolderEntries();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].handle, 11u);
  EXPECT_TRUE(top[0].hasDescriptor);
  EXPECT_EQ(top[0].id, 12u);
  EXPECT_TRUE(top[0].hasChildren);
  EXPECT_FALSE(top[1].hasDescriptor);
  EXPECT_FALSE(top[1].hasChildren);
  EXPECT_EQ(file->ChildEntries(top[0]).at(0).handle, 12u);
  EXPECT_TRUE(file->StrayEntries().empty());
  // Handle 13 has no item. The empty Failure() at the end of the test shows that this is not
  // mistaken for a dead child.
  EXPECT_EQ(file->ParseItem(top[1], true), std::nullopt);

  const std::optional<PstItem> item = file->ParseItem(top[0], true);
  ASSERT_TRUE(item);
  const PstItem want = FullItem();
  EXPECT_EQ(item->type, want.type);
  EXPECT_EQ(item->isEmail, want.isEmail);
  EXPECT_EQ(item->isFolder, want.isFolder);
  EXPECT_EQ(item->displayName, want.displayName);
  EXPECT_EQ(item->subject, want.subject);
  EXPECT_EQ(item->senderAddress, want.senderAddress);
  EXPECT_EQ(item->sentTo, want.sentTo);
  EXPECT_EQ(item->arrivalTime, want.arrivalTime);
  EXPECT_EQ(item->compressedRtf, want.compressedRtf);
  // FullItem leaves the HTML body unset, and it must come back as absent, not as an empty string.
  EXPECT_EQ(item->htmlBody, std::nullopt);
  EXPECT_EQ(item->plainBody, want.plainBody);
  EXPECT_EQ(item->ccTo, want.ccTo);
  EXPECT_EQ(item->sentTime, want.sentTime);
  ASSERT_EQ(item->attachments.size(), 2u);
  EXPECT_EQ(item->attachments[0].shortName, "A.BIN");
  EXPECT_EQ(item->attachments[0].data, (std::vector<uint8_t>{0, 1, 255}));
  ASSERT_NE(item->attachments[1].embedded, nullptr);
  EXPECT_EQ(item->attachments[1].embedded->subject, "inner");
  EXPECT_EQ(item->attachments[1].embedded->attachments.at(0).data, (std::vector<uint8_t>{9, 8}));
  EXPECT_EQ(file->DecompressRtf("x"), "{\\rtf1 x}");
  EXPECT_EQ(file->Failure(), "");
}

struct FaultCase {
  const char* name;
  Fault fault;
  const char* failurePrefix;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class IsolatedPstFault : public testing::TestWithParam<FaultCase> {};

TEST_P(IsolatedPstFault, EndsOnlyTheChildAndSaysWhy) {
  auto backend = MakeIsolatedPstBackend(std::make_unique<ScriptedPstBackend>(GetParam().fault));
  std::unique_ptr<PstFile> file;
  const PstOpenResult result = backend->Open("store.pst", file);
  // A file object is handed out even when opening kills the child, because Failure() on it is the
  // way to learn the reason.
  ASSERT_NE(file, nullptr);
  // The two branches differ in when the child dies: during Open, which then reports kDamaged, or
  // in the first ParseItem after a good Open and listing.
  if (GetParam().fault == Fault::kCrashOnOpen) {
    EXPECT_EQ(result, PstOpenResult::kDamaged);
  } else {
    ASSERT_EQ(result, PstOpenResult::kOk);
    const std::vector<PstEntry> top = file->TopFolderEntries();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(file->ParseItem(top[0], false), std::nullopt);
    // Every later call gives nothing.
    EXPECT_TRUE(file->TopFolderEntries().empty());
    // Distinguishes a dead child from a live one, which would answer "{\\rtf1 x}" under each of
    // these faults.
    EXPECT_EQ(file->DecompressRtf("x"), std::nullopt);
  }
  // rfind with start position 0 can match only at the beginning, so this tests for a prefix; the
  // rest of the message may vary.
  EXPECT_EQ(file->Failure().rfind(GetParam().failurePrefix, 0), 0u) << file->Failure();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, IsolatedPstFault,
    testing::Values(FaultCase{"Crash", Fault::kCrash, "the PST library stopped with signal 11"},
                    FaultCase{"CrashOnOpen", Fault::kCrashOnOpen, "the PST library stopped with signal 11"},
                    FaultCase{"Exit", Fault::kExit, "the PST library gave up"},
                    // Out of memory: the allocation fails (abort) or a
                    // sanitizer's allocator ends the child.
                    FaultCase{"EatMemory", Fault::kEatMemory, "the PST library"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
