// The folders and files of a CD volume: reading directory records (Joliet
// and 8-bit names, damaged records, several extents, loops), file reads
// through the sector buffer, the stream, sorting, session records and the
// WAVE header.
#include <gtest/gtest.h>

#include <numeric>

#include "core/stream.h"
#include "engine/cdfs/wavwriter.h"
#include "tests/engine/cdfs/cdfixture.h"
#include "tests/support/logcapture.h"

namespace {

using namespace cdtest;

constexpr uint32_t kSectors = 400;
constexpr uint32_t kRootPrimary = 20, kRootJoliet = 21, kSub = 22, kData = 100;

// The byte at offset k of the file data that starts at sector kData.
uint8_t DataByte(size_t k) { return static_cast<uint8_t>(k * 7 + k / 2048); }

// A data track whose primary root holds "FILE.TXT;1" and whose Joliet root
// holds a file, a folder "sub" (with a file), a record with month 13 and
// the records the tests add.
struct VolumeDisc {
  explicit VolumeDisc(std::vector<Bytes> jolietRecords = {}, uint32_t jolietLength = 2048) : disc(kSectors) {
    disc.Put(16, Descriptor(vdPrimary, kRootPrimary, 2048));
    disc.Put(17, Descriptor(vdSupplementary, kRootJoliet, jolietLength, true));
    disc.Put(18, Descriptor(vdTerminator));
    disc.Put(kRootPrimary, Directory(kRootPrimary, kRootPrimary, {DirRecord(Id("FILE.TXT;1"), kData, 5000)}));
    std::vector<Bytes> records = {DirRecord(WideId(u"file.txt"), kData, 5000),
                                  DirRecord(WideId(u"bad month"), kData, 10, 0, {121, 13, 1, 0, 0, 0, 0}),
                                  DirRecord(WideId(u"sub"), kSub, 2048, iffDirectory)};
    records.insert(records.end(), jolietRecords.begin(), jolietRecords.end());
    disc.Put(kRootJoliet, Directory(kRootJoliet, kRootJoliet, records));
    disc.Put(kSub, Directory(kSub, kRootJoliet, {DirRecord(WideId(u"\u4E2D.txt;1"), kData + 10, 3)}));
    for (size_t k = 0; k < size_t{100} * 2048; ++k) disc.image[size_t{kData} * 2048 + k] = DataByte(k);
  }
  Disc disc;
};

struct Volume {
  explicit Volume(const VolumeDisc& v)
      : cd(v.disc, TrackList({{1, true, 0}}, kSectors), FullToc({{1, true, 0}}, {{1, kSectors}})) {
    cd.drive.BuildTrackFolders();
    track = dynamic_cast<TCDFSDirectory*>(
        dynamic_cast<TCDFSDirectory*>(cd.drive.RootDir->Child(0))->Child(0));
  }
  TCDFSDirectory* Primary() { return dynamic_cast<TCDFSDirectory*>(track->Child(0)); }
  TCDFSDirectory* Joliet() { return dynamic_cast<TCDFSDirectory*>(track->Child(1)); }
  DiscDrive cd;
  TCDFSDirectory* track = nullptr;
};

TCDFSFile* File(TCustomItem* item) { return dynamic_cast<TCDFSFile*>(item); }

TEST(CdFolders, JolietAndPrimaryRecords) {
  VolumeDisc disc;
  Volume v(disc);
  ASSERT_TRUE(v.Primary()->TryReadChildren());
  EXPECT_EQ(ChildNames(v.Primary()), std::vector<std::u16string>{u"FILE.TXT"});
  TCDFSDirectory* joliet = v.Joliet();
  ASSERT_TRUE(joliet->TryReadChildren());
  // "." and ".." never become items; the record with month 13 is passed over.
  EXPECT_EQ(ChildNames(joliet), (std::vector<std::u16string>{u"file.txt", u"sub"}));
  TCDFSFile* file = File(joliet->Child(0));
  EXPECT_EQ(file->Size, 5000);
  EXPECT_EQ(file->StartSector, kData);
  EXPECT_EQ(file->RecordSector, kRootJoliet);
  EXPECT_EQ(file->RecordOffset, 68u);  // after "." and ".." (34 bytes each)
  EXPECT_EQ(file->ModifiedDate, ((2021 - 1980) << 9) | (3 << 5) | 4);
  EXPECT_EQ(file->ModifiedTime, (5 << 11) | (6 << 5) | 4);
  TCDFSDirectory* sub = Folder(joliet->Child(1));
  EXPECT_EQ(sub->Kind, joliet->Kind);
  EXPECT_EQ(sub->Descriptor, joliet->Descriptor);
  ASSERT_TRUE(sub->TryReadChildren());
  EXPECT_EQ(ChildNames(sub), std::vector<std::u16string>{u"\u4E2D.txt"});
}

// A date left zero is unknown, a GMT offset beyond the standard's range (a
// zone 14 hours ahead records 56) leaves the date as recorded, and a year
// before 1980 is kept to the second: each record is listed.
TEST(CdFolders, RecordsOfEveryRecordedDateAreListed) {
  VolumeDisc disc({DirRecord(WideId(u"no date"), kData, 10, 0, {0, 0, 0, 0, 0, 0, 0}),
                   DirRecord(WideId(u"ahead"), kData, 10, 0, {121, 3, 4, 5, 6, 9, 56}),
                   DirRecord(WideId(u"moon"), kData, 10, 0, {69, 7, 20, 20, 17, 41, 0})});
  Volume v(disc);
  TCDFSDirectory* joliet = v.Joliet();
  ASSERT_TRUE(joliet->TryReadChildren());
  EXPECT_EQ(ChildNames(joliet), (std::vector<std::u16string>{u"file.txt", u"sub", u"no date", u"ahead", u"moon"}));
  EXPECT_EQ(joliet->Child(2)->ModifiedAt(), 0);
  EXPECT_EQ(joliet->Child(3)->ModifiedAt(), ItemTimeOfCivil({2021, 3, 4, 5, 6, 9, 0}));
  EXPECT_EQ(joliet->Child(4)->ModifiedAt(), ItemTimeOfCivil({1969, 7, 20, 20, 17, 41, 0}));
  EXPECT_EQ(joliet->Child(4)->ModifiedDate, 0) << "no DOS date before 1980";
}

TEST(CdFolders, FileStoredInSeveralExtentsIsOneFile) {
  VolumeDisc disc({DirRecord(WideId(u"big"), kData + 20, 4096, iffMultiExtent),
                   DirRecord(WideId(u"big"), kData + 40, 2048, iffMultiExtent),
                   DirRecord(WideId(u"big"), kData + 60, 100), DirRecord(WideId(u"after"), kData, 1)});
  Volume v(disc);
  ASSERT_TRUE(v.Joliet()->TryReadChildren());
  EXPECT_EQ(ChildNames(v.Joliet()), (std::vector<std::u16string>{u"file.txt", u"sub", u"big", u"after"}));
  TCDFSFile* big = File(v.Joliet()->Child(2));
  ASSERT_EQ(big->Extents.size(), 3u);
  EXPECT_EQ(big->Size, 4096 + 2048 + 100);
  // The bytes come from each extent in turn, across their seams.
  Bytes all(static_cast<size_t>(big->Size));
  uint64_t copied = 0;
  ASSERT_TRUE(big->ReadChunk(0, all.size(), all.data(), all.size(), copied));
  EXPECT_EQ(copied, all.size());
  auto expected = [](size_t extentSector, size_t k) { return DataByte((extentSector - kData) * 2048 + k); };
  EXPECT_EQ(all[0], expected(kData + 20, 0));
  EXPECT_EQ(all[4095], expected(kData + 20, 4095));
  EXPECT_EQ(all[4096], expected(kData + 40, 0));
  EXPECT_EQ(all[6144], expected(kData + 60, 0));
  EXPECT_EQ(all[6243], expected(kData + 60, 99));
  // A read that starts inside the second extent and runs into the third.
  Bytes part(300);
  ASSERT_TRUE(big->ReadChunk(6000, 300, part.data(), part.size(), copied));
  EXPECT_EQ(copied, 244u);
  EXPECT_EQ(part[143], expected(kData + 40, 2047));
  EXPECT_EQ(part[144], expected(kData + 60, 0));
}

TEST(CdFolders, LoopsAndSharedDirectoriesAreEnteredOnce) {
  testsupport::LogCapture log;
  VolumeDisc disc({DirRecord(WideId(u"loop"), kRootJoliet, 2048, iffDirectory),
                   DirRecord(WideId(u"again"), kSub, 2048, iffDirectory)});
  Volume v(disc);
  ASSERT_TRUE(v.Joliet()->TryReadChildren());
  ASSERT_EQ(v.Joliet()->ChildCount(), 4u);
  TCDFSDirectory* loop = Folder(v.Joliet()->Child(2));
  ASSERT_TRUE(loop->TryReadChildren());
  EXPECT_EQ(loop->ChildCount(), 0u);
  TCDFSDirectory* sub = Folder(v.Joliet()->Child(1));
  TCDFSDirectory* again = Folder(v.Joliet()->Child(3));
  ASSERT_TRUE(sub->TryReadChildren());
  EXPECT_EQ(sub->ChildCount(), 1u);
  ASSERT_TRUE(again->TryReadChildren());
  EXPECT_EQ(again->ChildCount(), 0u);
  // The folder that listed it first lists it again after being cleared.
  sub->FreeChildren();
  ASSERT_TRUE(sub->TryReadChildren());
  EXPECT_EQ(sub->ChildCount(), 1u);
}

TEST(CdFolders, DirectoryDataThatCannotBeReadGivesNoChildren) {
  testsupport::LogCapture log;
  // Data that lies past the medium, is too short for one record or too
  // large leaves the folder unread (no children list), which tells it apart
  // from an empty folder.
  struct Case {
    uint32_t start, length;
  } cases[] = {{kSectors, 2048}, {kSub, 33}, {kSectors - 1, 4096}, {kSub, 0xFFFFFFF0}};
  VolumeDisc disc;
  Volume v(disc);
  for (const Case& c : cases) {
    TCDFSDirectory folder;
    folder.Drive = &v.cd.drive;
    folder.Kind = 1;
    folder.StartSector = c.start;
    folder.DataLength = c.length;
    folder.ReadChildren();
    EXPECT_EQ(folder.Children, nullptr) << c.start << " " << c.length;
  }
  // A record that would reach past the data read is not examined.
  const Bytes dir = Directory(kSub, kSub, {DirRecord(WideId(u"in"), kData, 1), DirRecord(WideId(u"out"), kData, 1)});
  TCDFSDirectory folder;
  folder.Drive = &v.cd.drive;
  EXPECT_EQ(folder.AddRecords(dir.data(), dir.size() - 2), 1u);
  EXPECT_EQ(ChildNames(&folder), std::vector<std::u16string>{u"in"});
}

TEST(CdFolders, NamesWithoutDescriptorAreDetected) {
  const Bytes dir = Directory(kSub, kSub, {DirRecord(WideId(u"wide"), 1, 1), DirRecord(Id("NARROW;1"), 1, 1)});
  TCDFSDirectory folder;
  EXPECT_EQ(folder.AddRecords(dir.data(), dir.size()), 2u);
  EXPECT_EQ(ChildNames(&folder), (std::vector<std::u16string>{u"wide", u"NARROW"}));
}

TEST(CdFiles, PartialSectorsGoThroughTheSectorBuffer) {
  VolumeDisc disc;
  Volume v(disc);
  TCDFSFile file;
  file.Drive = &v.cd.drive;
  file.StartSector = kData;
  file.Size = 8000;
  Bytes out(3000);
  uint64_t copied = 0;
  v.cd.device.calls.clear();
  ASSERT_TRUE(file.ReadChunk(1000, 3000, out.data(), out.size(), copied));
  EXPECT_EQ(copied, 3000u);
  EXPECT_EQ(v.cd.device.calls, (std::vector<std::pair<int64_t, uint32_t>>{{kData, 1}, {kData + 1, 1}}));
  for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], DataByte(1000 + k)) << k;
  // Whole sectors are read in one go into the caller's buffer.
  Bytes whole(8000);
  v.cd.device.calls.clear();
  ASSERT_TRUE(file.ReadChunk(0, 8000, whole.data(), whole.size(), copied));
  EXPECT_EQ(v.cd.device.calls, (std::vector<std::pair<int64_t, uint32_t>>{{kData, 3}, {kData + 3, 1}}));
  // A buffer smaller than asked fails; at the end nothing is read, and only
  // exactly at the end that counts as success.
  EXPECT_FALSE(file.ReadChunk(0, 100, out.data(), 50, copied));
  EXPECT_TRUE(file.ReadChunk(8000, 10, out.data(), out.size(), copied));
  EXPECT_EQ(copied, 0u);
  EXPECT_FALSE(file.ReadChunk(8001, 10, out.data(), out.size(), copied));
}

