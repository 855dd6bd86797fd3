/*
 * Joins the text of a message from a chain of blocks, each naming the offset of the next, and
 * checks both the joined text and the errors for damaged chains. Blocks are added to an Image,
 * linked or damaged by overwriting header fields, and read back after Finish. The broken cases
 * share one three-block chain, and the text read or the exception text lands in one string, so a
 * single comparison covers success and failure.
 */
#include "postvane/stores/dbxmessage.h"

#include <gtest/gtest.h>

#include <functional>

#include "postvane/stores/dbxexception.h"
#include "tests/postvane/support/dbxbuilder.h"

namespace {

using dbxtest::Image;

// Numbered lines make a lost, repeated or swapped block show up in the comparison. The final cut
// gives the exact size, if need be in the middle of a line.
std::string LongText(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + "\r\n";
  text.resize(size);
  return text;
}

TEST(DbxMessageTest, JoinsTheBlocksOfTheChain) {
  // The text is 1505 bytes long, which makes 3, 215 and 1505 blocks.
  for (size_t perBlock : {size_t{0x200}, size_t{7}, size_t{1}}) {
    Image image;
    // The zero byte inside the text shows that blocks are joined by their lengths and not up to
    // the first zero.
    const std::string text = LongText(1500) + std::string("\0tail", 5);
    const std::vector<uint32_t> blocks = image.AddChain(text, perBlock);
    const std::vector<uint8_t> bytes = image.Finish();
    MemoryByteSource source(bytes.data(), bytes.size());
    DbxMessage message(source, blocks[0]);
    EXPECT_EQ(message.GetLength(), text.size());
    EXPECT_EQ(std::string(message.GetText(), message.GetLength()), text);
    // One zero follows the text and is not counted in the length.
    EXPECT_EQ(message.GetText()[message.GetLength()], '\0');
  }
}

struct BrokenMessageCase {
  const char* name;
  // Breaks a chain of three blocks of text "one", "two", "three"; returns the
  // offset to read from.
  std::function<uint32_t(Image&, const std::vector<uint32_t>& blocks)> breakIt;
  const char* text;
};

// Names the case in test listings (the default prints raw bytes).
void PrintTo(const BrokenMessageCase& c, std::ostream* os) { *os << c.name; }

class DbxMessageBrokenTest : public testing::TestWithParam<BrokenMessageCase> {};

TEST_P(DbxMessageBrokenTest, Throws) {
  Image image;
  const std::vector<uint32_t> blocks = {image.AddBlock("one"), image.AddBlock("two"), image.AddBlock("three")};
  // The field at +12 holds the offset of the next block. The third block is left as added, which
  // ends the chain.
  image.Put32(blocks[0] + 12, blocks[1]);
  image.Put32(blocks[1] + 12, blocks[2]);
  const uint32_t first = GetParam().breakIt(image, blocks);
  const std::vector<uint8_t> bytes = image.Finish();
  MemoryByteSource source(bytes.data(), bytes.size());
  std::string text;
  try {
    DbxMessage message(source, first);
    text = std::string(message.GetText(), message.GetLength());
  } catch (const DbxException& e) {
    text = e.GetText();
  }
  EXPECT_EQ(text, GetParam().text);
}

// A block starts with a 16-byte header: its own offset at +0, the text length at +8 and the next
// block at +12. The text follows at +16.
void SetLength(Image& im, uint32_t block, uint32_t length) { im.Put32(block + 8, length); }
void SetNext(Image& im, uint32_t block, uint32_t next) { im.Put32(block + 12, next); }

// Each case returns the offset at which reading starts, so a case can also change the start, as
// NoFirstBlock does with 0. Intact shows that the chain reads well when nothing is changed.
const BrokenMessageCase kBrokenMessageCases[] = {
    {"Intact", [](Image&, const std::vector<uint32_t>& b) { return b[0]; }, "onetwothree"},
    {"NoFirstBlock", [](Image&, const std::vector<uint32_t>&) { return 0u; }, "No text found !"},
    {"OnlyEmptyBlocks",
     [](Image& im, const std::vector<uint32_t>& b) {
       // The chain itself stays valid; what fails is that it yields no text at all.
       for (uint32_t block : b) SetLength(im, block, 0);
       return b[0];
     },
     "No text found !"},
    {"Marker", [](Image& im, const std::vector<uint32_t>& b) { im.Put32(b[1], 4); return b[0]; },
     "Wrong object marker !"},
    {"NextPastEnd", [](Image& im, const std::vector<uint32_t>& b) { SetNext(im, b[2], im.Size() - 8); return b[0]; },
     "Error reading from input stream !"},
    {"TextPastEnd",
     [](Image& im, const std::vector<uint32_t>& b) {
       // One byte more than the file holds after the header of the last block.
       SetLength(im, b[2], im.Size() - b[2] - 16 + 1);
       return b[0];
     },
     "Error reading from input stream !"},
    {"HugeLength", [](Image& im, const std::vector<uint32_t>& b) { SetLength(im, b[1], 0xFFFFFFFF); return b[0]; },
     "Error reading from input stream !"},
    // Ten blocks packed into the first one, each with text to the end of the
    // file: together more text than the file holds.
    {"TotalPastFileSize",
     [](Image& im, const std::vector<uint32_t>& b) {
       // The headers lie 16 bytes apart, each inside the text of the one before, and each marker
       // is set to its own offset. Every block passes when checked alone and the chain ends
       // properly, so it takes the sum of the lengths to reject it.
       for (uint32_t i = 0; i < 10; ++i) {
         const uint32_t block = b[0] + 16 * i;
         im.Put32(block, block);
         SetLength(im, block, im.Size() - block - 16);
         SetNext(im, block, i < 9 ? block + 16 : 0);
       }
       return b[0];
     },
     "Error reading from input stream !"},
    {"LoopToItself", [](Image& im, const std::vector<uint32_t>& b) { SetNext(im, b[0], b[0]); return b[0]; },
     "Loop in message text !"},
    {"LoopToFirst", [](Image& im, const std::vector<uint32_t>& b) { SetNext(im, b[2], b[0]); return b[0]; },
     "Loop in message text !"},
    {"LoopToMiddle", [](Image& im, const std::vector<uint32_t>& b) { SetNext(im, b[2], b[1]); return b[0]; },
     "Loop in message text !"},
    {"LoopOfEmptyBlocks",
     [](Image& im, const std::vector<uint32_t>& b) {
       // Going round adds no text, so a limit on the total length would not end this loop; it has
       // to be found from the blocks themselves.
       for (uint32_t block : b) SetLength(im, block, 0);
       SetNext(im, b[2], b[1]);
       return b[0];
     },
     "Loop in message text !"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DbxMessageBrokenTest, testing::ValuesIn(kBrokenMessageCases),
                         [](const testing::TestParamInfo<BrokenMessageCase>& info) { return info.param.name; });

// A long chain that loops back near its end is still stopped.
TEST(DbxMessageTest, LongLoopIsStopped) {
  Image image;
  std::vector<uint32_t> blocks = image.AddChain(LongText(1000), 1);
  // 1000 blocks of one byte each; the last leads back to block 700, so the loop covers 300 blocks
  // and starts far from the first one.
  image.Put32(blocks.back() + 12, blocks[700]);
  const std::vector<uint8_t> bytes = image.Finish();
  MemoryByteSource source(bytes.data(), bytes.size());
  try {
    DbxMessage message(source, blocks[0]);
    FAIL() << "the loop was not found";
  } catch (const DbxException& e) {
    EXPECT_EQ(e.GetText(), "Loop in message text !");
  }
}

}  // namespace
