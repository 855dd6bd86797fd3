// Item fields, copies, size limits, icons and session records.
#include <gtest/gtest.h>

#include "core/shelltypes.h"
#include "core/stream.h"
#include "engine/model/customfile.h"
#include "engine/model/itemicon.h"
#include "modelfixture.h"

namespace {

using modeltest::ModelTest;
using testsupport::FakeDirectory;
using testsupport::FakeFile;

// The tests build fake items, call one operation and read the public fields back. The size and
// icon cases also depend on settings shared by all their rows, so each row writes every setting it
// relies on before the call and takes nothing over from the row before it.
class CustomItem : public ModelTest {};

TEST_F(CustomItem, CreatedEmptyWithUnknownCondition) {
  FakeFile file;
  EXPECT_EQ(file.Condition, icUnknown);
  EXPECT_EQ(file.Flags, 0u);
  EXPECT_EQ(file.Size, 0);
  EXPECT_EQ(file.Drive, nullptr);
  EXPECT_EQ(file.Parent, nullptr);
  EXPECT_EQ(file.GetLocation(), u"");
  FakeDirectory folder;
  // No list at all is a different state from an empty list: a walk over a folder without a list
  // reads its children first. ChildrenRead is a separate flag, so both are checked.
  EXPECT_FALSE(folder.Children);
  EXPECT_FALSE(folder.ChildrenRead);
}

TEST_F(CustomItem, SetSizeLimitsOnlyLostFiles) {
  struct Case {
    uint32_t flags;
    bool limitMax;
    int64_t max;
    bool limitMin;
    int64_t min;
    int64_t size;
    int64_t want;
  } cases[] = {
      {0, true, 100, true, 50, 1000, 1000},           // not lost: as it is
      {ifDeleted, true, 100, true, 50, 10, 10},       // deleted is not lost
      {ifLost, true, 100, false, 0, 1000, 100},       // cut to the maximum
      {ifLost, false, 100, false, 0, 1000, 1000},     // no limit
      {ifLost, false, 100, true, 50, 10, 50},         // raised to the minimum
      {ifLost, true, 100, true, 50, 1000, 100},       // both: the maximum
      {ifLost, true, 100, true, 500, 1000, 500},      // minimum above the maximum wins
      {ifLost, true, 100, true, 50, 70, 70},          // inside the limits
      {ifLost | ifDeleted, true, 0x800000, true, 0, 0x900000, 0x800000},
  };
  // The row with maximum 100 and minimum 500 fixes the order of the two steps: 1000 is cut to 100
  // first and then raised to 500. Raising first would leave 1000 as it is and end at 100.
  for (const auto& c : cases) {
    ModelOptions.limitLostMaxSize = c.limitMax;
    ModelOptions.LostMaxSize = c.max;
    ModelOptions.limitLostMinSize = c.limitMin;
    ModelOptions.LostMinSize = c.min;
    FakeFile file;
    // The flags have to be in place before SetSize, because the lost flag decides whether the
    // limits apply at all. Set afterwards, they would leave the third row at 1000 instead of 100.
    file.Flags = c.flags;
    file.SetSize(c.size);
    EXPECT_EQ(file.Size, c.want) << c.size;
  }
}

TEST_F(CustomItem, AssignCopiesValuesOfItsOwnKind) {
  auto* docs = Add(u"docs/x.txt", 42)->Parent;
  FakeFile source;
  source.Name = u"a.txt";
  source.SetLocation(u"Root/old");
  // Six different values that add up to 21, so a field that is not copied shows in the sum below:
  // without AccessedDate it would be 15.
  source.CreatedTime = 1, source.CreatedDate = 2, source.ModifiedTime = 3, source.ModifiedDate = 4;
  source.AccessedTime = 5, source.AccessedDate = 6;
  source.Drive = drive.get();
  source.Flags = ifDeleted;
  source.Parent = docs;
  source.Condition = icFair;
  source.Size = 99;

  FakeFile copy;
  source.AssignTo(&copy);
  EXPECT_EQ(copy.GetName(), u"a.txt");
  EXPECT_EQ(copy.GetLocation(), u"Root/old");
  EXPECT_EQ(copy.CreatedTime + copy.CreatedDate + copy.ModifiedTime + copy.ModifiedDate + copy.AccessedTime +
                copy.AccessedDate,
            21);
  EXPECT_EQ(copy.Drive, drive.get());
  EXPECT_EQ(copy.Flags, static_cast<uint32_t>(ifDeleted));
  EXPECT_EQ(copy.Parent, docs);
  EXPECT_EQ(copy.Condition, icFair);
  EXPECT_EQ(copy.Size, 99);

  // A folder takes nothing from a file and the other way round.
  FakeDirectory folder;
  folder.Assign(&source);
  EXPECT_EQ(folder.GetName(), u"");
  copy.Assign(docs);
  EXPECT_EQ(copy.GetName(), u"a.txt");
  // A null source is accepted and changes nothing, so the size copied earlier is still 99.
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Size, 99);
}

