/*
 * Benchmarks the broad-phase collision modes on a detached ball world and reports the results.
 * CSweep builds the world on its first Step and runs one frame per Step. BeginCase sets the mode
 * and ball count, and EndCase condenses the case's per-frame pass times into one SSweepRow, then
 * moves on to the next count or mode. SweepCsv and SweepSvg render the rows; both the SVG and a
 * window can draw from MakeSweepChart's unit-box coordinates. RunSweepCommand first checks that
 * the output paths are writable, then drives Step while drawing progress, and writes the files
 * last.
 */
#include "game/Sweep.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <thread>

#include "game/BallWorld.h"
#include "game/collision/PartRunner.h"
#include "game/collision/PassProfiler.h"

#include "KugelsturmCommit.h"  // generated at build time: KUGELSTURM_COMMIT

namespace {

// Each frame advances the world by this fixed step instead of the measured time, so the simulated
// motion does not depend on how long the pass took.
constexpr float kFrameSeconds = 1.0f / 60.0f;

// Pointers into the CollisionModes() table. MakeSweepChart matches rows to modes by these
// addresses.
std::vector<const SCollisionMode*> DefaultModes() {
  std::vector<const SCollisionMode*> modes;
  for (const SCollisionMode& mode : CollisionModes())
    if (mode.nMode != COLLISION_NONE) modes.push_back(&mode);
  return modes;
}

// The value at fraction q of sorted values, nearest rank.
double Quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0.0;
  // Nearest rank. For 3 sorted values and q 0.95, ceil(2.85) gives 3, which is index 2, the
  // largest. The min guards q above 1, and rank 0 (q 0) maps to index 0.
  const size_t nRank = static_cast<size_t>(std::ceil(q * static_cast<double>(sorted.size())));
  return sorted[std::min(sorted.size() - 1, nRank == 0 ? 0 : nRank - 1)];
}

// Returns the first "model name" line of /proc/cpuinfo, without the text up to and including the
// colon and the blanks after it. Gives "unknown" when the file cannot be read or has no such line.
std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
    }
  return "unknown";
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // gmtime_r is the POSIX form that writes into the caller's tm rather than a shared buffer.
  gmtime_r(&now, &tm);
  char szText[32];
  std::strftime(szText, sizeof szText, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return szText;
}

// One decimal, so that 1234.56 us becomes "1234.6" in the CSV.
std::string Fixed1(double f) {
  char szText[64];
  std::snprintf(szText, sizeof szText, "%.1f", f);
  return szText;
}

}  // namespace

// An empty mode list means every mode but COLLISION_NONE, and an empty count list means
// kSweepCounts. nFrames is raised to 1 because GetProgress divides by it. The sweep is done at
// once if no mode remains.
CSweep::CSweep(const SSweepDef& def) : m_Def(def) {
  if (m_Def.modes.empty()) m_Def.modes = DefaultModes();
  if (m_Def.counts.empty()) m_Def.counts.assign(std::begin(kSweepCounts), std::end(kSweepCounts));
  if (m_Def.nFrames < 1) m_Def.nFrames = 1;
  m_bDone = m_Def.modes.empty();
}

CSweep::~CSweep() {
  // The world was built with a pointer to the pool. Resetting both explicitly keeps that order
  // whatever the declaration order.
  m_pWorld.reset();  // before its pool
  m_pPool.reset();
}

