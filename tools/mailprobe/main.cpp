// mailprobe: lists the messages of a mail store through postvane's readers,
// one tab-separated line per message: folder (the path of folder names in a
// store with folders), date, sender, subject (as the message list shows
// them, encoded words decoded) and the number of attachments of the message
// as the reader fills it; or lists the stores of a client that the
// mail-store search finds below a folder.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "postvane/mail.h"
#include "postvane/mailsearch.h"
#include "postvane/mailxtractor.h"
#include "postvane/stores/xtractorfactory.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: mailprobe list STORE [--client NAME]\n"
               "       mailprobe search FOLDER --client NAME\n"
               "  list prints folder, date, sender, subject and attachment count of every message, tab-separated;\n"
               "  the client comes from the store's extension unless NAME is one of outlookexpress, outlook,\n"
               "  eudora, netscape, becky, windowslivemail\n"
               "  search prints the path of every store of the client below FOLDER, one a line\n");
}

std::optional<MailClientType> ClientNamed(const std::string& name) {
  static const std::map<std::string, MailClientType> kClients = {{"outlookexpress", MailClientType::OutlookExpress},
                                                                 {"outlook", MailClientType::Outlook},
                                                                 {"eudora", MailClientType::Eudora},
                                                                 {"netscape", MailClientType::NetscapeMozilla},
                                                                 {"becky", MailClientType::Becky},
                                                                 {"windowslivemail", MailClientType::WindowsLiveMail}};
  const auto it = kClients.find(name);
  if (it == kClients.end()) return std::nullopt;
  return it->second;
}

// A node of the folder tree: the store file or a folder inside it.
class ProbeNode : public FolderNode {
 public:
  ProbeNode(std::string text, int64_t data) : text_(std::move(text)), data_(data) {}
  std::string Text() const override { return text_; }
  int64_t Data() const override { return data_; }
  FolderNode& AddChild(const std::string& text, int64_t data) override { return children.emplace_back(text, data); }
  std::deque<ProbeNode> children;

 private:
  std::string text_;
  int64_t data_;
};

// A cell without the characters that would break the line into columns.
void AppendCell(std::string& out, const std::string& cell) {
  for (char c : cell) out.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
}

// Keeps the rows of one folder as their printed columns, packed in one text.
class PackedRows : public MessageList {
 public:
  void Clear() override {
    text_.clear();
    ends_.clear();
  }
  void AddRow(const MessageRow& row) override {
    AppendCell(text_, row.date);
    text_.push_back('\t');
    AppendCell(text_, row.email.empty() ? row.from : row.email);
    text_.push_back('\t');
    AppendCell(text_, row.subject);
    ends_.push_back(text_.size());
  }
  size_t Count() const { return ends_.size(); }
  std::string_view Row(size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }

 private:
  std::string text_;
  std::vector<size_t> ends_;
};

// Prints what the reader's last call could not read; returns false when
// there was something.
bool ReportProblem(const MailXtractor& reader, const std::string& where) {
  if (reader.ReadProblem().empty()) return true;
  std::fprintf(stderr, "mailprobe: %s: %s\n", where.c_str(), reader.ReadProblem().c_str());
  return false;
}

// Prints the messages of one folder and adds their number to listed;
// returns false when the folder or a message could not be read.
bool ListFolder(MailXtractor& reader, ProbeNode& node, const std::string& folder, size_t& listed) {
  PackedRows rows;
  try {
    reader.ListMails(&node, rows);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mailprobe: listing %s: %s\n", folder.c_str(), e.what());
    return false;
  }
  bool ok = ReportProblem(reader, folder);
  listed += rows.Count();
  std::string cleanFolder;
  AppendCell(cleanFolder, folder);
  for (size_t i = 0; i < rows.Count(); ++i) {
    std::string count = "-";
    try {
      Mail mail;
      reader.ReadMail(mail, &node, static_cast<int>(i));
      count = std::to_string(mail.attachments.size());
      ok = ReportProblem(reader, "message " + std::to_string(i) + " of " + folder) && ok;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "mailprobe: message %zu of %s: %s\n", i, folder.c_str(), e.what());
      ok = false;
    }
    const std::string_view row = rows.Row(i);
    std::printf("%s\t%.*s\t%s\n", cleanFolder.c_str(), static_cast<int>(row.size()), row.data(), count.c_str());
  }
  return ok;
}

