// rprobe: runs engine operations over image files from the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/rprobe/rprobe.h"

namespace {

// Goes to standard error, so the tab-separated lines a script reads from standard output stay free
// of it. The exit code is left to the caller.
void Usage() {
  std::fprintf(stderr,
               "usage: rprobe COMMAND ...\n"
               "  list IMAGE [--deleted] [--path P] [--offset SECTOR] [--sector-size N] [--errors ignore|abort]\n"
               "  save IMAGE DEST [--deleted|--all] [--path P] [--offset SECTOR] [--sector-size N]\n"
               "       an ISO image (whatever its name) is read as a disc: sessions, tracks and volumes\n"
               "  scan IMAGE [--sector-size N] [--save DIR] [--mpeg-audio] [--mpeg-video]\n"
               "       raw signature scan of the whole image (MP3 frame chains and MPEG program-stream\n"
               "       runs only when asked)\n"
               "  drives IMAGE [--sector-size N]\n"
               "       drive detection on the image: one line per volume (start sector, sectors, file\n"
               "       system, label, how it was found)\n"
               "  lost IMAGE [--offset SECTOR] [--sector-size N]\n"
               "       the volume's lost-data search over its free clusters: lists Lost and Other Lost\n"
               "  lostdrives IMAGE --quick|--full [--list] [--sector-size N] [--save N DEST]\n"
               "       the quick or full lost-drive scan of the whole image: one line per drive found\n"
               "       (start sector, sectors, file system, name), with --list followed by its items\n"
               "       as list prints them, each after a tab; with --save the Root of the Nth drive\n"
               "       listed (from 1) is saved into DEST as the window saves it\n"
               "  session save IMAGE FILE [--deleted] [--offset SECTOR] [--sector-size N]\n"
               "       writes the session of the volume with its whole tree read into FILE\n"
               "  session load FILE\n"
               "       reads a session: one line per drive (index, name, class, flags), each followed\n"
               "       by its items as list prints them\n");
}

}  // namespace

// Picks the handler by the first argument and passes its result on as the exit code. A missing or
// unknown command gives 2, the code the handlers also use for arguments they cannot parse.
int main(int argc, char** argv) {
  // Must come first: with argc 1, argv[1] is null and argv + 2 lies beyond the end of the range
  // copied below.
  if (argc < 2) {
    Usage();
    return 2;
  }
  const std::string command = argv[1];
  // For "rprobe scan disk.img --save out", argc is 5 and args holds disk.img, --save and out. With
  // a command alone it is empty.
  const std::vector<std::string> args(argv + 2, argv + argc);
  // Whole names are compared, case included, so "lost" does not catch "lostdrives" and the order
  // of these tests is free.
  if (command == "scan") return RunScanCommand(args);
  if (command == "drives") return RunDrivesCommand(args);
  if (command == "lost") return RunLostCommand(args);
  if (command == "lostdrives") return RunLostDrivesCommand(args);
  if (command == "session") return RunSessionCommand(args);
  // Both commands share one handler, which needs the full argv to tell them apart.
  if (command == "list" || command == "save") return RunVolumeCommand(argc, argv);
  // An option in the command's place, such as --help, also ends here.
  Usage();
  return 2;
}
