/*
 * Loads unit prototypes from small .kvo files, each with a sprite sheet. It creates units from
 * those prototypes, advances their animation clocks and draws each unit's current frame with SDL.
 * LoadPrototype parses the file, loads and checks the sheet, stores the result in m_Prototypes,
 * and writes a record into the caller's prototype. The record holds this device's serial, the
 * table generation and the table index, and CreateUnit accepts only a record that still matches.
 * Sheet textures are created on first draw for the current renderer and destroyed when the
 * renderer changes or the device is lost. ReleasePrototypes advances the generation, so older
 * records are refused.
 */
#include "modules/unit/KvDevice.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

#include "foundation/Vector3D.h"
#include "platform/ImageFile.h"
#include "platform/RegularFile.h"

namespace modules::unit {
namespace {

constexpr uint32_t kPrototypeMagic = 0x50564B31u;  // "1KVP"
// Gives each device its own serial, so a prototype record written by one device is refused by
// another.
std::atomic<uint32_t> g_nNextSerial{1};

// Failures are reported on stderr only; callers see nothing but the 0 result.
void Fail(const char* pszFileName, const std::string& reason) {
  std::fprintf(stderr, "KvDev: LoadPrototype(%s): %s\n", pszFileName ? pszFileName : "(null)", reason.c_str());
}

// Reads at most kMaxKvoFileSize + 1 bytes, enough to tell an oversized file.
// False with errno set when the file cannot be opened (a special file is refused) or read.
bool ReadSmallFile(const std::string& path, std::string* pText) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(
      platform::OpenRegularStream(path.c_str(), platform::FileAccess::kRead), &std::fclose);
  if (!f) return false;
  // fread fills at most this buffer, and the resize below trims it to the bytes actually read.
  std::string text(kMaxKvoFileSize + 1, '\0');
  const size_t got = std::fread(text.data(), 1, text.size(), f.get());
  // A read error fails; a short read does not, since reaching end of file only shortens the text.
  if (std::ferror(f.get())) return false;
  text.resize(got);
  *pText = std::move(text);
  return true;
}

std::string SheetPath(const std::string& kvoFile, const std::string& sheet) {
  // An absolute sheet path is used as given; a relative one is taken from the .kvo file's
  // directory, so units/tank.kvo with sheet tank.png gives units/tank.png.
  if (!sheet.empty() && sheet[0] == '/') return sheet;
  const size_t slash = kvoFile.rfind('/');
  return slash == std::string::npos ? sheet : kvoFile.substr(0, slash + 1) + sheet;
}

}  // namespace

// The serial is taken atomically, so devices built on different threads still get different
// serials.
CKvDevice::CKvDevice() : m_SpriteRenderer(m_TextureManager), m_nSerial(g_nNextSerial++) {}

CKvDevice::~CKvDevice() { Release(); }

HRESULT CKvDevice::Init() {
  m_SpriteRenderer.SetView(m_View);
  return 0;
}

// Units are dropped before the prototypes they index, and textures and the renderer last; the
// destructor also runs this.
HRESULT CKvDevice::Release() {
  ReleaseUnits();
  ReleasePrototypes();
  m_TextureManager.ReleaseTextures();
  m_TextureManager.SetRenderer(nullptr);
  m_SpriteRenderer.Discard(true);
  m_pRenderer = nullptr;
  return 0;
}

// Zeroes the caller's record, so a failed load leaves a record whose magic CreateUnit refuses.
void CKvDevice::WriteInvalidRecord(KvPrototype* pPrototype) {
  if (pPrototype) std::memset(pPrototype->m_abData, 0, sizeof pPrototype->m_abData);
}

