// The broad-phase sweep: every chosen mode of the mode table over a list of ball counts, the
// real ball world (detached: no window, no game state) moving, answering and testing its
// balls as in the game for a number of frames per case, and the precise pass time of each
// frame. A mode stops growing once its median pass exceeds SSweepDef::fStopUs. The results go
// to a CSV file (one row per mode and count, comment lines for machine, date and commit) and a
// log-log SVG chart. CSweep runs a case frame by frame (Step), so a window can draw its
// progress between frames; RunSweepCommand is the program's headless "--sweep".
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/SweepArgs.h"
#include "game/collision/Modes.h"

class CBallWorld;
class CPartPool;

// One case: a mode at a ball count.
struct SSweepRow {
  const SCollisionMode* pMode = nullptr;
  int32_t nBalls = 0;
  int32_t nFrames = 0;
  double fMedianUs = 0.0, fP95Us = 0.0, fMaxUs = 0.0;  // pass time per frame
  int64_t llCalls = 0;                                 // per frame, mean over the frames
  int64_t llCollisions = 0;                            // per frame, mean over the frames
};

class CSweep {
 public:
  // The world and its pool are made on the first Step.
  explicit CSweep(const SSweepDef& def = {});
  ~CSweep();
  CSweep(const CSweep&) = delete;
  CSweep& operator=(const CSweep&) = delete;

  // Runs one frame of the current case; false once every case is done (or the world could
  // not be made: then Failed).
  bool Step();
  bool IsDone() const { return m_bDone; }
  bool Failed() const { return m_bFailed; }
  // Frames run so far against the most the sweep can run (0 .. 1).
  double GetProgress() const;
  // "grid, 5 000 balls" for the running case ("" when done).
  std::string GetCaseText() const;
  const std::vector<SSweepRow>& GetRows() const { return m_Rows; }
  const SSweepDef& GetDef() const { return m_Def; }

 private:
  void BeginCase();
  void EndCase();

  SSweepDef m_Def;
  std::unique_ptr<CPartPool> m_pPool;
  std::unique_ptr<CBallWorld> m_pWorld;
  size_t m_nMode = 0, m_nCount = 0;  // the running case
  int32_t m_nFrame = 0;              // frames of the running case done
  int64_t m_llFramesDone = 0;
  size_t m_nCasesPassed = 0;  // cases run or left out
  std::vector<double> m_FrameUs;
  int64_t m_llCalls = 0, m_llCollisions = 0;
  std::vector<SSweepRow> m_Rows;
  bool m_bDone = false, m_bFailed = false;
};

// The CSV text: comment lines (cpu, cores, date, commit), the header
// mode,balls,frames,median_us,p95_us,max_us,calls,collisions and one line per row.
std::string SweepCsv(const std::vector<SSweepRow>& rows);
// The log-log chart (pass time against balls, one polyline per mode, a legend) as SVG.
std::string SweepSvg(const std::vector<SSweepRow>& rows);

// A chart of the rows in a box of unit size (x right, y down, both 0 .. 1), for the SVG and
// the window alike.
struct SChartSeries {
  std::string strName;
  uint8_t r, g, b;
  std::vector<float> points;  // x, y pairs
};
struct SChartTick {
  float fAt;  // 0 .. 1 along the axis
  std::string strLabel;
};
struct SSweepChart {
  std::vector<SChartSeries> series;
  std::vector<SChartTick> xTicks, yTicks;
};
SSweepChart MakeSweepChart(const std::vector<SSweepRow>& rows);
// The colour of mode row nIndex of the table (charts and legends).
void ModeColour(size_t nIndex, uint8_t* pR, uint8_t* pG, uint8_t* pB);

// Writes text to path; false with "cannot write 'path': reason" in *pError.
bool WriteTextFile(const std::string& strPath, const std::string& strText, std::string* pError);
// Checks that path can be written, leaving the file system as it was; false with the message as
// above.
bool CheckWritable(const std::string& strPath, std::string* pError);

// The program's --sweep: parses, runs (progress on stderr: a bar on a terminal, a line per case
// otherwise), writes FILE.csv and FILE.svg and prints their paths. 0, or 2 for bad arguments
// (one line on stderr), 1 when the sweep failed.
int RunSweepCommand(int argc, const char* const* argv);
