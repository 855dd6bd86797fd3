// Session files built by hand: the exact bytes of the header, the index,
// the records and the string records, and how damaged and truncated files
// are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <typeinfo>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/statusdlg.h"
#include "core/stream.h"
#include "engine/devices/devicelist.h"
#include "engine/devices/localdevice.h"
#include "engine/fat/fatdirectory.h"
#include "engine/fat/fatdrive.h"
#include "engine/fat/fatfile.h"
#include "engine/model/drivelist.h"
#include "engine/model/sessionfile.h"
#include "engine/model/sessiontimes.h"
#include "engine/rawscan/rawdirectory.h"
#include "engine/rawscan/rawdrive.h"
#include "engine/rawscan/rawfile.h"
#include "tests/support/fakemainform.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/testsupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian bytes and string records, written by hand.
class ByteWriter {
 public:
  ByteWriter& U8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // Each wider writer splits its value and puts the low half first, down to single bytes in U8, so
  // U16(0xAAFF) appends FF AA. Each returns the writer, and a record can be written as one chain
  // in the order of its fields.
  ByteWriter& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
  ByteWriter& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  ByteWriter& U64(uint64_t v) { return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32)); }
  // A string record is the marker 0xAAFF, a 16-bit length and the bytes without a terminator. An
  // empty string still takes four bytes, and "ROOTITEM" takes 4 + 8 = 12.
  ByteWriter& Str(const std::string& s) {
    U16(0xAAFF).U16(static_cast<uint16_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // The length counts bytes, not characters: u"Root" is stored with length 8 and takes 12 bytes in
  // all.
  ByteWriter& WStr(const std::u16string& s) {
    U16(0xAAFF).U16(static_cast<uint16_t>(s.size() * 2));
    for (char16_t c : s) U16(c);
    return *this;
  }
  ByteWriter& Zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  // The base part of an item record: marker, name, no location, the six
  // time words, flags and condition.
  ByteWriter& Item(const std::u16string& name, uint16_t time, uint32_t flags, uint32_t condition) {
    U32(0xFFEE0001).WStr(name).WStr(u"");
    for (int i = 0; i < 6; ++i) U16(time);
    return U32(flags).U32(condition);
  }
  size_t Size() const { return b.size(); }
  // Public, so that tests can splice records together and patch offsets that are known only after
  // later parts are written.
  Bytes b;
};

// A FAT drive without a device, its top folders made, its name set.
std::unique_ptr<TFATdrive> MakeFatDrive(const std::u16string& name) {
  // Device stays unset, so the drive record gets an empty device class name. Tests that need a
  // device set it afterwards.
  auto drive = std::make_unique<TFATdrive>();
  drive->Name = name;
  drive->CreateRootDirectories();
  return drive;
}

// Returns a plain pointer for setting more fields. The folder owns the file, so the pointer is
// good only while the folder keeps it.
TFATFile* AddFatFile(TCustomDirectory& folder, const std::u16string& name, int64_t size) {
  auto file = std::make_unique<TFATFile>();
  file->Name = name;
  file->Size = size;
  file->Drive = folder.Drive;
  file->Parent = &folder;
  TFATFile* raw = file.get();
  // The list is made only when there is none, so a second call for the same folder keeps the files
  // added before.
  if (!folder.Children) folder.Children = std::make_unique<TItemList>();
  folder.AddChild(std::move(file));
  return raw;
}

// The check is not fatal: after a failed save the bytes written so far still come back, and the
// calling test goes on with them.
Bytes Save(TDriveList& drives) {
  TMemoryStream stream;
  EXPECT_TRUE(SaveSession(drives, stream, false));
  return stream.Data();
}

// Without a device list the drives are loaded with devices left null. The device matching tests
// pass their own list.
bool Load(const Bytes& bytes, TDriveList& drives, TDeviceList* devices = nullptr) {
  TMemoryStream stream(bytes);
  return LoadSession(drives, stream, devices, false);
}

// Copies the bytes because a field may lie at an unaligned offset. The value matches the file's
// byte order only on a little-endian machine, and the caller must make sure that eight bytes are
// there.
uint64_t U64At(const Bytes& b, size_t at) {
  uint64_t v = 0;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}
uint32_t U32At(const Bytes& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The order of the members matters: scopedForm takes the address of form, so form has to be built
// first and destroyed last. The fixture is made anew for each test, so boxes starts without
// messages from an earlier one.
class SessionFileTest : public ::testing::Test {
 protected:
  testsupport::FakeMainForm form;
  testsupport::ScopedMainForm scopedForm{&form};
  testsupport::RecordingMessageBox boxes;
};

// Builds the drive through the model and the same bytes by hand, then compares the whole file. Any
// change to the order or width of a field shows up here.
TEST_F(SessionFileTest, OneFatDriveIsWrittenByteForByte) {
  TDriveList drives;
  auto drive = MakeFatDrive(u"A");
  drive->Flags = dfFoundByBootSector;
  drive->PartOfs = 63;
  drive->PartSectors = 1000;
  drive->PosBootSec = 63;
  drive->BootSector.Bytes[0] = 0xEB;
  drive->bootseciscopy = 1;
  drive->RootDir->Name = u"Root";
  TFATFile* file = AddFatFile(*drive->RootDir, u"F.TXT", 5);
  file->Attributes = 0x20;
  file->Sector = 7;
  file->Cluster = 9;
  file->Condition = icGood;
  file->ModifiedTime = 0x1234;
  file->CreatedTime = file->CreatedDate = file->ModifiedDate = file->AccessedTime = file->AccessedDate = 0x1234;
  drives.Add(std::move(drive));

  ByteWriter record;
  // This part takes 4 + 13 + 6 + 4 + 4 + 24 = 55 bytes: marker, drive class, name, empty device
  // class, flags and three 64-bit sector values.
  record.U32(0xFFEE0002).Str("TFATDRIVE").WStr(u"A").Str("").U32(dfFoundByBootSector).U64(63).U64(63).U64(1000);
  // What a FAT drive adds is 91 bytes: 90 of the boot sector, of which only the first was set, and
  // bootseciscopy. The record is then 146 bytes long, which puts the tree at 24 + 146 = 170.
  record.U8(0xEB).Zeros(89).U8(1);
  ByteWriter tree;
  tree.Str("ROOTITEM").U32(1);
  // After the tag with folder number 1 comes the top folder itself: sector, cluster, the item
  // part, ChildrenRead and the number of children. It has no kind word, since the tag already says
  // which folder it is.
  tree.U32(0).U32(0).Item(u"Root", 0, 0, icUnknown).U8(0).U32(1);
  // A child begins with its kind, 3 for a FAT file. After the item part come size, attributes,
  // sector and cluster.
  tree.U32(3).Item(u"F.TXT", 0x1234, 0, icGood).U64(5).U8(0x20).U32(7).U32(9);
  // Number 0 closes the tree. The other top folders have no children, so no tag of theirs stands
  // before it.
  tree.Str("ROOTITEM").U32(0);
  ByteWriter expected;
  // The head is marker, drive count and one pair of 64-bit offsets per drive, to its record and
  // its tree: 8 + 16 = 24 bytes for one drive.
  expected.U32(0xAABB0002).U32(1).U64(24).U64(24 + record.Size());
  expected.b.insert(expected.b.end(), record.b.begin(), record.b.end());
  expected.b.insert(expected.b.end(), tree.b.begin(), tree.b.end());

  EXPECT_EQ(Save(drives), expected.b);
}

TEST_F(SessionFileTest, TwoDrivesHaveA40ByteHeadAndIndexPointingAtDriveRecords) {
  TDriveList drives;
  drives.Add(MakeFatDrive(u"one"));
  drives.Add(MakeFatDrive(u"two"));
  const Bytes bytes = Save(drives);
  ASSERT_GT(bytes.size(), 40u);
  EXPECT_EQ(U32At(bytes, 4), 2u);
  // Index entries are 16 bytes each and start at offset 8, so the second drive's pair lies at 24
  // and 32. The head ends at 8 + 2 * 16 = 40, where the first record begins.
  const uint64_t first = U64At(bytes, 8), second = U64At(bytes, 24);
  EXPECT_EQ(first, 40u);
  EXPECT_EQ(U32At(bytes, first), kDriveRecordMarker);
  EXPECT_EQ(U32At(bytes, second), kDriveRecordMarker);
  // Top folders without children are not written: each tree is the end tag.
  ByteWriter end;
  end.Str("ROOTITEM").U32(0);
  const uint64_t tree = U64At(bytes, 16);
  EXPECT_TRUE(std::equal(end.b.begin(), end.b.end(), bytes.begin() + static_cast<long>(tree)));
  // The end tag is 12 + 4 = 16 bytes, and the second drive's record has to follow it with no gap.
  EXPECT_EQ(tree + end.Size(), second);
}

TEST_F(SessionFileTest, LongNamesAreCutTo1024CharactersAndLoadBack) {
  TDriveList drives;
  auto drive = MakeFatDrive(std::u16string(1500, u'd'));
  AddFatFile(*drive->RootDir, std::u16string(1500, u'n'), 1);
  drives.Add(std::move(drive));
  const Bytes bytes = Save(drives);
  // The drive name's record: marker, 2048 bytes.
  ByteWriter head;
  // The length is 1024 characters of two bytes each. The record begins at 24 because the file
  // holds one drive.
  head.U32(0xFFEE0002).Str("TFATDRIVE").U16(0xAAFF).U16(2048);
  EXPECT_TRUE(std::equal(head.b.begin(), head.b.end(), bytes.begin() + 24));

  TDriveList loaded;
  EXPECT_TRUE(Load(bytes, loaded));
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_EQ(loaded.Items(0)->Name, std::u16string(1024, u'd'));
  ASSERT_EQ(loaded.Items(0)->RootDir->ChildCount(), 1u);
  EXPECT_EQ(loaded.Items(0)->RootDir->Child(0)->Name, std::u16string(1024, u'n'));
}

// Exact times follow the tree's end as a block of their own: the tree's
// bytes are those an older writer made, the index finds the next drive
// past the block, and a session without it (an older one) loads with the
// DOS words alone.
TEST_F(SessionFileTest, ExactTimesFollowTheTreeAndLoadBack) {
  // A time before 1980 cannot be held by DOS date words, so it can come back only through the
  // exact times block.
  const TItemTime modified = ItemTimeOfCivil({1969, 7, 20, 20, 17, 41, 5000000});
  const TItemTime created = ItemTimeOfCivil({2023, 5, 6, 22, 15, 1, 700000});
  TDriveList drives;
  auto first = MakeFatDrive(u"A");
  TFATFile* file = AddFatFile(*first->RootDir, u"F.TXT", 5);
  file->ModifiedExact = modified;
  file->CreatedExact = created;
  // As a DOS date 0x56A6 is year 43 from 1980, month 5, day 6: 6 May 2023, the same day as the
  // exact time. The older session further down has only this word to go by.
  file->CreatedDate = 0x56A6;
  drives.Add(std::move(first));
  auto second = MakeFatDrive(u"B");
  AddFatFile(*second->RootDir, u"G.TXT", 7);
  drives.Add(std::move(second));
  const Bytes bytes = Save(drives);

  ByteWriter end;
  end.Str("ROOTITEM").U32(0);
  // The block is marker, number of entries, then for each entry its place, a byte of bits for the
  // times present, and those times. Created and modified are set here and accessed is not, which
  // gives 3 and two times: 4 + 4 + 4 + 1 + 16 = 29 bytes.
  ByteWriter block;
  // The root folder is place 0, its file place 1.
  block.U32(kExactTimesMarker).U32(1).U32(1).U8(3).U64(static_cast<uint64_t>(created)).U64(
      static_cast<uint64_t>(modified));
  const uint64_t secondRecord = U64At(bytes, 24);
  // The search starts at the first drive's tree and looks for the whole end tag with its number 0,
  // so the opening tag with number 1 does not match.
  const auto endAt = std::search(bytes.begin() + static_cast<long>(U64At(bytes, 16)), bytes.end(), end.b.begin(),
                                 end.b.end());
  ASSERT_NE(endAt, bytes.end());
  // All that lies between the end of the first tree and the second drive's record. This has to be
  // the block and nothing else.
  const Bytes after(endAt + static_cast<long>(end.Size()), bytes.begin() + static_cast<long>(secondRecord));
  EXPECT_EQ(after, block.b);

  TDriveList loaded;
  ASSERT_TRUE(Load(bytes, loaded));
  ASSERT_EQ(loaded.Count(), 2);
  TCustomItem* item = loaded.Items(0)->RootDir->Child(0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->ModifiedExact, modified);
  EXPECT_EQ(item->CreatedExact, created);
  // Zero means that no exact time is known.
  EXPECT_EQ(item->AccessedExact, 0);
  ASSERT_EQ(loaded.Items(1)->RootDir->ChildCount(), 1u);
  EXPECT_EQ(loaded.Items(1)->RootDir->Child(0)->Name, u"G.TXT");

  // The same session as an older writer made it: the block left out, the
  // second drive's index entries moved down.
  Bytes older(bytes.begin(), endAt + static_cast<long>(end.Size()));
  const size_t cut = block.Size();
  older.insert(older.end(), bytes.begin() + static_cast<long>(secondRecord), bytes.end());
  // Offsets 24 and 32 hold the second drive's record and tree. The first drive's pair stays as it
  // is, since both its targets lie before the cut.
  for (size_t at : {24u, 32u}) {
    const uint64_t moved = U64At(bytes, at) - cut;
    std::memcpy(older.data() + at, &moved, 8);
  }
  TDriveList old;
  ASSERT_TRUE(Load(older, old));
  ASSERT_EQ(old.Count(), 2);
  item = old.Items(0)->RootDir->Child(0);
  EXPECT_EQ(item->ModifiedExact, 0);
  // With no exact time, CreatedAt falls back on the DOS words: the date set above and time 0,
  // midnight.
  EXPECT_EQ(item->CreatedAt(), ItemTimeOfDos(0x56A6, 0));
  EXPECT_EQ(old.Items(1)->RootDir->Child(0)->Name, u"G.TXT");
}

TEST_F(SessionFileTest, ExactTimesThatDoNotFitTheTreeArePassedOver) {
  TDriveList drives;
  auto drive = MakeFatDrive(u"A");
  AddFatFile(*drive->RootDir, u"F.TXT", 5)->ModifiedExact = ItemTimeOfCivil({2020, 1, 1, 0, 0, 1, 0});
  drives.Add(std::move(drive));
  Bytes bytes = Save(drives);
  // Place 1 becomes place 9: past the two items of the tree.
  ASSERT_GE(bytes.size(), 21u);
  // The block ends the file and has one entry with one time. Counted from the end, 8 bytes of
  // time, 1 of bits and 4 of place put the place at 13 and the number of entries at 17.
  const size_t place = bytes.size() - 13;
  ASSERT_EQ(U32At(bytes, place), 1u);
  bytes[place] = 9;
  TDriveList loaded;
  ASSERT_TRUE(Load(bytes, loaded));
  ASSERT_EQ(loaded.Items(0)->RootDir->ChildCount(), 1u);
  EXPECT_EQ(loaded.Items(0)->RootDir->Child(0)->ModifiedExact, 0);
  // A count beyond the bytes left reads nothing either.
  bytes[place] = 1;
  // The place is valid again, so only the count is wrong: 255 entries are announced and 13 bytes
  // follow. The load still succeeds, as a bad block costs the exact times and not the tree.
  bytes[bytes.size() - 17] = 0xFF;
  TDriveList counted;
  ASSERT_TRUE(Load(bytes, counted));
  EXPECT_EQ(counted.Items(0)->RootDir->Child(0)->ModifiedExact, 0);
}

TEST_F(SessionFileTest, AWrongHeaderIsRefusedWithTheVersionMessage) {
  TDriveList drives;
  ByteWriter w;
  // Only the last digit differs from the accepted marker 0xAABB0002. A count of 0 follows, so
  // nothing but the marker can cause the refusal.
  w.U32(0xAABB0001).U32(0);
  EXPECT_FALSE(Load(w.b, drives));
  EXPECT_EQ(drives.Count(), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find("drive list header of this session file is wrong"), std::string::npos);
  EXPECT_EQ(boxes.boxes[0].kind, MsgKind::Error);
}

TEST_F(SessionFileTest, AStringRecordWithAWrongMarkerEndsTheTree) {
  ByteWriter w;
  w.U32(0xAABB0002).U32(1).U64(24).U64(0);
  const size_t record = w.Size();
  w.U32(0xFFEE0002).Str("TRAWDRIVE").WStr(u"r").Str("").U32(0).U64(0).U64(0).U64(0);
  const size_t tree = w.Size();
  // The marker should read 0xAAFF; length and text are those of a proper tag. The load reports
  // failure, yet the drive stays in the list, since its record was read before the tree.
  w.U16(0xAAFE).U16(8);
  w.b.insert(w.b.end(), {'R', 'O', 'O', 'T', 'I', 'T', 'E', 'M'});
  w.U32(0);
  // The offsets become known only as the records are written, so they are patched into the index
  // afterwards. Four bytes are enough because the upper halves were written as zero.
  std::memcpy(w.b.data() + 8, &record, 4);
  std::memcpy(w.b.data() + 16, &tree, 4);
  TDriveList drives;
  EXPECT_FALSE(Load(w.b, drives));
  ASSERT_EQ(drives.Count(), 1);
  EXPECT_EQ(drives.Items(0)->RootDir->ChildCount(), 0u);
}

TEST_F(SessionFileTest, MoreThan256DrivesFit) {
  TDriveList drives;
  // The number 300 does not fit in one byte, and the head grows to 8 + 300 * 16 = 4808 bytes.
  for (int i = 0; i < 300; ++i) drives.Add(std::make_unique<TRawDrive>(nullptr));
  TDriveList loaded;
  EXPECT_TRUE(Load(Save(drives), loaded));
  EXPECT_EQ(loaded.Count(), 300);
}

TEST_F(SessionFileTest, ACancelledSaveCountsOnlyTheDrivesWrittenAndLoads) {
  TDriveList drives;
  for (int i = 0; i < 3; ++i) drives.Add(MakeFatDrive(u"d"));
  // The message pump stands in for the user pressing Cancel after the first
  // drive.
  form.onProcessMessages = [] { StatusDialog.Cancel = true; };
  // With no waiting time between updates, the pump gets to run even in a save this short. The
  // dialog is shared by all tests, so the usual 500 is put back below.
  StatusDialog.UpdateInterval = 0;
  TMemoryStream stream;
  EXPECT_TRUE(SaveSession(drives, stream, false));
  form.onProcessMessages = nullptr;
  StatusDialog.UpdateInterval = 500;
  const Bytes bytes = stream.Data();
  // A cancelled save still returns true. The count in the head has to be the number of drives
  // really written, 1 or 2 of the 3, or the load would follow index entries without a record.
  const uint32_t count = U32At(bytes, 4);
  EXPECT_LT(count, 3u);
  EXPECT_GE(count, 1u);
  TDriveList loaded;
  EXPECT_TRUE(Load(bytes, loaded));
  EXPECT_EQ(loaded.Count(), static_cast<int>(count));
}

TEST_F(SessionFileTest, ADriveOfADeviceNotHereIsInertSaysSoAndKeepsItsTree) {
  TDeviceList devices;
  auto other = std::make_unique<TLocalDevice>();
  other->TotalSec = 5000;
  devices.Add(std::move(other));

  // Declared before the drive list, so it outlives the drive that points to it. Its 2000 sectors
  // differ from the 5000 of the only device present, so no match is found.
  TLocalDevice absent;
  absent.TotalSec = 2000;
  absent.DriveNumber = 0;
  TDriveList drives;
  auto drive = MakeFatDrive(u"gone");
  drive->Device = &absent;
  AddFatFile(*drive->RootDir, u"KEPT.TXT", 3);
  drives.Add(std::move(drive));
  const Bytes bytes = Save(drives);

  TDriveList loaded;
  EXPECT_TRUE(Load(bytes, loaded, &devices));
  ASSERT_EQ(loaded.Count(), 1);
  TCustomDrive& got = *loaded.Items(0);
  EXPECT_TRUE(got.Flags & dfNoSystemDevice);
  EXPECT_TRUE(got.Flags & dfFromSession);
  ASSERT_NE(got.Device, nullptr);
  EXPECT_NE(got.Device, devices.Items(0));
  EXPECT_EQ(typeid(*got.Device), typeid(TDevice));
  EXPECT_EQ(got.Device->TotalSec, 2000);
  ASSERT_EQ(got.RootDir->ChildCount(), 1u);
  EXPECT_EQ(got.RootDir->Child(0)->Name, u"KEPT.TXT");
  uint8_t sector[512];
  EXPECT_FALSE(got.ReadSec(1, sector, false, 0));
  ASSERT_FALSE(boxes.boxes.empty());
  EXPECT_NE(boxes.boxes[0].text.find("Drive gone could not be assigned to a system device"), std::string::npos);

  // Saving from it stops at once and says why.
  boxes.boxes.clear();
  testsupport::TempDir target;
  EXPECT_EQ(got.SaveFile(got.RootDir->Child(0)->AsFile(), target.Path()), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text,
            "The device of drive gone is not on this machine. Its files can be viewed but not read or saved.");
}

TEST_F(SessionFileTest, AMatchingDeviceIsUsedAndTakesTheStoredBadSectors) {
  TDeviceList devices;
  auto here = std::make_unique<TLocalDevice>();
  here->TotalSec = 2000;
  // The drive numbers differ, 3 here and 1 in the session, while the sector counts agree. A device
  // may thus have another number than when the session was saved and still be found.
  here->DriveNumber = 3;
  TDevice* hereDevice = here.get();
  devices.Add(std::move(here));

  TLocalDevice stored;
  stored.TotalSec = 2000;
  stored.DriveNumber = 1;
  stored.BadSectors.push_back({10, 20});
  TDriveList drives;
  auto drive = std::make_unique<TRawDrive>(&stored);
  drives.Add(std::move(drive));

  TDriveList loaded;
  EXPECT_TRUE(Load(Save(drives), loaded, &devices));
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_EQ(loaded.Items(0)->Device, hereDevice);
  EXPECT_FALSE(loaded.Items(0)->Flags & dfNoSystemDevice);
  ASSERT_EQ(hereDevice->BadSectors.size(), 1u);
  EXPECT_EQ(hereDevice->BadSectors[0].First, 10);
  EXPECT_TRUE(boxes.boxes.empty());
}

// A valid session of one FAT drive with a small tree (a folder, a file in
// it, raw found files in "Other Lost"), as the damage cases start from it.
Bytes SampleSession() {
  TDriveList drives;
  auto drive = MakeFatDrive(u"sample");
  auto folder = std::make_unique<TFATDirectory>();
  folder->Name = u"DIR";
  folder->Drive = drive.get();
  folder->Children = std::make_unique<TItemList>();
  // Taken before the folder is moved into the root, so that a file can be added to it afterwards.
  TFATDirectory* dir = folder.get();
  drive->RootDir->Children = std::make_unique<TItemList>();
  drive->RootDir->AddChild(std::move(folder));
  AddFatFile(*dir, u"A.TXT", 10);
  auto raw = std::make_unique<TRawFile>();
  raw->Name = u"found.jpg";
  raw->Extension = "jpg";
  raw->StartSector = 77;
  drive->OtherLostDir->Children = std::make_unique<TItemList>();
  drive->OtherLostDir->AddChild(std::move(raw));
  drives.Add(std::move(drive));
  TMemoryStream stream;
  SaveSession(drives, stream, false);
  return stream.Data();
}

// Where a field of the sample lies: the offset just after the first
// occurrence of needle.
size_t After(const Bytes& b, const Bytes& needle) {
  // Returns 0 when the needle is not found. Callers subtract lengths from the result, so what they
  // look for must occur in the sample.
  auto it = std::search(b.begin(), b.end(), needle.begin(), needle.end());
  return it == b.end() ? 0 : static_cast<size_t>(it - b.begin()) + needle.size();
}

struct DamageCase {
  // Becomes part of the test's name, so it must be unique and hold only characters that GoogleTest
  // allows there.
  std::string name;
  // Works on the bytes in place and may make them longer. Index offsets are not adjusted for it.
  std::function<void(Bytes&)> damage;
  bool loads;      // the result of the load
  int drives;      // drives in the list afterwards
};

class SessionDamageTest : public SessionFileTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(SessionDamageTest, IsReadWithinItsBytes) {
  Bytes bytes = SampleSession();
  GetParam().damage(bytes);
  TDriveList drives;
  EXPECT_EQ(Load(bytes, drives), GetParam().loads);
  EXPECT_EQ(drives.Count(), GetParam().drives);
}

// Includes marker and length, so a search finds a whole string record and not the same letters
// inside a longer name.
Bytes WStrBytes(const std::u16string& s) {
  ByteWriter w;
  w.WStr(s);
  return w.b;
}

// The fixed offsets lie in the head: 4 to 7 the drive count, 8 to 15 the record offset, from 16
// the tree offset. Setting byte 8 to 4 makes the record offset point at the drive count, which is
// no marker. Where 0 drives are expected the damage comes before a drive is accepted; where 1 is
// expected with a failed load, it lies in the tree.
INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionDamageTest,
    ::testing::Values(
        DamageCase{"Intact", [](Bytes&) {}, true, 1},
        DamageCase{"DriveCountBeyondTheFile", [](Bytes& b) { b[4] = b[5] = b[6] = b[7] = 0xFF; }, false, 0},
        DamageCase{"IndexOffsetBeyondTheFile", [](Bytes& b) { b[14] = 0x7F; }, false, 0},
        DamageCase{"IndexPointingAtAWrongMarker", [](Bytes& b) { b[8] = 4; }, false, 0},
        DamageCase{"UnknownDriveClassIsSkipped",
                   [](Bytes& b) { b[After(b, {'T', 'F', 'A', 'T', 'D'}) - 1] = 'X'; }, true, 0},
        DamageCase{"UnknownDeviceClassStopsTheReading",
                   [](Bytes& b) {
                     // A drive without a device stores an empty class name:
                     // give it one byte of a name no reader knows.
                     const size_t at = After(b, WStrBytes(u"sample"));
                     // The device class record starts at this offset: two bytes of marker, then
                     // the length, whose low byte is changed from 0 to 1.
                     b[at + 2] = 1;
                     b.insert(b.begin() + static_cast<long>(at) + 4, 'Q');
                   },
                   false, 0},
        DamageCase{"ChildCountBeyondTheFile",
                   [](Bytes& b) {
                     // Root's record ends in ChildrenRead and the count 1.
                     const size_t root = After(b, {'R', 'O', 'O', 'T', 'I', 'T', 'E', 'M', 1, 0, 0, 0});
                     // sector, cluster, marker, "Root", location, times,
                     // flags, condition, ChildrenRead.
                     const size_t count = root + 8 + 4 + WStrBytes(u"Root").size() + 4 + 12 + 8 + 1;
                     // The highest byte of the count, which turns 1 into 0x7F000001.
                     b[count + 3] = 0x7F;
                   },
                   false, 1},
        DamageCase{"UnknownItemKind",
                   [](Bytes& b) {
                     // Steps back from the name over the item marker (4), sector and cluster (8)
                     // and the kind itself (4).
                     const size_t kind = After(b, WStrBytes(u"DIR")) - WStrBytes(u"DIR").size() - 4 - 8 - 4;
                     b[kind] = 42;
                   },
                   false, 1},
        DamageCase{"WrongItemMarker",
                   [](Bytes& b) {
                     // The item marker stands directly before the name. Clearing its low byte
                     // turns 0xFFEE0001 into 0xFFEE0000.
                     const size_t marker = After(b, WStrBytes(u"A.TXT")) - WStrBytes(u"A.TXT").size() - 4;
                     b[marker] = 0;
                   },
                   false, 1},
        DamageCase{"TreeOffsetAtTheDriveRecord", [](Bytes& b) { b[16] = b[8]; }, false, 1},
        DamageCase{"TopFolderNumberAbove5IsPassedOver",
                   [](Bytes& b) {
                     // A first tag with number 9 in front of the tree.
                     ByteWriter extra;
                     extra.Str("ROOTITEM").U32(9);
                     const size_t tree = static_cast<size_t>(U64At(b, 16));
                     // Inserted exactly at the tree offset, so the index needs no change and the
                     // reader meets the extra tag first. No folder record follows it, and the
                     // proper tags come next.
                     b.insert(b.begin() + static_cast<long>(tree), extra.b.begin(), extra.b.end());
                   },
                   true, 1}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

TEST_F(SessionFileTest, EveryTruncationFailsWithoutReadingPastTheEnd) {
  const Bytes full = SampleSession();
  // Tries each length from empty to one byte short. The sample sets no exact times and so ends
  // with the end tag, which means that even the last cut takes a needed byte away.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    TDriveList drives;
    EXPECT_FALSE(Load(Bytes(full.begin(), full.begin() + static_cast<long>(cut)), drives)) << "cut at " << cut;
  }
}

TEST_F(SessionFileTest, NestingIsCutAt256Levels) {
  TDriveList drives;
  auto drive = MakeFatDrive(u"deep");
  TCustomDirectory* folder = drive->RootDir.get();
  for (int i = 0; i < 300; ++i) {
    auto sub = std::make_unique<TFATDirectory>();
    sub->Name = u"d";
    sub->Drive = drive.get();
    TCustomDirectory* next = sub.get();
    if (!folder->Children) folder->Children = std::make_unique<TItemList>();
    folder->AddChild(std::move(sub));
    folder = next;
  }
  drives.Add(std::move(drive));
  TDriveList loaded;
  // The writer stops at the nesting the reader takes, so the file loads.
  EXPECT_TRUE(Load(Save(drives), loaded));
  int depth = 0;
  // Goes down through the first child of each folder and counts the steps, so the top folder
  // itself is not counted.
  for (TCustomDirectory* f = loaded.Items(0)->RootDir.get(); f && f->ChildCount(); f = f->Child(0)->AsDirectory())
    ++depth;
  EXPECT_EQ(depth, 256);
}

TEST_F(SessionFileTest, NestingBeyond256InAFileIsRefused) {
  // Folder records nested 300 deep, written by hand.
  ByteWriter w;
  w.U32(0xAABB0002).U32(1).U64(24).U64(0);
  w.U32(0xFFEE0002).Str("TRAWDRIVE").WStr(u"r").Str("").U32(0).U64(0).U64(0).U64(0);
  const uint64_t tree = w.Size();
  std::memcpy(w.b.data() + 16, &tree, 8);
  w.Str("ROOTITEM").U32(1);
  // Each round writes one folder with a single child and then that child's kind, 8. The first
  // record is the top folder, and the line below closes the innermost one with no children: 300
  // levels under the root.
  for (int i = 0; i < 300; ++i) w.Item(u"d", 0, 0, 8).U8(0).U32(1).U32(8);
  w.Item(u"d", 0, 0, 8).U8(0).U32(0);
  w.Str("ROOTITEM").U32(0);
  TDriveList drives;
  EXPECT_FALSE(Load(w.b, drives));
  // The drive was accepted before its tree was read, so it stays in the list with at most the
  // levels the reader takes.
  ASSERT_EQ(drives.Count(), 1);
  int depth = 0;
  for (TCustomDirectory* f = drives.Items(0)->RootDir.get(); f && f->ChildCount(); f = f->Child(0)->AsDirectory())
    ++depth;
  EXPECT_LE(depth, 256);
}

}  // namespace

namespace {

TEST_F(SessionFileTest, AFailedSaveKeepsThePreviousFileAndLeavesNoOther) {
  testsupport::TempDir dir;
  const std::string path = dir.File("kept.zqp");
  TDriveList drives;
  auto drive = std::make_unique<TRawDrive>(nullptr);
  TRawDrive* raw = drive.get();
  drives.Add(std::move(drive));
  // SaveSessionFile returns 0 on success. The check is fatal because the rest compares against
  // this first file.
  ASSERT_EQ(SaveSessionFile(drives, path, false), 0);
  const Bytes before = testsupport::ReadFileBytes(path);

  // An extension longer than a string record holds cannot be written.
  auto file = std::make_unique<TRawFile>();
  file->Name = u"x";
  file->Extension = std::string(3000, 'e');
  raw->RootDir->Children = std::make_unique<TItemList>();
  raw->RootDir->AddChild(std::move(file));
  EXPECT_NE(SaveSessionFile(drives, path, false), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(path), before);
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
  // One entry means that the failed save left no partial file beside the kept one.
  EXPECT_EQ(files, 1u);
  EXPECT_NE(SaveSessionFile(drives, dir.File("no/such/folder.zqp"), false), 0);
}

// Only an ending of the last path part counts, in either case of letters. The dots of a date are
// no extension, a folder ending in .zqp does not count, and a name that is nothing but ".zqp" gets
// the extension added.
TEST(SessionFileName, GetsTheSessionExtensionUnlessItHasIt) {
  EXPECT_EQ(WithSessionExtension("/home/u/SALVIQ session 18.12.2026  07.48"),
            "/home/u/SALVIQ session 18.12.2026  07.48.zqp");
  EXPECT_EQ(WithSessionExtension("/home/u/s.zqp"), "/home/u/s.zqp");
  EXPECT_EQ(WithSessionExtension("/home/u/S.ZQP"), "/home/u/S.ZQP");
  EXPECT_EQ(WithSessionExtension("/home/u.zqp/s"), "/home/u.zqp/s.zqp");
  EXPECT_EQ(WithSessionExtension("/home/u/.zqp"), "/home/u/.zqp.zqp");
}

}  // namespace