int32_t CKvDevice::LoadPrototype(KvPrototype* pPrototype, const char* pszFileName, LPKVUNITEVENTHANDLER pHandler) {
  // Without a record there is nothing to invalidate, so only the failure is reported.
  if (!pPrototype) {
    Fail(pszFileName, "no prototype record");
    return 0;
  }
  if (!pszFileName || !*pszFileName) {
    WriteInvalidRecord(pPrototype);
    Fail(pszFileName, "no file name");
    return 0;
  }
  const std::string file = ResolveResourcePath(pszFileName);
  std::string text;
  if (!ReadSmallFile(file, &text)) {
    WriteInvalidRecord(pPrototype);
    Fail(pszFileName, "cannot open the file: " + platform::OpenErrorText(errno));
    return 0;
  }
  Prototype proto;
  proto.strFile = file;
  proto.pHandler = pHandler;
  std::string error;
  if (!ParseKvo(text, &proto.desc, &error)) {
    WriteInvalidRecord(pPrototype);
    Fail(pszFileName, error);
    return 0;
  }
  const std::string sheet = SheetPath(file, proto.desc.m_strSheet);
  proto.pSheetImage = platform::LoadImageSurface(sheet, &error);
  if (!proto.pSheetImage) {
    WriteInvalidRecord(pPrototype);
    Fail(pszFileName, "sprite sheet " + error);
    return 0;
  }
  // The frames must fit in the sheet before nColumns and the source rectangles in DrawUnits are
  // derived from its size.
  if (!CheckFramesFitSheet(proto.desc, proto.pSheetImage->w, proto.pSheetImage->h, &error)) {
    SDL_FreeSurface(proto.pSheetImage);
    WriteInvalidRecord(pPrototype);
    Fail(pszFileName, error);
    return 0;
  }
  // Frames are laid out row by row; for example, a 256-pixel-wide sheet of 64-pixel frames has 4
  // columns, so frame 6 is at column 2, row 1.
  proto.nColumns = proto.pSheetImage->w / proto.desc.m_nFrameWidth;

  // Loading a file again (as after every device reset) renews its prototype in place, so
  // the table does not grow and units of it keep working.
  size_t index = m_Prototypes.size();
  // Matches on the resolved path; with no match, index stays at the table size and a new entry is
  // appended.
  for (size_t i = 0; i < m_Prototypes.size(); ++i)
    if (m_Prototypes[i].strFile == file) index = i;
  if (index == m_Prototypes.size()) {
    m_Prototypes.push_back(proto);
  } else {
    Prototype& old = m_Prototypes[index];
    // The old texture and surface are freed before the new entry overwrites the pointers that held
    // them.
    if (old.pSheet) SDL_DestroyTexture(old.pSheet);
    SDL_FreeSurface(old.pSheetImage);
    old = proto;
    // Units keep their action only while its index still names an action.
    for (Unit& u : m_Units)
      if (u.nPrototype == index && u.nAction >= static_cast<int32_t>(old.desc.m_Actions.size())) u.nAction = -1;
  }

  // Ties the record to this device, the current table generation and the entry; zeroing first
  // leaves the record's other bytes zero.
  const PrototypeRecord record{kPrototypeMagic, m_nSerial, m_nGeneration, static_cast<uint32_t>(index)};
  WriteInvalidRecord(pPrototype);
  std::memcpy(pPrototype->m_abData, &record, sizeof record);
  return 1;
}

HRESULT CKvDevice::SetGraphicsDevice(void* pNativeDevice) {
  SDL_Renderer* renderer = static_cast<SDL_Renderer*>(pNativeDevice);
  // Only a different renderer discards textures; passing the same renderer again keeps them.
  if (renderer != m_pRenderer) {
    // Textures belong to the renderer that made them.
    m_SpriteRenderer.Discard(false);
    ReleaseSheetTextures();
    m_TextureManager.SetRenderer(renderer);
    m_pRenderer = renderer;
  }
  return 0;
}