TEST(CdFiles, StreamReadsSeeksAndWritesNothing) {
  VolumeDisc disc;
  Volume v(disc);
  ASSERT_TRUE(v.Joliet()->TryReadChildren());
  std::unique_ptr<TStream> stream = File(v.Joliet()->Child(0))->CreateStream(true);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Seek(0, SeekOrigin::End), 5000);
  EXPECT_EQ(stream->Seek(4990, SeekOrigin::Begin), 4990);
  EXPECT_EQ(stream->Seek(5000, SeekOrigin::Begin), 4990);  // at the size: ignored
  Bytes out(100);
  EXPECT_EQ(stream->Read(out.data(), 100), 10);
  EXPECT_EQ(out[9], DataByte(4999));
  EXPECT_EQ(stream->Write(out.data(), 10), 0);
  // Audio tracks have no data stream.
  TCDFSFile audio;
  audio.Drive = &v.cd.drive;
  audio.Flags = ifAudioTrack;
  EXPECT_EQ(audio.CreateStream(true), nullptr);
}

TEST(CdFolders, SortByStartSectorFoldersFirst) {
  TCDFSDirectory folder;
  folder.Children = std::make_unique<TItemList>();
  for (uint32_t sector : {50u, 10u, 30u}) {
    auto f = std::make_unique<TCDFSFile>();
    f->StartSector = sector;
    f->Name = u"f" + std::u16string(1, static_cast<char16_t>(u'0' + sector / 10));
    folder.AddChild(std::move(f));
  }
  for (uint32_t sector : {40u, 20u}) {
    auto d = std::make_unique<TCDFSDirectory>();
    d->StartSector = sector;
    d->Name = u"d" + std::u16string(1, static_cast<char16_t>(u'0' + sector / 10));
    folder.AddChild(std::move(d));
  }
  folder.Sort(true, 3);
  EXPECT_EQ(ChildNames(&folder), (std::vector<std::u16string>{u"d2", u"d4", u"f1", u"f3", u"f5"}));
}