// Prints the messages of each folder and of the folders below it, each
// folder named by its path of names joined by "/".
bool ListFolders(MailXtractor& reader, std::deque<ProbeNode>& folders, const std::string& parent, size_t& listed) {
  bool ok = true;
  for (ProbeNode& folder : folders) {
    const std::string path = parent.empty() ? folder.Text() : parent + "/" + folder.Text();
    ok = ListFolder(reader, folder, path, listed) && ok;
    ok = ListFolders(reader, folder.children, path, listed) && ok;
  }
  return ok;
}

int List(const std::vector<std::string>& args) {
  std::optional<std::string> store;
  std::optional<MailClientType> client;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--client" && i + 1 < args.size()) {
      client = ClientNamed(args[++i]);
      if (!client) {
        std::fprintf(stderr, "mailprobe: unknown client %s\n", args[i].c_str());
        return 2;
      }
    } else if (!store && args[i].rfind("--", 0) != 0) {
      store = args[i];
    } else {
      Usage();
      return 2;
    }
  }
  if (!store) {
    Usage();
    return 2;
  }
  const std::filesystem::path path(*store);
  if (!client) client = MailClientTypeForExtension(path.extension().string());
  if (!client) {
    std::fprintf(stderr, "mailprobe: cannot tell the client of %s from its extension; give --client\n", store->c_str());
    return 2;
  }
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    std::fprintf(stderr, "mailprobe: %s: no such file\n", store->c_str());
    return 1;
  }
  if (!std::filesystem::is_regular_file(status)) {
    std::fprintf(stderr, "mailprobe: %s: not a store file (%s)\n", store->c_str(),
                 std::filesystem::is_directory(status) ? "a folder" : "not a regular file");
    return 1;
  }
  if (std::filesystem::file_size(path, error) == 0 && !error) {
    std::fprintf(stderr, "mailprobe: %s: the file is empty\n", store->c_str());
    return 1;
  }
  std::unique_ptr<MailXtractor> reader = CreateXtractor(*client);
  reader->SetMailFile(*store);
  ProbeNode file(path.filename().string(), -1);
  reader->AddFolders(file);
  bool ok = ReportProblem(*reader, *store);
  // The store's own messages (in a store with folders, those at the top of
  // its folders) under the file's name, then every folder's.
  size_t listed = 0;
  ok = ListFolder(*reader, file, file.Text(), listed) && ok;
  ok = ListFolders(*reader, file.children, "", listed) && ok;
  if (ok && listed == 0 && file.children.empty()) {
    std::fprintf(stderr, "mailprobe: %s: no message found; the file is empty or no store of this client\n",
                 store->c_str());
    return 1;
  }
  return ok ? 0 : 1;
}

// Prints each store the search finds, as it finds it.
class PrintStores : public MailSearchObserver {
 public:
  void EnterFolder(const std::string& /*folder*/) override {}
  bool Cancelled() const override { return false; }
  void SubfolderDone() override {}
  void StoreFound(const std::string& path) override { std::printf("%s\n", path.c_str()); }
};

int Search(const std::vector<std::string>& args) {
  if (args.size() != 3 || args[1] != "--client") {
    Usage();
    return 2;
  }
  const std::optional<MailClientType> client = ClientNamed(args[2]);
  if (!client) {
    std::fprintf(stderr, "mailprobe: unknown client %s\n", args[2].c_str());
    return 2;
  }
  PrintStores printer;
  MailSearch(*client).Run(args[0], printer);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc < 2 ? std::string() : argv[1];
  const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  if (command == "list") return List(args);
  if (command == "search") return Search(args);
  Usage();
  return 2;
}
