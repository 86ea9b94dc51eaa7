/*
 * Forwards each AI device call to a CPathWorld it owns, and answers with neutral values when there
 * is no world: -1, false, PATH_NONE, 0, or tile value 1. Init creates the world only if none
 * exists, so a second Init keeps the first world. Release deletes the world and closes the log.
 * The destructor frees a world left behind if Release was skipped. Per-unit getters go through
 * Unit, which asks the world for the unit.
 */
#include "modules/ai/OrvAI.h"

#include <new>

OrvAI::OrvAI(HMODULE instance) : m_hInstance(instance), m_log(kOrvAILog, nullptr), m_pWorld(nullptr) { m_log.Open(); }

// Release nulls the pointer, so deleting here after Release deletes nothing twice.
OrvAI::~OrvAI() { delete m_pWorld; }

int32_t OrvAI::Init() {
  m_log.Write("Initialize Artificial Intelligence ...");
  // Out of memory leaves the device without a world: every operation then answers neutrally.
  if (!m_pWorld) m_pWorld = new (std::nothrow) CPathWorld();
  m_log.Write("Artificial Intelligence initialized.");
  // ORV_OK is returned even when allocating the world failed.
  return ORV_OK;
}

void OrvAI::Release() {
  m_log.Write("shutting down Artificial Intelligence");
  delete m_pWorld;
  // Cleared so that later calls see no world and answer neutrally.
  m_pWorld = nullptr;
  m_log.Write("offline (ok)");
  m_log.Close();
}

// Ignores its arguments and always succeeds.
int32_t OrvAI::Reserved(int32_t, int32_t, int32_t) { return ORV_OK; }

int32_t OrvAI::AddUnit(int32_t unused, const AIUnitDesc* desc) {
  return m_pWorld ? m_pWorld->AddUnit(unused, desc) : -1;
}

bool OrvAI::RemoveUnit(int32_t unit) { return m_pWorld ? m_pWorld->RemoveUnit(unit) : false; }

void OrvAI::CreateMap(int32_t worldWidth, int32_t worldHeight, int32_t tileWidth, int32_t tileHeight) {
  if (m_pWorld) m_pWorld->CreateMap(worldWidth, worldHeight, tileWidth, tileHeight);
}

void OrvAI::FollowPath(int32_t unit, int32_t x, int32_t y, int32_t radius) {
  if (m_pWorld) m_pWorld->FollowPath(unit, x, y, radius);
}

int32_t OrvAI::FindPath(int32_t unit, int32_t startX, int32_t startY, int32_t targetX, int32_t targetY) {
  return m_pWorld ? m_pWorld->FindPath(unit, startX, startY, targetX, targetY) : PATH_NONE;
}

int32_t OrvAI::GetPathLength(int32_t unit) {
  const CPathUnit* u = Unit(unit);
  return u ? u->m_nPathLength : 0;
}

int32_t OrvAI::GetPathPosition(int32_t unit) {
  const CPathUnit* u = Unit(unit);
  return u ? u->m_nPathPosition : 0;
}

int32_t OrvAI::GetPathStatus(int32_t unit) {
  // A negative unit answers -1 without a lookup.
  if (unit < 0) return -1;
  const CPathUnit* u = Unit(unit);
  return u ? u->m_nStatus : -1;
}

int8_t OrvAI::GetTile(int32_t x, int32_t y) { return m_pWorld ? m_pWorld->GetTile(x, y) : 1; }

void OrvAI::SetTile(int32_t x, int32_t y, int8_t value) {
  if (m_pWorld) m_pWorld->SetTile(x, y, value);
}

int32_t OrvAI::GetNextX(int32_t unit) {
  const CPathUnit* u = Unit(unit);
  return u ? u->m_nNextX : 0;
}

int32_t OrvAI::GetNextY(int32_t unit) {
  const CPathUnit* u = Unit(unit);
  return u ? u->m_nNextY : 0;
}

int32_t OrvAI::SetSearchMode(int32_t unit, int32_t mode) { return m_pWorld ? m_pWorld->SetSearchMode(unit, mode) : -1; }

int32_t OrvAI::GetSearchMode(int32_t unit) {
  const CPathUnit* u = Unit(unit);
  return u ? u->m_nSearchMode : -1;
}

int32_t OrvAI::GetSearchExpansions(int32_t unit) {
  const CPathUnit* u = Unit(unit);
  return u ? u->m_nExpansions : 0;
}