void CKvDevice::RenderUnits(const double*, const float*, KvRenderState* pState, int32_t) {
  // Sprites queued since the last UpdateUnits are flushed here, and their counts are added to that
  // update's totals.
  if (m_SpriteRenderer.PendingSprites() > 0) {
    m_nLastSpriteDrawCalls += m_SpriteRenderer.Flush(m_pRenderer);
    m_nLastSpritesDrawn += m_SpriteRenderer.LastFlushSprites();
  }
  if (!pState) return;
  KvRenderStateData data;
  std::memcpy(&data, pState->m_abData, sizeof data);
  // A state block without the magic is treated as new and zeroed, so its frame count starts at 1.
  if (data.m_nMagic != kRenderStateMagic) std::memset(&data, 0, sizeof data);
  data.m_nMagic = kRenderStateMagic;
  ++data.m_nFrames;
  data.m_nSpritesDrawn = static_cast<uint32_t>(m_nLastSpritesDrawn);
  data.m_nSpriteDrawCalls = static_cast<uint32_t>(m_nLastSpriteDrawCalls);
  data.m_nUnitsDrawn = static_cast<uint32_t>(m_nLastUnitsDrawn);
  std::memcpy(pState->m_abData, &data, sizeof data);
}

void CKvDevice::UpdateUnits(const int32_t* pnUnit, const double*, const float* pfElapsedTime, int32_t,
                            const OrvViewState* pView) {
  double elapsed = pfElapsedTime ? static_cast<double>(*pfElapsedTime) : 0.0;
  // A null, negative, NaN or infinite elapsed time becomes 0, so clocks never run backwards.
  if (!std::isfinite(elapsed) || elapsed < 0.0) elapsed = 0.0;
  // A null unit pointer or -1 advances every unit; any other id advances only that unit.
  const int32_t which = pnUnit ? *pnUnit : -1;
  for (Unit& u : m_Units)
    if (which == -1 || u.nId == which) AdvanceUnit(u, elapsed);

  if (pView) {
    m_View = *pView;
    m_SpriteRenderer.SetView(m_View);
  }
  DrawUnits();
  // The counts are replaced here, and RenderUnits later adds to them.
  m_nLastSpriteDrawCalls = m_SpriteRenderer.Flush(m_pRenderer);
  m_nLastSpritesDrawn = m_SpriteRenderer.LastFlushSprites();
}

HRESULT CKvDevice::OnDeviceReset(int32_t, const OrvViewState* pView) {
  if (pView) {
    m_View = *pView;
    m_SpriteRenderer.SetView(m_View);
  }
  return 0;
}

// Units and all textures go, but prototypes keep their surfaces, so DrawUnits can rebuild the
// sheet textures for the next renderer.
void CKvDevice::OnDeviceLost() {
  m_SpriteRenderer.Discard(false);
  ReleaseUnits();
  ReleaseSheetTextures();
  m_TextureManager.ReleaseTextures();
}

void CKvDevice::ReleaseUnits() { m_Units.clear(); }

int32_t CKvDevice::CreateUnit(int32_t* pnUnit, const KvPrototype* pPrototype) {
  if (!pnUnit || !pPrototype) return 0;
  PrototypeRecord record;
  std::memcpy(&record, pPrototype->m_abData, sizeof record);
  // Refuses a record from another device, from an older generation or with an index out of range;
  // after ReleasePrototypes, every earlier record fails here.
  if (record.nMagic != kPrototypeMagic || record.nDevice != m_nSerial || record.nGeneration != m_nGeneration ||
      record.nIndex >= m_Prototypes.size())
    return 0;
  // Ids are never reused and never wrap; once they run out, creation fails.
  if (m_nNextUnit == std::numeric_limits<int32_t>::max()) return 0;
  Unit unit;
  unit.nId = m_nNextUnit++;
  unit.nPrototype = record.nIndex;
  m_Units.push_back(unit);
  *pnUnit = unit.nId;
  return 1;
}

void CKvDevice::SetUnitPosition(const int32_t* pnUnit, const CVector3D* pPosition) {
  if (!pnUnit || !pPosition) return;
  PlaceUnit(*pnUnit, pPosition);
}