// On the first call, builds the pool and a world sized for kMaxSweepBalls. Cases then change only
// the active count. A null allocation, a world that is not ready, or fewer balls than asked for
// marks the sweep failed and done, with no rows.
bool CSweep::Step() {
  if (m_bDone) return false;
  if (!m_pWorld) {
    // As in the game: a pool of 100000 balls laid out as there, one thread beside the caller.
    m_pPool.reset(new (std::nothrow) CPartPool(SPartPoolDef{1}));
    SBallWorldDef def;
    def.nBalls = kMaxSweepBalls;
    def.nActive = 0;
    def.pPool = m_pPool.get();
    def.bDetached = true;
    def.nLayoutState = 1;  // the game's first field, whatever worlds came before
    m_pWorld.reset(new (std::nothrow) CBallWorld(def));
    if (!m_pPool || !m_pWorld || !m_pWorld->IsReady() || m_pWorld->GetAllBalls().GetSize() < kMaxSweepBalls) {
      m_bFailed = m_bDone = true;
      return false;
    }
    BeginCase();
  }
  const float fElapsed = kFrameSeconds;
  m_pWorld->Frame(nullptr, &fElapsed);
  m_pWorld->FinishFrame();
  // Read after FinishFrame: fCurrentUs is this frame's pass time. Calls and pairs are summed so
  // EndCase can average them per frame.
  const SPassFigures& figures = m_pWorld->GetPassProfiler().GetFigures();
  m_FrameUs.push_back(figures.fCurrentUs);
  m_llCalls += figures.llCalls;
  m_llCollisions += figures.llPairs;
  ++m_llFramesDone;
  // EndCase also starts the next case, so the next Step runs that case's first frame.
  if (++m_nFrame >= m_Def.nFrames) EndCase();
  return !m_bDone;
}

void CSweep::BeginCase() {
  m_pWorld->SetMode(m_Def.modes[m_nMode]);
  m_pWorld->SetActiveCount(m_Def.counts[m_nCount]);
  m_pWorld->Reset();  // every case starts from the same field
  m_nFrame = 0;
  // Frame times and totals restart, so each row covers its own case only.
  m_FrameUs.clear();
  m_llCalls = m_llCollisions = 0;
}

void CSweep::EndCase() {
  SSweepRow row;
  row.pMode = m_Def.modes[m_nMode];
  row.nBalls = m_Def.counts[m_nCount];
  row.nFrames = m_nFrame;
  std::vector<double> sorted = m_FrameUs;
  std::sort(sorted.begin(), sorted.end());
  // For an odd count the median is the middle value; for an even count it is the mean of the two
  // middle ones. With 1, 2, 3 and 10 it is 2.5.
  row.fMedianUs = sorted.empty()      ? 0.0
                  : sorted.size() % 2 ? sorted[sorted.size() / 2]
                                      : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2.0;
  row.fP95Us = Quantile(sorted, 0.95);
  row.fMaxUs = sorted.empty() ? 0.0 : sorted.back();
  // Integer division: 1000 calls over 3 frames give 333. The max(1, …) keeps the divisor nonzero.
  row.llCalls = m_llCalls / std::max(1, m_nFrame);
  row.llCollisions = m_llCollisions / std::max(1, m_nFrame);
  m_Rows.push_back(row);
  const bool bStop = row.fMedianUs > m_Def.fStopUs;
  // The counts a stopped mode leaves out are passed too.
  m_nCasesPassed += bStop ? m_Def.counts.size() - m_nCount : 1;
  // A stop or the last count moves on to the first count of the next mode. Past the last mode the
  // sweep is done, and no new case begins.
  if (bStop || ++m_nCount >= m_Def.counts.size()) {
    m_nCount = 0;
    if (++m_nMode >= m_Def.modes.size()) {
      m_bDone = true;
      return;
    }
  }
  BeginCase();
}

// (cases passed + fraction of the running case) / all cases. With 2 modes × 5 counts, 3 passed and
// 30 of 60 frames run, this gives (3 + 0.5) / 10 = 0.35. A stopped mode makes it jump forward.
double CSweep::GetProgress() const {
  const double fTotal = static_cast<double>(m_Def.modes.size() * m_Def.counts.size());
  if (m_bDone || fTotal <= 0.0) return 1.0;
  return std::min(1.0, (static_cast<double>(m_nCasesPassed) + static_cast<double>(m_nFrame) / m_Def.nFrames) / fTotal);
}

std::string CSweep::GetCaseText() const {
  if (m_bDone) return "";
  return std::string(m_Def.modes[m_nMode]->pszShortName) + ", " + GroupThousands(m_Def.counts[m_nCount]) + " balls";
}

