/*
 * Reads the header of a DBX store into 32-bit entries and checks the values and the failures. The
 * stores are built with dbxtest::Image and read either from memory or, through FileByteSource,
 * from a file in a temporary directory. Failures are compared by their text, which HeaderError
 * takes from the exception that the constructor throws; an empty text means that the header was
 * read.
 */
#include "postvane/stores/dbxfileheader.h"

#include <gtest/gtest.h>

#include "postvane/stores/dbxexception.h"
#include "tests/postvane/support/dbxbuilder.h"
#include "tests/support/testsupport.h"

namespace {

std::string HeaderError(ByteSource& source) {
  try {
    DbxFileHeader header(source);
  } catch (const DbxException& e) {
    return e.GetText();
  }
  return "";
}

TEST(DbxFileHeaderTest, ReadsCountAndRoot) {
  dbxtest::Image image;
  image.SetHeader(0x01020304, 0xA0B0C0D0);
  const std::vector<uint8_t> bytes = image.Finish();
  MemoryByteSource source(bytes.data(), bytes.size());
  // Moves the source away from the start: the header has to be read from offset 0 wherever the
  // source stands.
  source.Seek(100);
  DbxFileHeader header(source);
  EXPECT_EQ(header.GetEntry(DbxFileHeader::kMessageCount), 0x01020304u);
  EXPECT_EQ(header.GetEntry(DbxFileHeader::kTreeRoot), 0xA0B0C0D0u);
  EXPECT_EQ(header.GetEntry(0), 0xFE12ADCFu);
  EXPECT_EQ(header.GetEntry(DbxFileHeader::kEntries - 1), 0u);
  // kEntries is the first index past the end; the line above reads the last valid one.
  EXPECT_THROW(header.GetEntry(DbxFileHeader::kEntries), DbxException);
}

TEST(DbxFileHeaderTest, ShortFileFails) {
  std::vector<uint8_t> bytes = dbxtest::Image().Finish();
  // An image with nothing added is exactly one header long, so one byte less leaves it incomplete.
  bytes.pop_back();
  MemoryByteSource source(bytes.data(), bytes.size());
  EXPECT_EQ(HeaderError(source), "Error reading object from input stream !");
}

TEST(DbxFileHeaderTest, ReadsFromAFile) {
  testsupport::TempDir dir;
  dbxtest::Image image;
  image.SetHeader(7, 0x3000);
  testsupport::WriteFileBytes(dir.File("Inbox.dbx"), image.Finish());
  FileByteSource file(dir.File("Inbox.dbx"));
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Size(), dbxtest::kHeaderSize);
  DbxFileHeader header(file);
  EXPECT_EQ(header.GetEntry(DbxFileHeader::kMessageCount), 7u);
}

TEST(DbxFileHeaderTest, FileThatCannotBeOpenedFails) {
  testsupport::TempDir dir;
  // Neither a missing file nor a directory opens, and reading from such a source must end in the
  // usual read error.
  for (const std::string& path : {dir.File("missing.dbx"), dir.Path()}) {
    FileByteSource file(path);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(HeaderError(file), "Error reading object from input stream !") << path;
  }
}

}  // namespace
