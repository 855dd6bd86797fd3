/*
 * Defines the switches, with everything off and no dialog until set.
 */
#include "engine/model/modelswitches.h"

bool DirReadIncludeDeleted = false;
bool DirReadOnlyDeleted = false;
bool ForEachRecursive = false;
bool AskClusterRange = false;
TStatusDialog* LostDataDialog = nullptr;