// Lines beginning with "#" carry the machine, date and commit ahead of the header.
// hardware_concurrency may report 0 when the core count is unknown.
std::string SweepCsv(const std::vector<SSweepRow>& rows) {
  std::ostringstream out;
  out << "# cpu: " << CpuModel() << "\n";
  out << "# cores: " << std::thread::hardware_concurrency() << "\n";
  out << "# date: " << UtcNow() << "\n";
  out << "# commit: " << KUGELSTURM_COMMIT << "\n";
  out << "mode,balls,frames,median_us,p95_us,max_us,calls,collisions\n";
  for (const SSweepRow& row : rows)
    out << row.pMode->pszShortName << "," << row.nBalls << "," << row.nFrames << "," << Fixed1(row.fMedianUs) << ","
        << Fixed1(row.fP95Us) << "," << Fixed1(row.fMaxUs) << "," << row.llCalls << "," << row.llCollisions << "\n";
  return out.str();
}

void ModeColour(size_t nIndex, uint8_t* pR, uint8_t* pG, uint8_t* pB) {
  static const uint8_t kPalette[][3] = {{214, 39, 40},   {31, 119, 180}, {44, 160, 44},   {255, 127, 14},
                                        {148, 103, 189}, {140, 86, 75},  {227, 119, 194}, {23, 190, 207}};
  // The index is taken modulo the 8 entries, so a ninth mode repeats the first colour. Callers
  // pass the mode's table index, so a mode keeps its colour whichever modes ran.
  const uint8_t* c = kPalette[nIndex % (sizeof kPalette / sizeof kPalette[0])];
  *pR = c[0];
  *pG = c[1];
  *pB = c[2];
}

// Both axes span whole decades around the data. Balls from 100 to 5000 give decades 2 to
// ceil(3.70) = 4, with ticks at 100, 1000 and 10000. With no rows the chart spans 100 to 100000
// balls and 1 us to 1 s.
SSweepChart MakeSweepChart(const std::vector<SSweepRow>& rows) {
  SSweepChart chart;
  // Decades around the data: balls on x, pass microseconds on y (at least 0.01 us).
  double fLoX = 1e9, fHiX = 0, fLoY = 1e18, fHiY = 0;
  for (const SSweepRow& row : rows) {
    fLoX = std::min<double>(fLoX, row.nBalls);
    fHiX = std::max<double>(fHiX, row.nBalls);
    const double y = std::max(row.fMedianUs, 0.01);
    fLoY = std::min(fLoY, y);
    fHiY = std::max(fHiY, y);
  }
  if (rows.empty()) fLoX = 100, fHiX = 100000, fLoY = 1, fHiY = 1e6;
  // Forcing at least one decade keeps the denominators of ax and ay nonzero when every value falls
  // in one decade.
  const double fX0 = std::floor(std::log10(fLoX)), fX1 = std::max(fX0 + 1, std::ceil(std::log10(fHiX)));
  const double fY0 = std::floor(std::log10(fLoY)), fY1 = std::max(fY0 + 1, std::ceil(std::log10(fHiY)));
  const auto ax = [&](double x) { return static_cast<float>((std::log10(x) - fX0) / (fX1 - fX0)); };
  // y is flipped because the box's y runs downward. Times below 0.01 us are drawn at 0.01.
  const auto ay = [&](double y) {
    return static_cast<float>(1.0 - (std::log10(std::max(y, 0.01)) - fY0) / (fY1 - fY0));
  };
  // d takes whole-number values; the 1e-9 keeps the last decade in against rounding.
  for (double d = fX0; d <= fX1 + 1e-9; d += 1)
    chart.xTicks.push_back(
        {ax(std::pow(10.0, d)), GroupThousands(static_cast<int64_t>(std::llround(std::pow(10.0, d))))});
  for (double d = fY0; d <= fY1 + 1e-9; d += 1) {
    const double us = std::pow(10.0, d);
    // Each decade is labelled in the largest unit that fits: 1e6 us reads "1 s" and 1e3 us reads
    // "1 ms". Below 1 us only 0.1 and 0.01 can occur, given the 0.01 floor.
    std::string label = us >= 1e6   ? GroupThousands(std::llround(us / 1e6)) + " s"
                        : us >= 1e3 ? GroupThousands(std::llround(us / 1e3)) + " ms"
                        : us >= 1   ? GroupThousands(std::llround(us)) + " us"
                                    : (us >= 0.1 ? "0.1 us" : "0.01 us");
    chart.yTicks.push_back({ay(us), label});
  }
  const std::span<const SCollisionMode> table = CollisionModes();
  // Series follow table order, and modes without rows are dropped. Points keep row order, which
  // for one mode is the order of the counts.
  for (size_t m = 0; m < table.size(); ++m) {
    SChartSeries series;
    series.strName = table[m].pszShortName;
    ModeColour(m, &series.r, &series.g, &series.b);
    for (const SSweepRow& row : rows)
      if (row.pMode == &table[m]) {
        series.points.push_back(ax(row.nBalls));
        series.points.push_back(ay(row.fMedianUs));
      }
    if (!series.points.empty()) chart.series.push_back(std::move(series));
  }
  return chart;
}