// Assign copies the ChildrenRead flag but leaves the child list alone. The list belongs to one
// folder through a unique_ptr, so a copy can be marked as read and still hold no list, and code
// that takes the flag as proof of a list would fail on it.
TEST_F(CustomItem, FolderAssignNeverSharesChildren) {
  auto* docs = Add(u"docs/x.txt")->Parent;
  docs->ChildrenRead = true;
  FakeDirectory copy;
  copy.Assign(docs);
  EXPECT_TRUE(copy.ChildrenRead);
  EXPECT_FALSE(copy.Children);
  FakeDirectory withList;
  // A target that already has a list keeps that same object. It is not filled either: docs holds
  // one child, while the count here stays 0.
  withList.Children = std::make_unique<TItemList>();
  TItemList* own = withList.Children.get();
  withList.Assign(docs);
  EXPECT_EQ(withList.Children.get(), own);
  EXPECT_EQ(withList.ChildCount(), 0u);
}

TEST_F(CustomItem, RenameAndLocation) {
  FakeFile file;
  EXPECT_TRUE(file.Rename(u"new.txt"));
  EXPECT_EQ(file.GetName(), u"new.txt");
  file.SetLocation(u"Root/a");
  EXPECT_EQ(file.GetLocation(), u"Root/a");
  // An empty location is a value like any other and replaces the earlier one.
  file.SetLocation(u"");
  EXPECT_EQ(file.GetLocation(), u"");
}

// The answers encode the arguments, so a result tells how the shell was asked: 201 means a file
// with a small icon, 100 a folder with a large one. Bit 0x10 is the directory bit of the Windows
// file attributes.
class NamedShellTypes : public IShellTypes {
 public:
  std::u16string TypeName(const std::u16string& name, uint32_t attributes) override {
    return (attributes & 0x10 ? u"Folder " : u"File ") + name;
  }
  int IconIndex(const std::u16string&, uint32_t attributes, bool small) override {
    return (attributes & 0x10 ? 100 : 200) + (small ? 1 : 0);
  }
  std::vector<std::pair<std::string, std::string>> RegisteredExtensions() override { return {}; }
};

TEST_F(CustomItem, IconIndex) {
  NamedShellTypes shell;
  // The shell object lives on the stack, so the global pointer must get its old value back before
  // the test ends. The EXPECT checks do not leave the function, so the last line is reached even
  // when a row fails.
  IShellTypes* previous = ShellTypes;
  ShellTypes = &shell;
  FakeFile file;
  file.Name = u"a.jpg";
  FakeDirectory folder;
  folder.Name = u"pics";
  struct Case {
    TCustomItem* item;
    uint32_t flags;
    bool systemIcons;
    int viewStyle;
    int icon;
    std::u16string typeName;
  } cases[] = {
      {&file, 0, false, 2, 0, u"File a.jpg"},       {&file, ifDeleted, false, 2, 1, u"File a.jpg"},
      {&file, ifLost, false, 2, 0, u"File a.jpg"},  {&folder, 0, false, 2, 3, u"Folder pics"},
      {&folder, ifDeleted, false, 2, 4, u"Folder pics"}, {&file, 0, true, 2, 201, u"File a.jpg"},
      {&file, 0, true, 1, 200, u"File a.jpg"},      {&folder, ifDeleted, true, 2, 101, u"Folder pics"},
  };
  // Without system icons a file gets 0 or, when deleted, 1, and a folder 3 or 4; being lost
  // changes nothing. With system icons the shell's index is used as it is, also for a deleted
  // folder, and view style 2 asks for the small icon. The type name comes from the shell in both
  // modes.
  for (const auto& c : cases) {
    c.item->Flags = c.flags;
    ModelOptions.UseSystemIcons = c.systemIcons;
    form.ViewStyle = c.viewStyle;
    // Filled beforehand, so a call that leaves the name unset is noticed.
    std::u16string typeName = u"stale";
    EXPECT_EQ(GetItemIconIndex(c.item, typeName), c.icon);
    EXPECT_EQ(typeName, c.typeName);
  }
  ShellTypes = previous;
}