void CKvDevice::PlayAction(const int32_t* pnUnit, int32_t* pnFlags, const char* pszAction) {
  if (!pnUnit || !pszAction) return;
  Unit* u = FindUnit(*pnUnit);
  if (!u) return;
  const std::vector<KvoAction>& actions = m_Prototypes[u->nPrototype].desc.m_Actions;
  // An unknown action name leaves the unit's current action unchanged.
  for (size_t i = 0; i < actions.size(); ++i)
    if (actions[i].m_strName == pszAction) {
      u->nAction = static_cast<int32_t>(i);
      u->fActionTime = 0.0;
      u->nTicks = 0;
      // A non-hold action always loops; a hold action loops only when the caller's flags include
      // kActionLoop.
      u->bLoop = !actions[i].m_bHold || (pnFlags && (*pnFlags & kActionLoop));
      return;
    }
}

void CKvDevice::PlaceUnit(int32_t nUnit, const CVector3D* pPosition) {
  if (!pPosition) return;
  Unit* u = FindUnit(nUnit);
  if (!u) return;
  // Non-finite coordinates are ignored, so the unit keeps its last valid place.
  if (!std::isfinite(pPosition->x) || !std::isfinite(pPosition->y) || !std::isfinite(pPosition->z)) return;
  u->x = pPosition->x;
  u->y = pPosition->y;
  u->z = pPosition->z;
}

void CKvDevice::TickUnit(const int32_t* pnUnit, int32_t nTicks) {
  if (!pnUnit || nTicks <= 0) return;
  Unit* u = FindUnit(*pnUnit);
  // Ticks that would push the count past INT64_MAX are dropped.
  if (u && u->nTicks <= std::numeric_limits<int64_t>::max() - nTicks) u->nTicks += nTicks;
}

void CKvDevice::SendUnitMessage(int32_t nUnit, int32_t nSender, int32_t nMessage, int32_t nParam1, int32_t nParam2) {
  const Unit* u = FindUnit(nUnit);
  if (!u) return;
  // Copy the handler out: it may create or release units and so move m_Units.
  const LPKVUNITEVENTHANDLER handler = m_Prototypes[u->nPrototype].pHandler;
  if (handler) handler(nUnit, nSender, nMessage, nParam1, nParam2);
}

bool CKvDevice::GetUnitView(int32_t nUnit, UnitView* pView) const {
  const Unit* u = FindUnit(nUnit);
  if (!u || !pView) return false;
  pView->x = u->x;
  pView->y = u->y;
  pView->z = u->z;
  pView->action = u->nAction >= 0
                      ? m_Prototypes[u->nPrototype].desc.m_Actions[static_cast<size_t>(u->nAction)].m_strName
                      : std::string();
  pView->frame = CurrentFrame(*u);
  pView->ticks = u->nTicks;
  return true;
}

CKvDevice::Unit* CKvDevice::FindUnit(int32_t nUnit) {
  // Ids are positive, so 0 and negative values, including the -1 that means all units in
  // UpdateUnits, never match.
  if (nUnit <= 0) return nullptr;
  for (Unit& u : m_Units)
    if (u.nId == nUnit) return &u;
  return nullptr;
}

const CKvDevice::Unit* CKvDevice::FindUnit(int32_t nUnit) const {
  // Shares the search with the non-const overload; nothing is changed through the pointer.
  return const_cast<CKvDevice*>(this)->FindUnit(nUnit);
}

