// What the engine and the dialogs may use of the main window: the objects it
// owns (options, device and drive lists, signature database), the drive being
// browsed with the nodes of its five top folders, the two trees, the icon
// mapping, the message pump and the window's enabled state. The main window
// derives from it; tests use a fake. The engine reaches it only through the
// global MainForm.
#pragma once

#include <cstdint>

#include "core/treesink.h"

class TOptions;
class TDeviceList;
class TDriveList;
class TDevice;
class TCustomDrive;
class TFileSigDataBase;

// Condition bits of found items; the condition filter is a mask of them.
enum TItemConditionBits : uint32_t { icGood = 1, icPoor = 2, icFair = 4, icUnknown = 8 };

class TMainFormSurface {
 public:
  virtual ~TMainFormSurface() = default;

  // Owned by the window (nullptr until its creation makes them).
  TOptions* Options = nullptr;
  TDeviceList* DeviceList = nullptr;
  TDriveList* DriveList = nullptr;
  TFileSigDataBase* FileSigDB = nullptr;

  // The device and drive being browsed (borrowed); nullptr when none.
  TDevice* currDev = nullptr;
  TCustomDrive* currDrv = nullptr;

  // Folder-tree nodes of the current drive's five top folders, written by the
  // drive when it fills the folder tree; nullptr when the drive has no such
  // node.
  ITreeNode* NodeRoot = nullptr;
  ITreeNode* NodeDeleted = nullptr;
  ITreeNode* NodeLost = nullptr;
  ITreeNode* NodeOtherLost = nullptr;
  ITreeNode* NodeSearched = nullptr;

  // The folder tree and the file list (owned by the window).
  ITreeSink* TreeLeft = nullptr;
  ITreeSink* TreeRight = nullptr;

  // 1 large icons, 2 small icons.
  int ViewStyle = 2;
  // 1 no drive open, 2 browsing a drive.
  int State = 1;
  // The conditions whose files the file list shows (TItemConditionBits).
  uint32_t ConditionFilter = icGood | icPoor | icFair | icUnknown;

  // Lets the user interface handle its pending messages (repaint, the progress
  // dialog's Cancel button). Long operations call it between units of work;
  // it returns at once when it ran less than about 50 ms ago.
  virtual void ProcessMessages() = 0;
  // The image index to use for a built-in folder-image index (0 file,
  // 1 deleted file, 2 found file, 3 folder, 4 deleted folder, 5 found folder,
  // 6 open folder, 7 open deleted folder, 8 recycle bin).
  virtual int MapIconIndex(int index) = 0;
  // Enables or disables the window for user input.
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;

  // Empties both trees and forgets the current drive, device and the five
  // top-folder nodes. Called before the drive list or its lost drives are
  // cleared.
  void ForgetCurrentDrive();
};

// The main window; nullptr until start-up creates it (and in tests that set
// no fake).
extern TMainFormSurface* MainForm;

// Calls MainForm->ProcessMessages() when there is a main window.
void ProcessMainFormMessages();
