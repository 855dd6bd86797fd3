// Loading the signature database: good files, and a table of damaged ones
// that must each be rejected record by record or end the load cleanly.
#include <gtest/gtest.h>

#include <functional>

#include "engine/rawscan/filesigdatabase.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"
#include "tools/sigdb/sigdbwriter.h"

namespace {

using sigdbwriter::PutInt32;
using sigdbwriter::PutText;
using sigdbwriter::TSigDBBuilder;

// Fills the first pattern only; the other slots keep their defaults.
TFileSig ByteSig(const std::string& ext, std::vector<uint8_t> bytes, int32_t offset = 0) {
  TFileSig s;
  s.Extension = ext;
  s.Patterns[0] = TFileSigPattern{std::move(bytes), offset};
  return s;
}

// A body with the given texts, patterns as (length byte, bytes, offset) and
// five size values, written field by field so that any field can be wrong.
struct RawRecord {
  // Each text is stored as a four-byte length and its bytes, so these five take 5 * 4 + 3 = 23
  // bytes.
  std::vector<std::string> texts = {"EXT", "", "", "", ""};
  // The length byte stands apart from the bytes and is written as given, so the two can be made to
  // disagree. An unused slot still takes five bytes: a zero length and an offset.
  std::vector<std::tuple<uint8_t, std::vector<uint8_t>, int32_t>> patterns = {{2, {1, 2}, 0}, {0, {}, 0}, {0, {}, 0}};
  std::vector<int32_t> values = {0, 0, 0, 0, 0};

