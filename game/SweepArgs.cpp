/*
 * Turns the sweep command line into SSweepArgs and supplies the quoting and path helpers its
 * messages and outputs use. Each option takes exactly one following value and may appear once.
 * Lists are split on commas: modes are matched by short name against the given table, counts must
 * be from 1 to kMaxSweepBalls, and frames from 1 to 1000000. *pArgs is written only when every
 * option parses, and any failure leaves one message in *pError.
 */
#include "game/SweepArgs.h"

#include <utility>

namespace {

// Splits "a,b,c" into its pieces; an empty piece stays (and is rejected by the caller).
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> pieces;
  size_t nStart = 0;
  for (;;) {
    const size_t nComma = text.find(',', nStart);
    // When no comma is found, nComma − nStart covers the rest. "a,,b" gives "a", "", "b", and ""
    // gives one empty piece.
    pieces.push_back(text.substr(nStart, nComma - nStart));
    if (nComma == std::string::npos) return pieces;
    nStart = nComma + 1;
  }
}

// A whole decimal number, nothing else around it.
bool ParseInt(const std::string& text, int64_t* pValue) {
  // Twelve characters at most means twelve digits, far below the int64 limit, so n cannot
  // overflow. A lone "-" and a leading "+" are rejected.
  if (text.empty() || text.size() > 12) return false;
  int64_t n = 0;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
  }
  *pValue = text[0] == '-' ? -n : n;
  return true;
}

}  // namespace

// Text in single quotes for a message of one line: control characters show as '?'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  // The cast keeps bytes of 0x80 and up, such as UTF-8, from reading as negative and being
  // replaced.
  for (char c : text) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
  return out + "'";
}

bool ParseSweepArgs(int argc, const char* const* argv, SSweepArgs* pArgs, std::string* pError,
                    std::span<const SCollisionMode> modes) {
  // Parsed into a local copy so that *pArgs is unchanged on any failure.
  SSweepArgs args;
  bool bModes = false, bBalls = false, bFrames = false;
  for (int i = 1; i < argc; ++i) {
    const std::string strOption = argv[i];
    const bool bKnown =
        strOption == "--sweep" || strOption == "--modes" || strOption == "--balls" || strOption == "--frames";
    if (!bKnown) {
      *pError =
          "unknown option " + Quoted(strOption) + " (known: --sweep FILE.csv, --modes LIST, --balls LIST, --frames K)";
      return false;
    }
    if (i + 1 >= argc) {
      *pError = "option " + Quoted(strOption) + " needs a value";
      return false;
    }
    // The next word is taken as the value even if it is an option: "--modes --balls" reads
    // "--balls" as a mode name and fails on it.
    const std::string strValue = argv[++i];
    // For --sweep, args.bSweep itself is the seen flag; the other options use locals.
    bool& bSeen = strOption == "--sweep"   ? args.bSweep
                  : strOption == "--modes" ? bModes
                  : strOption == "--balls" ? bBalls
                                           : bFrames;
    if (bSeen) {
      *pError = "option " + Quoted(strOption) + " given twice";
      return false;
    }
    bSeen = true;
    if (strOption == "--sweep") {
      if (strValue.empty()) {
        *pError = "option '--sweep' needs a file name";
        return false;
      }
      args.strCsvPath = strValue;
    } else if (strOption == "--modes") {
      for (const std::string& strName : SplitList(strValue)) {
        const SCollisionMode* pMode = nullptr;
        // A mode named twice in the list is run twice, since the list is not checked for repeats.
        for (const SCollisionMode& mode : modes)
          if (strName == mode.pszShortName) pMode = &mode;
        if (!pMode) {
          std::string strKnown;
          for (const SCollisionMode& mode : modes)
            strKnown += (strKnown.empty() ? "" : ", ") + std::string(mode.pszShortName);
          *pError = "unknown mode " + Quoted(strName) + " in --modes (known: " + strKnown + ")";
          return false;
        }
        args.def.modes.push_back(pMode);
      }
    } else if (strOption == "--balls") {
      for (const std::string& strCount : SplitList(strValue)) {
        int64_t n = 0;
        // Counts are not sorted or de-duplicated, so a stop in CSweep skips whatever counts follow
        // in the given order.
        if (!ParseInt(strCount, &n) || n < 1 || n > kMaxSweepBalls) {
          *pError = "ball count " + Quoted(strCount) + " in --balls is not a number from 1 to 100000";
          return false;
        }
        args.def.counts.push_back(static_cast<int32_t>(n));
      }
    } else {
      int64_t n = 0;
      if (!ParseInt(strValue, &n) || n < 1 || n > 1000000) {
        *pError = "frames " + Quoted(strValue) + " in --frames is not a number from 1 to 1000000";
        return false;
      }
      args.def.nFrames = static_cast<int32_t>(n);
    }
  }
  *pArgs = std::move(args);
  return true;
}

std::string SvgPathOf(const std::string& strCsvPath) {
  const size_t n = strCsvPath.size();
  // "out.csv" becomes "out.svg", while "out" and "data.CSV" (the match is case-sensitive) get
  // ".svg" appended.
  if (n >= 4 && strCsvPath.compare(n - 4, 4, ".csv") == 0) return strCsvPath.substr(0, n - 4) + ".svg";
  return strCsvPath + ".svg";
}
