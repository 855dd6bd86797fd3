#include "engine/model/lostdataoptions.h"

#include "core/mainsurface.h"
#include "core/options.h"
#include "core/textconv.h"

TLostDataOptions LostDataOptions;

TLostDataOptions GetLostDataOptions() {
  if (!MainForm || !MainForm->Options) return LostDataOptions;
  const TOptions& o = *MainForm->Options;
  TLostDataOptions result;
  result.FindLostFiles = o.FindLostFiles;
  result.FindWithMask = o.FindWithMask;
  // The list is split from the mask text when the options dialog has not
  // done so yet.
  result.MaskList = o.MaskList.empty() ? SplitFilesMask(Utf8ToUtf16(o.FilesMask)) : o.MaskList;
  result.RebuildFolderStruc = o.RebuildFolderStruc;
  return result;
}
