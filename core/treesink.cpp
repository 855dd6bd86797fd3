/*
 * Climbs the parent links from a node; the step limit ends the walk even on a looped chain.
 */
#include "core/treesink.h"

bool IsAtOrBelow(const ITreeNode* node, const ITreeNode* ancestor) {
  if (!ancestor) return false;
  constexpr int kMaxDepth = 256;
  for (int depth = 0; node && depth <= kMaxDepth; ++depth) {
    if (node == ancestor) return true;
    node = node->Parent();
  }
  return false;
}