std::string SweepSvg(const std::vector<SSweepRow>& rows) {
  const SSweepChart chart = MakeSweepChart(rows);
  constexpr int kWidth = 720, kHeight = 480, kLeft = 80, kTop = 40, kRight = 140, kBottom = 60;
  // The plot box is 720−80−140 = 500 by 480−40−60 = 380 pixels, and unit coordinates are scaled
  // into it.
  const double fW = kWidth - kLeft - kRight, fH = kHeight - kTop - kBottom;
  std::ostringstream out;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
      << "\" viewBox=\"0 0 " << kWidth << " " << kHeight << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  out << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  out << "<text x=\"" << kLeft << "\" y=\"24\" font-size=\"15\">Median pass time against balls (log-log)</text>\n";
  out << "<rect class=\"frame\" x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << fW << "\" height=\"" << fH
      << "\" fill=\"none\" stroke=\"black\"/>\n";
  for (const SChartTick& t : chart.xTicks) {
    const double x = kLeft + t.fAt * fW;
    out << "<line x1=\"" << x << "\" y1=\"" << kTop << "\" x2=\"" << x << "\" y2=\"" << kTop + fH
        << "\" stroke=\"#ddd\"/>\n<text x=\"" << x << "\" y=\"" << kTop + fH + 18 << "\" text-anchor=\"middle\">"
        << t.strLabel << "</text>\n";
  }
  for (const SChartTick& t : chart.yTicks) {
    const double y = kTop + t.fAt * fH;
    out << "<line x1=\"" << kLeft << "\" y1=\"" << y << "\" x2=\"" << kLeft + fW << "\" y2=\"" << y
        << "\" stroke=\"#ddd\"/>\n<text x=\"" << kLeft - 6 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">"
        << t.strLabel << "</text>\n";
  }
  out << "<text x=\"" << kLeft + fW / 2 << "\" y=\"" << kHeight - 16 << "\" text-anchor=\"middle\">balls</text>\n";
  int nLegend = 0;
  for (const SChartSeries& s : chart.series) {
    char szColour[8];
    std::snprintf(szColour, sizeof szColour, "#%02x%02x%02x", s.r, s.g, s.b);
    out << "<polyline class=\"mode\" data-mode=\"" << s.strName << "\" fill=\"none\" stroke=\"" << szColour
        << "\" stroke-width=\"2\" points=\"";
    // Stops at the last full pair, so an odd trailing value is ignored.
    for (size_t i = 0; i + 1 < s.points.size(); i += 2)
      out << (i ? " " : "") << kLeft + s.points[i] * fW << "," << kTop + s.points[i + 1] * fH;
    out << "\"/>\n";
    // Legend entries stack 20 pixels apart in the right margin.
    const int y = kTop + 10 + 20 * nLegend++;
    out << "<line x1=\"" << kWidth - kRight + 16 << "\" y1=\"" << y << "\" x2=\"" << kWidth - kRight + 40 << "\" y2=\""
        << y << "\" stroke=\"" << szColour << "\" stroke-width=\"3\"/>\n<text x=\"" << kWidth - kRight + 46 << "\" y=\""
        << y + 4 << "\">" << s.strName << "</text>\n";
  }
  out << "</svg>\n";
  return out.str();
}

bool WriteTextFile(const std::string& strPath, const std::string& strText, std::string* pError) {
  std::FILE* pFile = std::fopen(strPath.c_str(), "w");
  if (!pFile) {
    *pError = "cannot write " + Quoted(strPath) + ": " + std::strerror(errno);
    return false;
  }
  const bool bWritten = std::fwrite(strText.data(), 1, strText.size(), pFile) == strText.size();
  // errno is saved now because fclose may overwrite it. A failed write reports this value, and a
  // failed close after a good write reports the close's own errno.
  const int nError = errno;
  if (std::fclose(pFile) != 0 || !bWritten) {
    *pError = "cannot write " + Quoted(strPath) + ": " + std::strerror(bWritten ? errno : nError);
    return false;
  }
  return true;
}

