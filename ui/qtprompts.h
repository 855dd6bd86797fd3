// The engine's prompts shown as Qt windows. main() creates one at start-up
// (which creates the windows) and registers it as PromptSink.
#pragma once

#include <memory>

#include "core/prompts.h"

// Puts a set of separate windows behind one prompt interface, with one window for each kind of
// question. The object owns them through unique_ptr from its construction to its destruction.
// Their types are only declared ahead, so code that uses this header need not include the window
// headers unless it works with a window itself.
class TRetryAbortIgnoreWindow;
class TInputWindow;
class TFATSelectWindow;
class TSectorRangeWindow;
class TClusterRangeWindow;
class TCDRangeWindow;
class TSaveDialogW;

// The references returned by the accessors are valid only while this object lives.
class TQtPrompts : public IEnginePrompts {
 public:
  TQtPrompts();
  ~TQtPrompts() override;

  int RetryAbortIgnore(const std::u16string& message, const std::u16string& caption) override;
  bool InputNumber(const std::u16string& caption, const std::u16string& prompt, std::u16string& text) override;
  bool SelectFATCopy(const std::vector<std::u16string>& lines, int& index) override;
  // path is written only when the answer is true; after a cancel it keeps what the caller had in
  // it.
  bool SelectDestination(const std::u16string& title, const std::string& folder, const std::string& fileName,
                         std::string& path) override;
  bool SelectSectorRange(TSectorDialog& dialog) override;
  bool SelectClusterRange(TClusterDialog& dialog) override;
  bool SelectCDRange(TSecDlgCD& dialog) override;

  // The windows, for tests that drive them.
  TRetryAbortIgnoreWindow& RetryWindow() { return *retry_; }
  TInputWindow& InputWindow() { return *input_; }
  TFATSelectWindow& FATWindow() { return *fat_; }
  TSectorRangeWindow& SectorWindow() { return *sector_; }
  TClusterRangeWindow& ClusterWindow() { return *cluster_; }
  TCDRangeWindow& CDWindow() { return *cdRange_; }
  TSaveDialogW& SaveDialog() { return *save_; }

 private:
  std::unique_ptr<TRetryAbortIgnoreWindow> retry_;
  std::unique_ptr<TInputWindow> input_;
  std::unique_ptr<TFATSelectWindow> fat_;
  std::unique_ptr<TSectorRangeWindow> sector_;
  std::unique_ptr<TClusterRangeWindow> cluster_;
  std::unique_ptr<TCDRangeWindow> cdRange_;
  std::unique_ptr<TSaveDialogW> save_;
};