  // Gives the fields alone, without the record's length. With the defaults that is 23 bytes of
  // text, 17 of patterns and 20 of size values, 60 in all.
  std::vector<uint8_t> Body() const {
    std::vector<uint8_t> b;
    for (const auto& t : texts) PutText(&b, t);
    for (const auto& [n, bytes, offset] : patterns) {
      b.push_back(n);
      b.insert(b.end(), bytes.begin(), bytes.end());
      PutInt32(&b, offset);
    }
    for (int32_t v : values) PutInt32(&b, v);
    return b;
  }
};

struct LoadCase {
  const char* what;
  std::function<void(TSigDBBuilder*)> build;  // records after one good "GOOD" record
  TFileSigLoadResult result;
  // Extensions expected in the database, in file order.
  std::vector<std::string> extensions;
  // Part of a line that must be logged; null means the log has to stay empty.
  const char* logged;
};

TEST(FileSigLoadTest, DamagedRecordsAreRejectedOneByOne) {
  // Put behind a damaged record to show that loading goes on with the one after it.
  auto good2 = [](TSigDBBuilder* b) { b->AddSignature(ByteSig("NEXT", {9, 9})); };
  // Two kinds of damage. When the record's length itself is wrong or cut off, the next record
  // cannot be found, and only GOOD remains. When the length is right but a field inside is wrong,
  // that record alone is dropped and NEXT still loads. Both give Incomplete. The last two cases
  // are oddities the loader accepts, with Loaded and no log line. An explicit second argument to
  // AddRecord is the length stored in place of the real one.
  const LoadCase cases[] = {
      {"good records", [&](TSigDBBuilder* b) { good2(b); }, TFileSigLoadResult::Loaded, {"GOOD", "NEXT"}, nullptr},
      {"length 0", [](TSigDBBuilder* b) { b->AddRecord(RawRecord().Body(), 0); },
       TFileSigLoadResult::Incomplete, {"GOOD"}, "is not positive"},
      {"negative length", [](TSigDBBuilder* b) { b->AddRecord(RawRecord().Body(), -4); },
       TFileSigLoadResult::Incomplete, {"GOOD"}, "is not positive"},
      {"length past the end of the file", [](TSigDBBuilder* b) { b->AddRecord(RawRecord().Body(), 5000); },
       TFileSigLoadResult::Incomplete, {"GOOD"}, "runs past the end"},
      {"length field cut off", [](TSigDBBuilder* b) { b->Bytes().push_back(7); b->Bytes().push_back(0); },
       TFileSigLoadResult::Incomplete, {"GOOD"}, "cut off"},
      {"text longer than the record",
       [&](TSigDBBuilder* b) {
         RawRecord r;
         r.texts[1] = "description";
         std::vector<uint8_t> body = r.Body();
         // Text 1 takes bytes 0..6, so text 2's length is at 7..10 and byte 10 is its highest; the
         // low byte stays 11, the length of "description".
         body[10] = 0x7F;  // the description's length becomes 0x7F00000B
         b->AddRecord(body);
         good2(b);
       },
       TFileSigLoadResult::Incomplete, {"GOOD", "NEXT"}, "text 2 is longer than the record"},
      {"negative pattern offset",
       [&](TSigDBBuilder* b) {
         RawRecord r;
         std::get<2>(r.patterns[0]) = -1;
         b->AddRecord(r.Body());
         good2(b);
       },
       TFileSigLoadResult::Incomplete, {"GOOD", "NEXT"}, "negative offset"},
      {"no first pattern",
       [&](TSigDBBuilder* b) {
         RawRecord r;
         r.patterns[0] = {0, {}, 0};
         // A sound second pattern does not make up for the empty first one.
         r.patterns[1] = {2, {1, 2}, 4};
         b->AddRecord(r.Body());
         good2(b);
       },
       TFileSigLoadResult::Incomplete, {"GOOD", "NEXT"}, "no first pattern"},
      {"pattern longer than the record",
       [&](TSigDBBuilder* b) {
         std::vector<uint8_t> body = RawRecord().Body();
         body.resize(26);  // the texts (23 bytes), pattern 1's length and bytes, no offset
         // The stored length matches the shortened body, so the fault shows only when the offset
         // is read, and NEXT is still found right behind.
         b->AddRecord(body);
         good2(b);
       },
       TFileSigLoadResult::Incomplete, {"GOOD", "NEXT"}, "pattern 1 is longer than the record"},
      {"size values cut off",
       [&](TSigDBBuilder* b) {
         std::vector<uint8_t> body = RawRecord().Body();
         // Leaves 17 of the 20 bytes: four whole values and one byte of the fifth.
         body.resize(body.size() - 3);
         b->AddRecord(body);
         good2(b);
       },
       TFileSigLoadResult::Incomplete, {"GOOD", "NEXT"}, "size values"},
      {"record too large to read",
       [&](TSigDBBuilder* b) {
         std::vector<uint8_t> body = RawRecord().Body();
         // One byte over the limit. The record is really there in full, so the loader can pass
         // over it and reach NEXT.
         body.resize(TFileSigDataBase::kMaxRecordLength + 1);
         b->AddRecord(body);
         good2(b);
       },
       TFileSigLoadResult::Incomplete, {"GOOD", "NEXT"}, "too large"},
      {"body longer than its fields",
       [&](TSigDBBuilder* b) {
         std::vector<uint8_t> body = RawRecord().Body();
         // Bytes behind the last size value are ignored and do not count as damage.
         body.resize(body.size() + 17, 0xEE);
         b->AddRecord(body);
         good2(b);
       },
       TFileSigLoadResult::Loaded, {"GOOD", "EXT", "NEXT"}, nullptr},
      {"negative text length reads as empty",
       [&](TSigDBBuilder* b) {
         RawRecord r;
         std::vector<uint8_t> body = r.Body();
         // The index runs over 7..10, the four length bytes behind "EXT". Text 2 was empty
         // already, so reading -1 as empty leaves the later fields in place.
         for (int i = 4; i < 8; ++i) body[static_cast<size_t>(i) + 3] = 0xFF;  // text 2's length -1
         b->AddRecord(body);
       },
       TFileSigLoadResult::Loaded, {"GOOD", "EXT"}, nullptr},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::LogCapture log;
    TSigDBBuilder builder;
    // Comes first in each case, to show that damage further on does not cost the records already
    // loaded.
    builder.AddSignature(ByteSig("GOOD", {1, 2, 3}));
    c.build(&builder);
    TMemoryStream stream(builder.Bytes());
    TFileSigDataBase db;
    EXPECT_EQ(db.LoadFromStream(stream), c.result);
    std::vector<std::string> got;
    for (const TFileSig& s : db.Signatures) got.push_back(s.Extension);
    EXPECT_EQ(got, c.extensions);
    // On failure the last logged line is shown, to tell which other complaint was made.
    if (c.logged) EXPECT_TRUE(log.Count(c.logged) > 0) << (log.lines.empty() ? "" : log.lines.back());
    else EXPECT_TRUE(log.lines.empty()) << log.lines.front();
  }
}

// The file begins with the four-byte offset of the records, then the name's length at byte 4 and
// the name from byte 5. Setting byte 1 to 0x10 makes the offset at least 4096, beyond this small
// file, and 0x80 in byte 3 makes it negative. Both leave the format recognised but no record
// reachable, hence Incomplete and not BadFormat. Byte 20 lies behind the nine letters of the name
// and is not compared.
TEST(FileSigLoadTest, HeaderDecidesTheFormat) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> change;
    TFileSigLoadResult result;
  } cases[] = {
      {"other name", [](std::vector<uint8_t>* b) { (*b)[5] = 'X'; }, TFileSigLoadResult::BadFormat},
      {"other name length", [](std::vector<uint8_t>* b) { (*b)[4] = 10; }, TFileSigLoadResult::BadFormat},
      {"header cut off", [](std::vector<uint8_t>* b) { b->resize(30); }, TFileSigLoadResult::BadFormat},
      {"records offset beyond the file", [](std::vector<uint8_t>* b) { (*b)[1] = 0x10; }, TFileSigLoadResult::Incomplete},
      {"negative records offset", [](std::vector<uint8_t>* b) { (*b)[3] = 0x80; }, TFileSigLoadResult::Incomplete},
      {"rest of the name field differs", [](std::vector<uint8_t>* b) { (*b)[20] = 'Z'; }, TFileSigLoadResult::Loaded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::LogCapture log;
    TSigDBBuilder builder;
    builder.AddSignature(ByteSig("GOOD", {1}));
    // Applied to the finished file, after the record was added, so only the header or the file's
    // length changes.
    c.change(&builder.Bytes());
    TMemoryStream stream(builder.Bytes());
    TFileSigDataBase db;
    EXPECT_EQ(db.LoadFromStream(stream), c.result);
    EXPECT_EQ(db.Signatures.size(), c.result == TFileSigLoadResult::Loaded ? 1u : 0u);
  }
}