int32_t CKvDevice::CurrentFrame(const Unit& unit) const {
  const std::vector<KvoAction>& actions = m_Prototypes[unit.nPrototype].desc.m_Actions;
  // A unit with no action shows the first frame of its prototype's first action.
  if (unit.nAction < 0) return actions.front().m_nFirst;
  const KvoAction& a = actions[static_cast<size_t>(unit.nAction)];
  const int64_t count = static_cast<int64_t>(a.m_nLast) - a.m_nFirst + 1;
  int64_t step = static_cast<int64_t>(std::floor(unit.fActionTime * a.m_fFramesPerSecond));
  // For example, frames 4 to 7 at 8 fps after 0.6 s give step floor(4.8) = 4. Looping gives 4 % 4
  // = 0, so frame 4; held gives min(4, 3) = 3, so frame 7.
  step = unit.bLoop ? step % count : std::min<int64_t>(step, count - 1);
  return a.m_nFirst + static_cast<int32_t>(step);
}

void CKvDevice::AdvanceUnit(Unit& unit, double fSeconds) {
  if (unit.nAction < 0) return;
  const KvoAction& a = m_Prototypes[unit.nPrototype].desc.m_Actions[static_cast<size_t>(unit.nAction)];
  // The action's length in seconds; for example, 4 frames at 8 fps last 0.5 s.
  const double length = (static_cast<double>(a.m_nLast) - a.m_nFirst + 1) / a.m_fFramesPerSecond;
  unit.fActionTime += fSeconds;
  // Keep the clock small: a looping action wraps, a held one stops at its end.
  if (unit.bLoop)
    unit.fActionTime = std::fmod(unit.fActionTime, length);
  else if (unit.fActionTime > length)
    unit.fActionTime = length;
}

void CKvDevice::DrawUnits() {
  m_nLastUnitsDrawn = 0;
  if (!m_pRenderer) return;
  // A zero, negative or non-finite zoom falls back to 1.
  const float zoom = m_View.fZoom > 0.0f && std::isfinite(m_View.fZoom) ? m_View.fZoom : 1.0f;
  for (const Unit& u : m_Units) {
    Prototype& p = m_Prototypes[u.nPrototype];
    if (!p.pSheet) {
      // The texture is made on first draw for the current renderer; if that fails, the unit is
      // skipped this frame and the texture is tried again on the next draw.
      p.pSheet = SDL_CreateTextureFromSurface(m_pRenderer, p.pSheetImage);
      if (!p.pSheet) continue;
      SDL_SetTextureBlendMode(p.pSheet, SDL_BLENDMODE_BLEND);
    }
    const KvoDescription& d = p.desc;
    const int32_t frame = CurrentFrame(u);
    const SDL_Rect src{(frame % p.nColumns) * d.m_nFrameWidth, (frame / p.nColumns) * d.m_nFrameHeight, d.m_nFrameWidth,
                       d.m_nFrameHeight};
    // Screen place is the world position minus the view offset and the frame's anchor, all scaled
    // by zoom; for example, x 300, offset 100, anchor 32 and zoom 2 give 336.
    const SDL_FRect dst{(u.x - m_View.fOffsetX - static_cast<float>(d.m_nAnchorX)) * zoom,
                        (u.y - m_View.fOffsetY - static_cast<float>(d.m_nAnchorY)) * zoom,
                        static_cast<float>(d.m_nFrameWidth) * zoom, static_cast<float>(d.m_nFrameHeight) * zoom};
    // Only copies that succeed count as drawn.
    if (SDL_RenderCopyF(m_pRenderer, p.pSheet, &src, &dst) == 0) ++m_nLastUnitsDrawn;
  }
}

void CKvDevice::ReleaseSheetTextures() {
  for (Prototype& p : m_Prototypes)
    if (p.pSheet) {
      SDL_DestroyTexture(p.pSheet);
      p.pSheet = nullptr;
    }
}

void CKvDevice::ReleasePrototypes() {
  for (Prototype& p : m_Prototypes) {
    if (p.pSheet) SDL_DestroyTexture(p.pSheet);
    SDL_FreeSurface(p.pSheetImage);
  }
  // The generation advances only when there was something to drop, which invalidates every record
  // written for the old table.
  if (!m_Prototypes.empty()) ++m_nGeneration;
  m_Prototypes.clear();
}

}  // namespace modules::unit
