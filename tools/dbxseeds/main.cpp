// Writes small Outlook Express stores made by the tests' store builder into
// the folder given as the only argument: the seeds of the DBX fuzz target.
//   build/bin/dbxseeds fuzz/corpus/postvane_dbx
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/postvane/support/dbxbuilder.h"

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

std::vector<dbxtest::Message> Messages(int count) {
  std::vector<dbxtest::Message> messages;
  for (int i = 0; i < count; ++i) messages.push_back(dbxtest::SampleMessage(i, 40));
  return messages;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];

  // One node, two messages.
  bool ok = Write(dir + "/one_node.dbx", dbxtest::BuildStore(Messages(2)).bytes);

  // Three levels of small nodes; a record without text, an address in the
  // data area, a text over several short blocks.
  std::vector<dbxtest::Message> mixed = Messages(7);
  mixed[1].withText = false;
  mixed[2].addressInData = true;
  mixed[3].perBlock = 16;
  ok &= Write(dir + "/three_levels.dbx", dbxtest::BuildStore(mixed, 2).bytes);

  // A text chain that leads back to its first block.
  dbxtest::Store looped = dbxtest::BuildStore(Messages(1));
  dbxtest::Image image;
  image.Bytes() = looped.bytes;
  image.Put32(looped.blocks[0].back() + 12, looped.blocks[0].front());
  ok &= Write(dir + "/text_loop.dbx", image.Bytes());

  // A header without a tree.
  ok &= Write(dir + "/empty.dbx", dbxtest::Image().Finish());
  return ok ? 0 : 1;
}