TEST(FileSigLoadTest, MissingOrForeignFileShowsItsMessage) {
  testsupport::LogCapture log;
  testsupport::RecordingMessageBox shown;
  testsupport::TempDir dir;
  TFileSigDataBase db;
  db.FileName = dir.File("filesig.db");
  // Nothing has been written to the fresh directory yet, so the file is missing.
  EXPECT_EQ(db.Reload(), TFileSigLoadResult::NotFound);
  // Longer than a header, so it is turned down for its name and not for being cut off.
  testsupport::WriteFileText(db.FileName, "not a signature database at all, but long enough for a header");
  EXPECT_EQ(db.Reload(), TFileSigLoadResult::BadFormat);
  // Must stop the test when it fails, as the lines below index both boxes.
  ASSERT_EQ(shown.boxes.size(), 2u);
  EXPECT_EQ(shown.boxes[0].text, "Cannot find signature database " + db.FileName + "!");
  EXPECT_EQ(shown.boxes[1].text, "Signature database " + db.FileName + " has bad format!");
  EXPECT_TRUE(db.Signatures.empty());
}

TEST(FileSigLoadTest, HeaderWithoutRecordsLoadsAndMatchesNothing) {
  testsupport::LogCapture log;
  testsupport::RecordingMessageBox shown;
  testsupport::TempDir dir;
  TSigDBBuilder builder;
  testsupport::WriteFileBytes(dir.File("empty.db"), builder.Bytes());
  TFileSigDataBase db;
  db.FileName = dir.File("empty.db");
  EXPECT_EQ(db.Reload(), TFileSigLoadResult::Loaded);
  db.SortAndIndex();
  const uint8_t data[16] = {};
  // Starts at a value Match would not leave, so the 0 checked below proves that Match sets the
  // size even when nothing fits.
  int64_t size = -1;
  EXPECT_EQ(db.Match(data, sizeof data, &size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(shown.boxes.empty());
  EXPECT_TRUE(log.lines.empty());
}

TEST(FileSigLoadTest, BodiesAreStoredScrambled) {
  TSigDBBuilder builder;
  builder.AddSignature(ByteSig("PLAINTEXT", {'V', 'I', 'S', 'I', 'B', 'L', 'E'}));
  // The whole file as text, so the search covers header and records alike.
  const std::string file(builder.Bytes().begin(), builder.Bytes().end());
  EXPECT_EQ(file.find("PLAINTEXT"), std::string::npos);
  EXPECT_EQ(file.find("VISIBLE"), std::string::npos);
  // The header's name stays readable, which also shows that the two searches above would have
  // found plain text.
  EXPECT_NE(file.find("FILESIGDB"), std::string::npos);
}

}  // namespace
