// The ".kvo" unit prototype format of KvDev, and its parser.
//
// A .kvo file is UTF-8/ASCII text of at most 64 KiB, one statement per line. Blank lines and
// lines whose first non-blank character is '#' are ignored. Fields are separated by blanks
// or tabs; names contain no blanks. The statements:
//
//   kvo 1                      the first statement: format "kvo", version 1
//   sheet <file>               sprite sheet image, PNG within the limits of
//                              platform/ImageHeader.h; a relative name is relative to
//                              the folder of the .kvo file
//   frame <width> <height>     size of one frame in pixels, 1..4096 each; the sheet is cut
//                              into frames row by row from the top left, frame 0 first
//   anchor <x> <y>             the frame pixel that sits on the unit's position (optional;
//                              default: the middle of the frame's bottom row)
//   action <name> <first> <last> <fps> <hold|loop>
//                              a named animation over frames first..last (inclusive) at fps
//                              frames per second (0 < fps <= 1000); "hold" stops on the last
//                              frame, "loop" starts again. Names are case-sensitive, 1..31
//                              characters, unique within the file. At least one action.
//
// sheet, frame and kvo appear exactly once. Whole numbers are decimal, without sign
// (except the anchor, which may be negative); fps may have a fraction ("7.5").
// Example (media/resources/Baum.kvo):
//
//   kvo 1
//   sheet Baum.png
//   frame 96 128
//   anchor 48 124
//   action SHOW 0 7 8 hold
//   action DROP 8 15 8 hold
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace modules::unit {

struct KvoAction {
  std::string m_strName;
  int32_t m_nFirst = 0;
  int32_t m_nLast = 0;
  float m_fFramesPerSecond = 1.0f;
  bool m_bHold = true;  // false: loop
};

struct KvoDescription {
  std::string m_strSheet;  // as written in the file
  int32_t m_nFrameWidth = 0;
  int32_t m_nFrameHeight = 0;
  int32_t m_nAnchorX = 0;
  int32_t m_nAnchorY = 0;
  std::vector<KvoAction> m_Actions;
};

constexpr size_t kMaxKvoFileSize = 64 * 1024;
constexpr size_t kMaxActionNameLength = 31;

// Parses the text of a .kvo file. Returns true and fills *pDesc, or false and sets *pError
// to a one-line reason that starts with "line N: " when a line is at fault. The frame
// numbers are not checked against a sheet here (see CheckFramesFitSheet).
bool ParseKvo(const std::string& text, KvoDescription* pDesc, std::string* pError);

// Checks that every action's frames lie within a sheet of the given pixel size.
bool CheckFramesFitSheet(const KvoDescription& desc, int32_t nSheetWidth, int32_t nSheetHeight, std::string* pError);

}  // namespace modules::unit