TEST_F(CustomItem, FileRecordRoundTrip) {
  FakeFile file;
  file.Name = u"b\u00e4r.txt";
  file.SetLocation(u"Root/x");
  file.CreatedTime = 0x1111, file.CreatedDate = 0x2222, file.ModifiedTime = 0x3333;
  file.ModifiedDate = 0x4444, file.AccessedTime = 0x5555, file.AccessedDate = 0x6666;
  file.Flags = ifDeleted | ifLost;
  file.Condition = icPoor;
  // Needs more than 32 bits, so a size stored in four bytes would come back changed.
  file.Size = 0x123456789AB;
  TMemoryStream stream;
  // A string record takes four bytes plus two for each UTF-16 unit: 4 + 14 for the seven units of
  // the name and 4 + 12 for the six of the location. With the other fields the whole record has 66
  // bytes.
  ASSERT_TRUE(file.SaveToStream(stream));
  // marker, two string records, six words, flags, condition, size
  EXPECT_EQ(stream.Size(), 4 + (4 + 14) + (4 + 12) + 12 + 4 + 4 + 8);
  EXPECT_EQ(stream.Data()[0], 0x01);
  EXPECT_EQ(stream.Data()[3], 0xFF);

  // Saving leaves the position behind the record, so the stream has to be rewound before it is
  // loaded.
  stream.SetPosition(0);
  FakeFile back;
  ASSERT_TRUE(back.LoadFromStream(stream));
  EXPECT_EQ(back.GetName(), file.GetName());
  EXPECT_EQ(back.GetLocation(), u"Root/x");
  EXPECT_EQ(back.CreatedTime, 0x1111);
  EXPECT_EQ(back.AccessedDate, 0x6666);
  EXPECT_EQ(back.Flags, file.Flags);
  EXPECT_EQ(back.Condition, icPoor);
  EXPECT_EQ(back.Size, 0x123456789AB);
  // Loading must consume exactly what saving wrote; otherwise a record following in the same
  // stream would be read from the wrong place.
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST_F(CustomItem, LongNamesAreStoredCut) {
  FakeFile file;
  file.Name = std::u16string(1500, u'n');
  TMemoryStream stream;
  // A name over the limit is no error: saving succeeds, and 1024 of the 1500 units come back.
  ASSERT_TRUE(file.SaveToStream(stream));
  stream.SetPosition(0);
  FakeFile back;
  ASSERT_TRUE(back.LoadFromStream(stream));
  EXPECT_EQ(back.GetName(), std::u16string(1024, u'n'));
}

TEST_F(CustomItem, BadRecordsAreRefused) {
  FakeFile file;
  file.Name = u"x";
  TMemoryStream good;
  ASSERT_TRUE(file.SaveToStream(good));
  // The first row changes the first marker byte from 0x01 to 0x02. The second lacks the last three
  // bytes, which belong to the eight-byte size at the end of the record, so everything before it
  // is still complete.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"wrong marker", [&] { auto b = good.Data(); b[0] = 0x02; return b; }()},
      {"truncated", std::vector<uint8_t>(good.Data().begin(), good.Data().end() - 3)},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    TMemoryStream stream(c.bytes);
    FakeFile back;
    // A value no record here contains. It must survive a refused load, so the size may be set only
    // after it has been read successfully.
    back.Size = 7;
    EXPECT_FALSE(back.LoadFromStream(stream)) << c.what;
    EXPECT_EQ(back.Size, 7) << c.what;
  }
}

}  // namespace
