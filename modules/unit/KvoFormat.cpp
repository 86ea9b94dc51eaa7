/*
 * Parses the text of a .kvo unit description line by line into a KvoDescription, and checks its
 * frame numbers against a sheet size. ParseKvo splits each line into blank-separated words and
 * requires "kvo 1" as the first statement. It then accepts sheet, frame, anchor and action
 * statements, each validated by the small number parsers here. Any fault stops parsing with a
 * reason, prefixed by its line number when a line is at fault. CheckFramesFitSheet is meant to run
 * after parsing, once the sheet's pixel size is known.
 */
#include "modules/unit/KvoFormat.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace modules::unit {
namespace {

// Accepts only decimal digits after an optional sign, so "+17" gives 17 and "0017" gives 17, while
// "1e3", " 5" or "-" are rejected.
bool ParseInt(const std::string& s, bool allowSign, int32_t lo, int32_t hi, int32_t* out) {
  if (s.empty()) return false;
  size_t i = 0;
  if (allowSign && (s[0] == '-' || s[0] == '+')) i = 1;
  if (i == s.size()) return false;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  // At most 9 digits keeps the value below 10^9, so strtol cannot overflow and the result fits in
  // int32 after the range check.
  if (s.size() - i > 9) return false;  // beyond any range we accept
  const long v = std::strtol(s.c_str(), nullptr, 10);
  if (v < lo || v > hi) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Accepts digits with at most one dot and no sign or exponent: "7.5" gives 7.5, ".5" gives 0.5,
// "5." gives 5, while "." alone has no digit and fails.
bool ParseFps(const std::string& s, float* out) {
  if (s.empty() || s.size() > 16) return false;
  bool dot = false, digit = false;
  for (char c : s) {
    if (c == '.') {
      if (dot) return false;
      dot = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  if (!digit) return false;
  const float v = std::strtof(s.c_str(), nullptr);
  // The negated form rejects 0 and "0.0", as well as anything not above zero.
  if (!(v > 0.0f) || v > 1000.0f) return false;
  *out = v;
  return true;
}

std::string LineError(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

}  // namespace

bool ParseKvo(const std::string& text, KvoDescription* pDesc, std::string* pError) {
  std::string dummy;
  // Binding to a local when pError is null lets every error assignment below skip a null check.
  std::string& error = pError ? *pError : dummy;
  if (!pDesc) {
    error = "no description to fill";
    return false;
  }
  if (text.size() > kMaxKvoFileSize) {
    error = "file larger than 64 KiB";
    return false;
  }
  // An embedded NUL is taken as a sign of binary data and rejected.
  if (text.find('\0') != std::string::npos) {
    error = "not a text file";
    return false;
  }

  KvoDescription desc;
  bool haveHeader = false, haveSheet = false, haveFrame = false, haveAnchor = false;
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(lines, line)) {
    ++lineNo;
    // Strips the carriage return of CRLF line ends so the last word compares equal to "1", "hold"
    // or "loop".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    // A line is a comment when its first word starts with '#', leading blanks included. A '#'
    // later in a line is an ordinary character.
    if (f.empty() || f[0][0] == '#') continue;

    const std::string& key = f[0];
    // Blank and comment lines may precede the header, but the first statement must be exactly the
    // two words "kvo 1".
    if (!haveHeader) {
      if (key != "kvo") {
        error = LineError(lineNo, "expected \"kvo 1\" as the first statement");
        return false;
      }
      if (f.size() != 2 || f[1] != "1") {
        error = LineError(lineNo, "unsupported kvo version (expected \"kvo 1\")");
        return false;
      }
      haveHeader = true;
      continue;
    }
    if (key == "kvo") {
      error = LineError(lineNo, "\"kvo\" given twice");
      return false;
    } else if (key == "sheet") {
      if (haveSheet) {
        error = LineError(lineNo, "\"sheet\" given twice");
        return false;
      }
      if (f.size() != 2) {
        error = LineError(lineNo, "expected \"sheet <file>\"");
        return false;
      }
      desc.m_strSheet = f[1];
      haveSheet = true;
    } else if (key == "frame") {
      if (haveFrame) {
        error = LineError(lineNo, "\"frame\" given twice");
        return false;
      }
      if (f.size() != 3 || !ParseInt(f[1], false, 1, 4096, &desc.m_nFrameWidth) ||
          !ParseInt(f[2], false, 1, 4096, &desc.m_nFrameHeight)) {
        error = LineError(lineNo, "expected \"frame <width> <height>\" with sizes 1..4096");
        return false;
      }
      haveFrame = true;
    } else if (key == "anchor") {
      if (haveAnchor) {
        error = LineError(lineNo, "\"anchor\" given twice");
        return false;
      }
      if (f.size() != 3 || !ParseInt(f[1], true, -4096, 4096, &desc.m_nAnchorX) ||
          !ParseInt(f[2], true, -4096, 4096, &desc.m_nAnchorY)) {
        error = LineError(lineNo, "expected \"anchor <x> <y>\" with whole numbers");
        return false;
      }
      haveAnchor = true;
    } else if (key == "action") {
      KvoAction a;
      if (f.size() != 6) {
        error = LineError(lineNo, "expected \"action <name> <first> <last> <fps> <hold|loop>\"");
        return false;
      }
      a.m_strName = f[1];
      if (a.m_strName.size() > kMaxActionNameLength) {
        error = LineError(lineNo, "action name longer than 31 characters");
        return false;
      }
      // Linear search over the actions so far; comparison is case-sensitive, so "Show" and "SHOW"
      // are different actions.
      for (const KvoAction& other : desc.m_Actions)
        if (other.m_strName == a.m_strName) {
          error = LineError(lineNo, "action \"" + a.m_strName + "\" given twice");
          return false;
        }
      // Frame numbers run from 0 to 2^24.
      if (!ParseInt(f[2], false, 0, 1 << 24, &a.m_nFirst) || !ParseInt(f[3], false, 0, 1 << 24, &a.m_nLast)) {
        error = LineError(lineNo, "frame numbers must be whole numbers from 0");
        return false;
      }
      if (a.m_nFirst > a.m_nLast) {
        error = LineError(lineNo, "first frame after last frame");
        return false;
      }
      if (!ParseFps(f[4], &a.m_fFramesPerSecond)) {
        error = LineError(lineNo, "frames per second must be a number above 0 and at most 1000");
        return false;
      }
      if (f[5] == "hold") {
        a.m_bHold = true;
      } else if (f[5] == "loop") {
        a.m_bHold = false;
      } else {
        error = LineError(lineNo, "expected \"hold\" or \"loop\" at the end of an action");
        return false;
      }
      desc.m_Actions.push_back(a);
    } else {
      error = LineError(lineNo, "unknown statement \"" + key + "\"");
      return false;
    }
  }

  if (!haveHeader) {
    error = "empty file (expected \"kvo 1\")";
    return false;
  }
  if (!haveSheet) {
    error = "no \"sheet\" statement";
    return false;
  }
  if (!haveFrame) {
    error = "no \"frame\" statement";
    return false;
  }
  if (desc.m_Actions.empty()) {
    error = "no \"action\" statement";
    return false;
  }
  // The default anchor is the middle of the bottom row: a 96x128 frame gives 48, 127.
  if (!haveAnchor) {
    desc.m_nAnchorX = desc.m_nFrameWidth / 2;
    desc.m_nAnchorY = desc.m_nFrameHeight - 1;
  }
  *pDesc = std::move(desc);
  return true;
}

bool CheckFramesFitSheet(const KvoDescription& desc, int32_t nSheetWidth, int32_t nSheetHeight, std::string* pError) {
  std::string dummy;
  std::string& error = pError ? *pError : dummy;
  if (desc.m_nFrameWidth <= 0 || desc.m_nFrameHeight <= 0) {
    error = "no frame size";
    return false;
  }
  // Integer division drops partial frames at the right and bottom edges. For example, a 400x256
  // sheet with 96x128 frames gives 4 columns and 2 rows, so 8 frames, numbered 0 to 7.
  const int64_t columns = nSheetWidth / desc.m_nFrameWidth;
  const int64_t rows = nSheetHeight / desc.m_nFrameHeight;
  const int64_t frames = columns * rows;
  // Zero when the sheet is narrower or shorter than one frame.
  if (frames == 0) {
    error = "sheet of " + std::to_string(nSheetWidth) + " x " + std::to_string(nSheetHeight) +
            " pixels is smaller than one frame";
    return false;
  }
  // Only the last frame is tested, because ParseKvo already ensured first <= last.
  for (const KvoAction& a : desc.m_Actions)
    if (a.m_nLast >= frames) {
      error = "action \"" + a.m_strName + "\" uses frame " + std::to_string(a.m_nLast) + " but the sheet holds " +
              std::to_string(frames) + " frames";
      return false;
    }
  return true;
}

}  // namespace modules::unit
