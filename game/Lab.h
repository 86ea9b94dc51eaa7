// CLab: the broad-phase lab over the game's ball world: its keys (pause, step, reset, ball
// counts, layouts, help, live chart, broad-phase view, sweep), a pale backdrop behind the
// statistics and the dialog, the precise pass figures under the statistics, and the views:
// the live chart of the last 300 passes, the structure and contact pairs of the last pass, and
// the sweep in the window with its progress and then its chart. Owned by CGame; everything
// runs on the main thread, reaching the world, the devices and the dialog through CGame.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/Sweep.h"

class CBallWorld;
class IOrvDXDevice;

// Windows virtual-key codes of the lab's keys.
constexpr uint32_t kVkUp = 0x26, kVkDown = 0x28;

// The key list of the help panel, one key per line.
extern const char* const kLabHelpLines[];
extern const int32_t kLabHelpLineCount;

// The ball count that Up (bUp) or Down steps to from nCount through kSweepCounts; nCount
// itself at either end.
int32_t StepBallCount(int32_t nCount, bool bUp);

// What key S sweeps in every lab made afterwards (the program's --modes, --balls, --frames
// given without --sweep).
void SetWindowSweepDef(const SSweepDef& def);

// Where the window's sweep writes: $XDG_STATE_HOME/kugelsturm, else $HOME/.local/state/kugelsturm
// ("" when neither is set).
std::string LabStateDirectory();

class CLab {
 public:
  CLab();
  ~CLab();
  CLab(const CLab&) = delete;
  CLab& operator=(const CLab&) = delete;

  // Answers a key pressed in the game window (virtual-key code; bRepeat: held and repeated by
  // the keyboard). True when it is one of the lab's keys.
  bool OnKeyDown(uint32_t nVirtualKey, bool bRepeat);
  // While a sweep runs in the window, the game's world makes no frames.
  bool IsSweeping() const { return m_pSweep != nullptr; }
  // Runs the window's sweep for about one frame's time (at least one sweep frame); when it is
  // done, writes its files and shows its chart.
  void RunSweepSlice();
  // Before the ball world's frame (the balls still stand where the last pass saw them): the
  // broad-phase view and the backdrop of the texts. nWidth x nHeight: the back buffer.
  void DrawUnderTexts(IOrvDXDevice* pGraphics, int32_t nWidth, int32_t nHeight);
  // After the statistics: the precise figures, help, live chart, sweep progress or chart.
  void DrawOverTexts(IOrvDXDevice* pGraphics, int32_t nWidth, int32_t nHeight);

  bool IsHelpShown() const { return m_bHelp; }
  bool IsChartShown() const { return m_bChart; }
  bool IsViewShown() const { return m_bView; }
  bool IsSweepChartShown() const { return !m_SweepRows.empty(); }

 private:
  // Keys that change what the field shows also close the sweep's chart.
  void CloseSweepChart() { m_SweepRows.clear(); }
  void StartSweep();
  void FinishSweep();
  void SetBallCount(int32_t nCount);
  void TakeChartSample();
  void DrawView(IOrvDXDevice* pGraphics);
  void DrawLiveChart(IOrvDXDevice* pGraphics, int32_t nWidth, int32_t nHeight);
  void DrawSweepProgress(IOrvDXDevice* pGraphics, int32_t nWidth, int32_t nHeight);
  void DrawSweepChart(IOrvDXDevice* pGraphics, int32_t nWidth, int32_t nHeight);

  SSweepDef m_SweepDef;
  std::unique_ptr<CSweep> m_pSweep;
  std::vector<SSweepRow> m_SweepRows;  // the last sweep's, while its chart is shown
  std::string m_strSweepNote;          // where the last sweep went, or why it did not
  bool m_bWasPaused = false;           // the world's pause before the window's sweep
  bool m_bHelp = false, m_bChart = false, m_bView = false;
  static constexpr int32_t kChartFrames = 300;
  std::array<double, kChartFrames> m_ChartUs{};  // ring of pass times, microseconds
  int32_t m_nChartNext = 0, m_nChartCount = 0;
  int64_t m_llSeenPasses = -1;
};