// Opening with "a" creates a missing file and leaves an existing one's contents alone. A file that
// did not exist before is removed again.
bool CheckWritable(const std::string& strPath, std::string* pError) {
  // Appending creates a missing file and leaves an existing one as it is.
  std::error_code error;
  const bool bExisted = std::filesystem::exists(strPath, error);
  std::FILE* pFile = std::fopen(strPath.c_str(), "a");
  if (!pFile) {
    *pError = "cannot write " + Quoted(strPath) + ": " + std::strerror(errno);
    return false;
  }
  std::fclose(pFile);
  if (!bExisted) std::filesystem::remove(strPath, error);
  return true;
}

int RunSweepCommand(int argc, const char* const* argv) {
  SSweepArgs args;
  std::string strError;
  // Missing or failed arguments exit with 2. Without --sweep the parser gives no message, so this
  // one is supplied.
  if (!ParseSweepArgs(argc, argv, &args, &strError) || !args.bSweep) {
    if (strError.empty()) strError = "the sweep needs --sweep FILE.csv";
    std::fprintf(stderr, "Kugelsturm: %s\n", strError.c_str());
    return 2;
  }
  const std::string strSvgPath = SvgPathOf(args.strCsvPath);
  // Checked before the sweep, so a bad path fails before the run rather than after it.
  if (!CheckWritable(args.strCsvPath, &strError) || !CheckWritable(strSvgPath, &strError)) {
    std::fprintf(stderr, "Kugelsturm: %s\n", strError.c_str());
    return 2;
  }
  CSweep sweep(args.def);
  const bool bTerminal = ::isatty(STDERR_FILENO) == 1;
  size_t nRowsShown = 0;
  int nLastPercent = -1;
  // The loop keeps going after Step returns false until every row is shown, so the row added by
  // the final Step is still reported.
  while (sweep.Step() || nRowsShown < sweep.GetRows().size()) {
    if (bTerminal) {
      const int nPercent = static_cast<int>(sweep.GetProgress() * 100.0);
      // Redraws only when the percentage or the row count changes. "\r" rewrites the same line,
      // and the padded case text covers leftovers from a longer one. At 35% this gives 14 of 40
      // marks.
      if (nPercent != nLastPercent || sweep.GetRows().size() != nRowsShown) {
        constexpr int kBar = 40;
        const int nFilled = nPercent * kBar / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%  %-28s", std::string(static_cast<size_t>(nFilled), '#').c_str(),
                     std::string(static_cast<size_t>(kBar - nFilled), '.').c_str(), nPercent,
                     sweep.GetCaseText().c_str());
        std::fflush(stderr);
        nLastPercent = nPercent;
      }
      nRowsShown = sweep.GetRows().size();
    } else {
      for (; nRowsShown < sweep.GetRows().size(); ++nRowsShown) {
        const SSweepRow& row = sweep.GetRows()[nRowsShown];
        std::fprintf(stderr, "sweep: %s, %d balls: median %.1f us\n", row.pMode->pszShortName, row.nBalls,
                     row.fMedianUs);
      }
    }
    if (sweep.IsDone() && nRowsShown >= sweep.GetRows().size()) break;
  }
  if (bTerminal) std::fprintf(stderr, "\n");
  // A failed sweep exits with 1 before anything is written.
  if (sweep.Failed()) {
    std::fprintf(stderr, "Kugelsturm: the sweep could not make its ball world (out of memory)\n");
    return 1;
  }
  if (!WriteTextFile(args.strCsvPath, SweepCsv(sweep.GetRows()), &strError) ||
      !WriteTextFile(strSvgPath, SweepSvg(sweep.GetRows()), &strError)) {
    std::fprintf(stderr, "Kugelsturm: %s\n", strError.c_str());
    return 1;
  }
  // Only the two paths go to stdout; all progress goes to stderr.
  std::printf("%s\n%s\n", args.strCsvPath.c_str(), strSvgPath.c_str());
  return 0;
}