TEST(CdItems, SessionRecordsKeepThePlaceFields) {
  TCDFSFile file;
  file.RecordSector = 21, file.RecordOffset = 68, file.StartSector = 100, file.Size = 5000, file.Name = u"x";
  TMemoryStream s;
  ASSERT_TRUE(file.SaveToStream(s));
  s.SetPosition(0);
  TCDFSFile back;
  ASSERT_TRUE(back.LoadFromStream(s));
  EXPECT_EQ(back.RecordSector, 21u);
  EXPECT_EQ(back.RecordOffset, 68u);
  EXPECT_EQ(back.StartSector, 100u);
  EXPECT_EQ(back.Size, 5000);
  TCDFSDirectory folder;
  folder.RecordSector = 1, folder.RecordOffset = 2, folder.StartSector = 3, folder.DataLength = 4, folder.Kind = 5;
  // The folder's fields come before the model's folder record.
  TMemoryStream d;
  folder.SaveToStream(d);
  ASSERT_GE(d.Data().size(), 14u);
  EXPECT_EQ(Bytes(d.Data().begin(), d.Data().begin() + 14), (Bytes{1, 0, 0, 0, 2, 0, 3, 0, 0, 0, 4, 0, 0, 0}));
}

TEST(CdItems, AssignCopiesTheFieldsOfItsOwnKindOnly) {
  TCDFSDirectory a, b;
  a.StartSector = 7, a.DataLength = 2048, a.Kind = 1, a.Name = u"a";
  b.Assign(&a);
  EXPECT_EQ(b.StartSector, 7u);
  EXPECT_EQ(b.Kind, 1);
  EXPECT_EQ(b.Name, u"a");
  TCDFSFile f, g;
  f.Extents = {{1, 2048}, {9, 10}};
  f.StartSector = 1;
  g.Assign(&f);
  EXPECT_EQ(g.Extents.size(), 2u);
}

TEST(CdWave, HeaderBytes) {
  uint8_t header[kWavHeaderBytes];
  TWavWriter::MakeHeader(41983200, header);
  const uint8_t want[kWavHeaderBytes] = {'R', 'I', 'F', 'F', 0x06, 0x9D, 0x80, 0x02, 'W', 'A', 'V', 'E',
                                         'f', 'm', 't', ' ', 18,   0,    0,    0,    1,   0,   2,   0,
                                         0x44, 0xAC, 0,  0,  0x10, 0xB1, 0x02, 0,    4,   0,   16,  0,
                                         0,   0,    'd', 'a', 't',  'a',  0xE0, 0x9C, 0x80, 0x02};
  EXPECT_EQ(Bytes(header, header + kWavHeaderBytes), Bytes(want, want + kWavHeaderBytes));
}

}  // namespace
