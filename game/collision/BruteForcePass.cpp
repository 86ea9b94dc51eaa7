/*
 * Runs the whole group through one pair test, bracketed by BeginPass and EndPass.
 */
#include "game/collision/BruteForcePass.h"

bool CBruteForcePass::Run(CBallArray& group, IPartRunner& /*runner*/, SPassCounts& counts) {
  // Refused before BeginPass, so no pair is tested.
  if (group.GetSize() >= kMaxBalls) return false;
  m_PairTest.BeginPass();
  m_PairTest.Check(group.Data(), group.GetSize(), counts.llCalls, counts.llCollisions);
  m_PairTest.EndPass();
  return true;
}
