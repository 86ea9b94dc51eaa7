/*
 * Opens the system mouse in buffered mode and folds up to 16 queued events per update into three
 * things: a running position, the last X and Y movement, and down and released flags for three
 * buttons. Init creates the notification event, sets the queue size and clears any cage. SetCage
 * then confines the position. Move does the saturating, optionally caged arithmetic for both
 * SetCage and Update. The cage is on while its right edge is not -1.
 */
#include "modules/input/OrvMouse.h"

#include <algorithm>
#include <iterator>
#include <limits>

OrvMouse::OrvMouse(IDirectInput8A* input, HWND window, COrvModuleLog* log) { Setup(input, window, log); }

OrvMouse::~OrvMouse() {
  WriteLog(this, "releasing mouse");
  Release();
  if (m_hEvent) platform::CloseHandle(m_hEvent);  // the device that signalled it is gone
}

int OrvMouse::Init() {
  std::fill(std::begin(m_bButtonDown), std::end(m_bButtonDown), false);
  std::fill(std::begin(m_bButtonReleased), std::end(m_bButtonReleased), false);
  m_nPosY = m_nPosX = 0;
  // -1 on the right edge means no cage, so Init drops any cage set earlier.
  m_nCageLeft = m_nCageTop = m_nCageRight = m_nCageBottom = -1;
  WriteLog(this, "crancking up mouse");
  if (OpenDevice(GUID_SysMouse, &c_dfDIMouse) != ORV_OK) return ORV_FAILED;
  // The event survives repeated Init calls and is closed only in the destructor.
  if (!m_hEvent) m_hEvent = platform::CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (!m_hEvent) {
    WriteLog(this, "error: CreateEvent(Mouse) failed");
    return ORV_FAILED;
  }
  if (FAILED(m_pDevice->SetEventNotification(m_hEvent))) {
    WriteLog(this, "error: SetEventNotification(Mouse) failed");
    return ORV_FAILED;
  }
  // Sets the number of events the service queues for GetDeviceData to kBufferSize (16).
  DIPROPDWORD buffer{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, kBufferSize};
  if (FAILED(m_pDevice->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph))) {
    WriteLog(this, "error: SetProperty(Mouse) failed");
    return ORV_FAILED;
  }
  m_pDevice->Acquire();  // in the background this fails; the first read acquires again
  WriteLog(this, "mouse online");
  return ORV_OK;
}

void OrvMouse::SetCage(const RECT& cage) {
  m_nCageLeft = cage.left;
  m_nCageTop = cage.top;
  m_nCageRight = cage.right;
  m_nCageBottom = cage.bottom;
  // The position is caged from now on, not only from the first movement on each axis.
  if (m_nCageRight != -1) {
    // Moving by 0 only applies the cage; for example, position (0, 0) with a cage whose left edge
    // is 100 gets x = 100.
    m_nPosX = Move(m_nPosX, 0, true, m_nCageLeft, m_nCageRight);
    m_nPosY = Move(m_nPosY, 0, true, m_nCageTop, m_nCageBottom);
  }
}

// Moves `pos` by `by`, saturating at the int32 limits, then into [low, high] when caged
// (a position below low becomes low, else one above high becomes high).
int32_t OrvMouse::Move(int32_t pos, int32_t by, bool caged, int32_t low, int32_t high) {
  // Adds in 64 bits and clamps to the int32 range, so INT32_MAX + 5 stays INT32_MAX instead of
  // wrapping.
  const int64_t wide =
      std::clamp<int64_t>(int64_t{pos} + by, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  auto moved = static_cast<int32_t>(wide);
  // For example, with low 0 and high 639, 700 becomes 639 and -3 becomes 0.
  if (caged) {
    if (moved < low)
      moved = low;
    else if (moved > high)
      moved = high;
  }
  return moved;
}

int OrvMouse::Update() {
  DIDEVICEOBJECTDATA events[kBufferSize] = {};
  DWORD count = kBufferSize;
  const bool caged = m_nCageRight != -1;
  // Deltas are cleared before the read, so an update with no movement, a denied read or a failure
  // reports zero.
  m_nDeltaX = m_nDeltaY = 0;
  if (GetData(ORV_DI_MOUSE, events, &count) != 0) {
    WriteLog(this, "error: GetData(Mouse) failed");
    return ORV_FAILED;
  }
  // Released flags last one update: they are cleared after a successful read and set only by
  // events read in it.
  std::fill(std::begin(m_bButtonReleased), std::end(m_bButtonReleased), false);
  // Keeps the loop within the local array even if the service reports more events than it holds.
  count = std::min(count, kBufferSize);
  for (DWORD i = 0; i < count; ++i) {
    const DIDEVICEOBJECTDATA& e = events[i];
    // Axis events carry relative movement in dwData; reading the value as signed turns 0xFFFFFFFB
    // into -5.
    const auto value = static_cast<int32_t>(e.dwData);
    switch (e.dwOfs) {
      case DIMOFS_X:
        m_nPosX = Move(m_nPosX, value, caged, m_nCageLeft, m_nCageRight);
        // The delta keeps only the last X event of the update, not their sum; for example, events
        // +3 then +4 leave a delta of 4 while the position moves 7.
        m_nDeltaX = value;
        break;
      case DIMOFS_Y:
        m_nPosY = Move(m_nPosY, value, caged, m_nCageTop, m_nCageBottom);
        m_nDeltaY = value;
        break;
      case DIMOFS_BUTTON0:
      case DIMOFS_BUTTON1:
      case DIMOFS_BUTTON2: {
        // The button offsets are consecutive, so this gives 0 to 2.
        const DWORD button = e.dwOfs - DIMOFS_BUTTON0;
        // Bit 7 of the data is the pressed state.
        if (e.dwData & 0x80) {
          m_bButtonDown[button] = true;
        } else {
          if (m_bButtonDown[button]) m_bButtonReleased[button] = true;
          m_bButtonDown[button] = false;
        }
        break;
      }
      default:  // the wheel and any other object
        break;
    }
  }
  return ORV_OK;
}

bool OrvMouse::IsDown(unsigned index) const { return index < 3 && m_bButtonDown[index]; }
bool OrvMouse::IsReleased(unsigned index) const { return index < 3 && m_bButtonReleased[index]; }
