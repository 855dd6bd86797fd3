// The main window as the engine sees it in the fuzz targets: no widgets,
// only a small signature database of the given file heads.
#pragma once

#include <initializer_list>
#include <string>

#include "core/mainsurface.h"
#include "engine/rawscan/filesigdatabase.h"

class SignatureSurface : public TMainFormSurface {
 public:
  explicit SignatureSurface(std::initializer_list<const char*> heads) {
    for (const char* head : heads) {
      TFileSig sig;
      sig.Extension = "X";
      sig.Patterns[0].Bytes.assign(head, head + std::char_traits<char>::length(head));
      db_.Signatures.push_back(sig);
    }
    db_.SortAndIndex();
    FileSigDB = &db_;
  }
  SignatureSurface(const SignatureSurface&) = delete;
  SignatureSurface& operator=(const SignatureSurface&) = delete;
  void ProcessMessages() override {}
  int MapIconIndex(int index) override { return index; }
  void SetEnabled(bool) override {}
  bool Enabled() const override { return true; }

 private:
  TFileSigDataBase db_;
};
