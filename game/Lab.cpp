/*
 * Implements the lab over CGame's ball world. Keys reach the world through CGame: pause, single
 * steps, reset, layout cycling, and ball counts that go through the dialog's slider so that dialog
 * and world agree. A sweep started with S runs in slices of about 40 ms per frame while the world
 * is paused. When it is done it restores the pause, writes a CSV and an SVG under
 * LabStateDirectory and keeps its rows for the chart until a key closes it. DrawUnderTexts draws
 * beneath the game's statistics and DrawOverTexts draws above them, sampling the profiler into a
 * 300-entry ring first.
 */
#include "game/Lab.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "game/BallWorld.h"
#include "game/EventLog.h"
#include "game/Game.h"
#include "game/collision/PassProfiler.h"

namespace {

// Windows virtual-key codes: letters are their capitals.
constexpr uint32_t kVkC = 'C', kVkG = 'G', kVkH = 'H', kVkL = 'L', kVkN = 'N', kVkP = 'P', kVkR = 'R', kVkS = 'S';

// The backdrop: pale enough that the black texts stand out over any number of balls, clear
// enough that the balls beneath still show.
const OrvColour kBackdrop{1.0f, 1.0f, 1.0f, 0.8f};
const OrvColour kBlack{0.0f, 0.0f, 0.0f, 1.0f};
const OrvColour kDarkBlue{0.0f, 0.0f, 0.55f, 1.0f};
const OrvColour kPairColour{0.0f, 0.0f, 0.8f, 0.9f};
const OrvColour kBarColour{0.1f, 0.3f, 0.8f, 1.0f};
const OrvColour kGridColour{0.6f, 0.6f, 0.6f, 1.0f};

// The seed's texts: the dialog and frame rate along the top, the mode buttons down to y 130 and
// the statistics below them at the left, on one panel from the top strip down.
constexpr OrvRect kTopBackdrop{0.0f, 0.0f, 0.0f, 96.0f};  // as wide as the back buffer
// Spans y 96 to 308, so the panel also lies under the precise lines, the last of which is at
// kStateLineY 290.
constexpr OrvRect kStatsBackdrop{0.0f, 96.0f, 660.0f, 212.0f};
// The precise lines, under the seed's last statistics line (y 220, 20 pixels high).
constexpr int32_t kPassLineY = 244, kCountLineY = 266, kStateLineY = 290;

// Time a frame of the window's sweep may take before the frame is drawn, milliseconds.
constexpr int64_t kSweepSliceMs = 40;

OrvColour ModeOrvColour(size_t nIndex, float fAlpha) {
  uint8_t r, g, b;
  ModeColour(nIndex, &r, &g, &b);
  return OrvColour{r / 255.0f, g / 255.0f, b / 255.0f, fAlpha};
}

// Collects a pass's boxes as window rectangles (world units are window pixels).
class CBoxCollector final : public IPassStructureSink {
 public:
  // Width and height are clamped to at least one pixel, so a flat or inverted box still shows as a
  // line.
  void AddBox(float fLeft, float fTop, float fRight, float fBottom) override {
    m_Rects.push_back(OrvRect{fLeft, fTop, std::max(1.0f, fRight - fLeft), std::max(1.0f, fBottom - fTop)});
  }
  std::vector<OrvRect> m_Rects;
};

// A "nice" upper bound of a scale: 1, 2 or 5 times a power of ten, at least fValue.
double NiceCeiling(double fValue) {
  // Zero, negatives and NaN all fail this test and give 1. Example: 3700 has the decade 1000; 1000
  // and 2000 are too small, so 5000 is returned. An exact power such as 1000 returns itself.
  if (!(fValue > 0.0)) return 1.0;
  const double fDecade = std::pow(10.0, std::floor(std::log10(fValue)));
  for (double f : {1.0, 2.0, 5.0, 10.0})
    if (f * fDecade >= fValue) return f * fDecade;
  return 10.0 * fDecade;
}

// %g keeps up to six significant digits: 2500 prints as "2.5 ms" and 850 as "850 us".
std::string MicrosecondsText(double fUs) {
  char szText[48];
  if (fUs >= 1000.0)
    std::snprintf(szText, sizeof szText, "%g ms", fUs / 1000.0);
  else
    std::snprintf(szText, sizeof szText, "%g us", fUs);
  return szText;
}

// Each CLab copies this when it is constructed, so SetWindowSweepDef reaches only labs made after
// the call.
SSweepDef g_WindowSweepDef;

}  // namespace

const char* const kLabHelpLines[] = {
    "P  pause / resume",   "N  one step while paused",
    "R  reset the layout", "Up / Down  more / fewer balls",
    "L  next layout",      "G  broad-phase view",
    "C  pass time chart",  "S  sweep all modes",
    "H  this help",        "Esc  quit",
};
const int32_t kLabHelpLineCount = static_cast<int32_t>(sizeof kLabHelpLines / sizeof kLabHelpLines[0]);

void SetWindowSweepDef(const SSweepDef& def) { g_WindowSweepDef = def; }

// Up returns the first table entry greater than nCount; Down scans from the end for the first
// entry smaller. With a table of 100, 200, 500, a count of 150 steps up to 200 and down to 100,
// and a count past either end is returned unchanged.
int32_t StepBallCount(int32_t nCount, bool bUp) {
  if (bUp) {
    for (int32_t n : kSweepCounts)
      if (n > nCount) return n;
    return std::max(nCount, kSweepCounts[std::size(kSweepCounts) - 1]);
  }
  for (size_t i = std::size(kSweepCounts); i-- > 0;)
    if (kSweepCounts[i] < nCount) return kSweepCounts[i];
  return std::min(nCount, kSweepCounts[0]);
}

// XDG_STATE_HOME counts only when it is absolute, HOME whenever it is non-empty; there is no
// password-database fallback here.
std::string LabStateDirectory() {
  const char* pszState = std::getenv("XDG_STATE_HOME");
  if (pszState && pszState[0] == '/') return std::string(pszState) + "/kugelsturm";
  const char* pszHome = std::getenv("HOME");
  if (pszHome && pszHome[0]) return std::string(pszHome) + "/.local/state/kugelsturm";
  return "";
}

CLab::CLab() : m_SweepDef(g_WindowSweepDef) {}

CLab::~CLab() = default;

// The tests run in order. Keys outside the lab return false so the caller can handle them. Ignored
// repeats, and keys held back during a sweep, still return true so they are not passed on.
bool CLab::OnKeyDown(uint32_t nVirtualKey, bool bRepeat) {
  CGame* pGame = CGame::GetInstance();
  CBallWorld* pWorld = pGame->m_pBallWorld;
  const bool bLabKey = nVirtualKey == kVkC || nVirtualKey == kVkG || nVirtualKey == kVkH || nVirtualKey == kVkL ||
                       nVirtualKey == kVkN || nVirtualKey == kVkP || nVirtualKey == kVkR || nVirtualKey == kVkS ||
                       nVirtualKey == kVkUp || nVirtualKey == kVkDown;
  if (!bLabKey) return false;
  // Held keys repeat only where a repeat means something: N steps on, Up and Down count on.
  if (bRepeat && nVirtualKey != kVkN && nVirtualKey != kVkUp && nVirtualKey != kVkDown) return true;
  // While the window sweeps, only the help comes and goes.
  if (m_pSweep && nVirtualKey != kVkH) return true;
  switch (nVirtualKey) {
    case kVkP:
      CloseSweepChart();
      if (pWorld) pWorld->SetPaused(!pWorld->IsPaused());
      return true;
    case kVkN:
      CloseSweepChart();
      if (pWorld && pWorld->IsPaused()) pWorld->StepOnce();
      return true;
    case kVkR:
      CloseSweepChart();
      if (pWorld) pWorld->Reset();
      return true;
    case kVkUp:
    case kVkDown:
      CloseSweepChart();
      if (pWorld) SetBallCount(StepBallCount(pWorld->GetActiveBalls().GetSize(), nVirtualKey == kVkUp));
      return true;
    case kVkL:
      CloseSweepChart();
      if (pWorld)
        pWorld->SetLayout(static_cast<EBallLayout>((static_cast<int32_t>(pWorld->GetLayout()) + 1) % kBallLayoutCount));
      return true;
    case kVkG:
      CloseSweepChart();
      m_bView = !m_bView;
      return true;
    case kVkH: m_bHelp = !m_bHelp; return true;
    // While the sweep chart is shown, C only closes it; the live chart's flag stays as it was, and
    // that chart shows again once the sweep chart is gone.
    case kVkC:
      if (IsSweepChartShown())
        CloseSweepChart();
      else
        m_bChart = !m_bChart;
      return true;
    case kVkS:
      CloseSweepChart();
      StartSweep();
      return true;
    default: return false;
  }
}

// The world is set directly, and the slider left alone, whenever the slider does not take the
// exact count: no dialog manager, a failed set, or a read-back that differs.
void CLab::SetBallCount(int32_t nCount) {
  // As the slider does it: the slider moves to the count, and its handler sets the world.
  CGame* pGame = CGame::GetInstance();
  IOrvDXDevice* pGraphics = pGame->CallDXDevice();
  IOrvDialogManager* pDialogs = pGraphics ? pGraphics->GetDialogManager() : nullptr;
  if (pDialogs && pDialogs->SetSliderValue(pGame->m_nDialog, IDC_BALL_COUNT, nCount) == S_OK &&
      pDialogs->GetSliderValue(pGame->m_nDialog, IDC_BALL_COUNT) == nCount) {
    pGame->OnGUIEvent(0, IDC_BALL_COUNT);
    return;
  }
  if (pGame->m_pBallWorld) pGame->m_pBallWorld->SetActiveCount(nCount);
}

void CLab::StartSweep() {
  m_strSweepNote.clear();
  m_pSweep.reset(new (std::nothrow) CSweep(m_SweepDef));
  if (!m_pSweep) {
    m_strSweepNote = "The sweep could not start: out of memory";
    return;
  }
  // The field stands still while the sweep measures.
  CBallWorld* pWorld = CGame::GetInstance()->m_pBallWorld;
  // Saved for FinishSweep, which restores it whether or not the sweep succeeds.
  m_bWasPaused = pWorld && pWorld->IsPaused();
  if (pWorld) pWorld->SetPaused(true);
}

// Step runs before the clock is read, so every slice makes progress even when the frame already
// took longer than 40 ms. The loop also ends early when Step returns false.
void CLab::RunSweepSlice() {
  if (!m_pSweep) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSweepSliceMs);
  while (m_pSweep->Step() && std::chrono::steady_clock::now() < end) {
  }
  if (m_pSweep->IsDone()) FinishSweep();
}

void CLab::FinishSweep() {
  // Moving the sweep out first makes IsSweeping false from here on and frees the sweep on every
  // return path.
  std::unique_ptr<CSweep> pSweep = std::move(m_pSweep);
  if (CBallWorld* pWorld = CGame::GetInstance()->m_pBallWorld) pWorld->SetPaused(m_bWasPaused);
  if (pSweep->Failed()) {
    m_strSweepNote = "The sweep could not make its ball world (out of memory)";
    std::fprintf(stderr, "Kugelsturm: %s\n", m_strSweepNote.c_str());
    return;
  }
  const std::string strDir = LabStateDirectory();
  std::error_code error;
  if (strDir.empty()) {
    m_strSweepNote = "The sweep was not written: neither XDG_STATE_HOME nor HOME is set";
  } else if (std::filesystem::create_directories(strDir, error), error) {
    m_strSweepNote = "The sweep was not written: cannot create '" + strDir + "': " + error.message();
  } else {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char szName[40];
    std::strftime(szName, sizeof szName, "sweep-%Y%m%d-%H%M%S.csv", &tm);
    const std::string strCsv = strDir + "/" + szName;
    std::string strError;
    // The SVG is written only after the CSV succeeds, at the path SvgPathOf derives from the
    // CSV's; strError holds the message of whichever write failed.
    if (WriteTextFile(strCsv, SweepCsv(pSweep->GetRows()), &strError) &&
        WriteTextFile(SvgPathOf(strCsv), SweepSvg(pSweep->GetRows()), &strError))
      m_strSweepNote = "Sweep written to " + strCsv + " and .svg";
    else
      m_strSweepNote = "The sweep was not written: " + strError;
  }
  std::printf("Kugelsturm: %s\n", m_strSweepNote.c_str());
  std::fflush(stdout);
  if (g_EventLog.IsOpen()) g_EventLog.Log(EVENTLOG_DARKBLUE, "%s", m_strSweepNote.c_str());
  // Non-empty rows make IsSweepChartShown true; a sweep with no rows shows no chart.
  m_SweepRows = pSweep->GetRows();
}

// Takes at most one sample per drawn frame, the latest pass's time; passes run between two frames
// are not each recorded.
void CLab::TakeChartSample() {
  const CBallWorld* pWorld = CGame::GetInstance()->m_pBallWorld;
  if (!pWorld) return;
  const SPassFigures& figures = pWorld->GetPassProfiler().GetFigures();
  // A new pass since the last look: the count moved (a restart sets it back to 1).
  if (figures.llPasses == m_llSeenPasses || figures.llPasses == 0) return;
  m_llSeenPasses = figures.llPasses;
  m_ChartUs[static_cast<size_t>(m_nChartNext)] = figures.fCurrentUs;
  // The ring overwrites its oldest entry: after 305 samples, m_nChartNext is 5 and m_nChartCount
  // stays at 300.
  m_nChartNext = (m_nChartNext + 1) % kChartFrames;
  m_nChartCount = std::min(m_nChartCount + 1, kChartFrames);
}

void CLab::DrawUnderTexts(IOrvDXDevice* pGraphics, int32_t nWidth, int32_t /*nHeight*/) {
  if (!pGraphics) return;
  CBallWorld* pWorld = CGame::GetInstance()->m_pBallWorld;
  // The view is drawn before the backdrops, so they pale it where the texts lie; it is left out
  // while a sweep runs.
  if (m_bView && pWorld && !m_pSweep) DrawView(pGraphics);
  OrvRect top = kTopBackdrop;
  // The top strip is declared with zero width and takes the back buffer's width each frame.
  top.w = static_cast<float>(nWidth);
  pGraphics->FillRects(&top, 1, kBackdrop);
  pGraphics->FillRects(&kStatsBackdrop, 1, kBackdrop);
}

void CLab::DrawView(IOrvDXDevice* pGraphics) {
  CGame* pGame = CGame::GetInstance();
  CBallWorld* pWorld = pGame->m_pBallWorld;
  // A collision mode that is not found in the table draws nothing.
  const SCollisionMode* pMode = FindModeByValue(pGame->m_nCollisionMode);
  if (!pMode) return;
  CBoxCollector boxes;
  pWorld->DescribeStructure(pMode, boxes);
  // The mode's row in the table, taken from the pointer difference, picks its colour through
  // ModeColour.
  const size_t nRow = static_cast<size_t>(pMode - CollisionModes().data());
  pGraphics->DrawRects(boxes.m_Rects.data(), static_cast<int32_t>(boxes.m_Rects.size()), ModeOrvColour(nRow, 0.7f));
  if (!pMode->bAnswers) return;
  // The contact pairs: each marked ball to its partner.
  std::vector<OrvLine> lines;
  const CDynamicArray<CBall_Object*>& balls = pWorld->GetActiveBalls();
  for (int32_t i = 0; i < balls.GetSize(); ++i) {
    CBall_Object* pBall = balls.GetAt(i);
    if (!pBall || !pBall->IsColliding()) continue;
    CBall_Object* pPartner = pBall->GetPartner();
    if (!pPartner || pPartner == pBall) continue;
    const CVector2D& a = pBall->GetPosition();
    const CVector2D& b = pPartner->GetPosition();
    lines.push_back(OrvLine{a.x, a.y, b.x, b.y});
  }
  pGraphics->DrawLines(lines.data(), static_cast<int32_t>(lines.size()), kPairColour);
}

void CLab::DrawOverTexts(IOrvDXDevice* pGraphics, int32_t nWidth, int32_t nHeight) {
  if (!pGraphics) return;
  TakeChartSample();
  CGame* pGame = CGame::GetInstance();
  if (const CBallWorld* pWorld = pGame->m_pBallWorld) {
    const SPassFigures& figures = pWorld->GetPassProfiler().GetFigures();
    const int32_t nBalls = pWorld->GetActiveBalls().GetSize();
    pGraphics->PrintText(1, 10, kPassLineY, 0, kBlack, "%s", FormatPassLine(figures, nBalls).c_str());
    pGraphics->PrintText(1, 10, kCountLineY, 0, kBlack, "%s", FormatCountLine(figures).c_str());
    pGraphics->PrintText(0, 10, kStateLineY, 0, kDarkBlue, "layout: %s%s%s   H: help",
                         BallLayoutName(pWorld->GetLayout()),
                         pWorld->IsPaused() ? "   PAUSED (P resumes, N steps)" : "", m_bView ? "   view" : "");
  }
  // The live chart yields to the sweep chart. Progress shows while a sweep runs, and the note only
  // once none runs, 44 pixels above the bottom and at most 900 wide.
  if (m_bChart && !IsSweepChartShown()) DrawLiveChart(pGraphics, nWidth, nHeight);
  if (m_pSweep) DrawSweepProgress(pGraphics, nWidth, nHeight);
  if (IsSweepChartShown()) DrawSweepChart(pGraphics, nWidth, nHeight);
  if (!m_strSweepNote.empty() && !m_pSweep) {
    const OrvRect note{0.0f, static_cast<float>(nHeight) - 44.0f, std::min(static_cast<float>(nWidth), 900.0f), 20.0f};
    pGraphics->FillRects(&note, 1, kBackdrop);
    pGraphics->PrintText(0, 10, nHeight - 41, 0, kDarkBlue, "%s", m_strSweepNote.c_str());
  }
  if (m_bHelp) {
    const float fLineHeight = 17.0f;
    // With ten help lines the panel is 12 + 17 x 11 = 199 pixels high: one line for the title
    // "Keys" and one per entry, placed 250 pixels in from the right edge.
    const OrvRect panel{static_cast<float>(nWidth) - 250.0f, 112.0f, 240.0f,
                        12.0f + fLineHeight * (kLabHelpLineCount + 1)};
    pGraphics->FillRects(&panel, 1, kBackdrop);
    pGraphics->DrawRects(&panel, 1, kGridColour);
    pGraphics->PrintText(1, static_cast<int32_t>(panel.x) + 10, static_cast<int32_t>(panel.y) + 4, 0, kBlack, "Keys");
    for (int32_t i = 0; i < kLabHelpLineCount; ++i)
      pGraphics->PrintText(0, static_cast<int32_t>(panel.x) + 10,
                           static_cast<int32_t>(panel.y + 10.0f + fLineHeight * static_cast<float>(i + 1)), 0, kBlack,
                           "%s", kLabHelpLines[i]);
  }
}

void CLab::DrawLiveChart(IOrvDXDevice* pGraphics, int32_t nWidth, int32_t nHeight) {
  // One vertical line per pass, the newest at the right, over a scale from 0 to a round top.
  constexpr float kPlotW = static_cast<float>(kChartFrames), kPlotH = 120.0f;
  // The plot is 300 pixels wide, one pixel per sample, and ends 30 pixels from the right; at a
  // width of 1280 it runs from x 950 to 1250.
  const float fLeft = static_cast<float>(nWidth) - kPlotW - 30.0f, fBottom = static_cast<float>(nHeight) - 30.0f;
  const OrvRect panel{fLeft - 70.0f, fBottom - kPlotH - 34.0f, kPlotW + 90.0f, kPlotH + 50.0f};
  pGraphics->FillRects(&panel, 1, kBackdrop);
  double fMax = 0.0;
  for (int32_t i = 0; i < m_nChartCount; ++i) fMax = std::max(fMax, m_ChartUs[static_cast<size_t>(i)]);
  // The scale's top rounds the ring's largest time up, so no bar rises above the plot; std::min
  // below still clamps each bar.
  const double fTop = NiceCeiling(fMax);
  std::vector<OrvLine> bars;
  for (int32_t k = 0; k < m_nChartCount; ++k) {
    // k = 0 is the oldest sample.
    const int32_t i = (m_nChartNext - m_nChartCount + k + kChartFrames) % kChartFrames;
    // The newest sample sits at the plot's last pixel; with fewer than 300 samples the bars gather
    // at the right.
    const float x = fLeft + kPlotW - static_cast<float>(m_nChartCount - k);
    const float h = static_cast<float>(std::min(1.0, m_ChartUs[static_cast<size_t>(i)] / fTop)) * kPlotH;
    bars.push_back(OrvLine{x, fBottom, x, fBottom - h});
  }
  pGraphics->DrawLines(bars.data(), static_cast<int32_t>(bars.size()), kBarColour);
  const OrvLine axes[] = {{fLeft, fBottom, fLeft + kPlotW, fBottom},
                          {fLeft, fBottom, fLeft, fBottom - kPlotH},
                          {fLeft - 4.0f, fBottom - kPlotH, fLeft + kPlotW, fBottom - kPlotH},
                          {fLeft - 4.0f, fBottom - kPlotH / 2.0f, fLeft, fBottom - kPlotH / 2.0f}};
  pGraphics->DrawLines(axes, 4, kBlack);
  const int32_t x = static_cast<int32_t>(fLeft);
  // Scale labels at the top and middle: a largest time of 3700 us gives "5 ms" and "2.5 ms".
  pGraphics->PrintText(0, x - 62, static_cast<int32_t>(fBottom - kPlotH) - 7, 0, kBlack, "%s",
                       MicrosecondsText(fTop).c_str());
  pGraphics->PrintText(0, x - 62, static_cast<int32_t>(fBottom - kPlotH / 2.0f) - 7, 0, kBlack, "%s",
                       MicrosecondsText(fTop / 2.0).c_str());
  pGraphics->PrintText(0, x - 62, static_cast<int32_t>(fBottom) - 7, 0, kBlack, "0 us");
  pGraphics->PrintText(0, x, static_cast<int32_t>(fBottom - kPlotH) - 24, 0, kBlack, "pass time, last %d frames",
                       kChartFrames);
}

// Called only while m_pSweep is set. Draws a centred 500 x 70 panel whose 460-pixel track fills by
// GetProgress; the same fraction is printed as a percentage with the current case's text.
void CLab::DrawSweepProgress(IOrvDXDevice* pGraphics, int32_t nWidth, int32_t nHeight) {
  const float fW = 500.0f, fH = 70.0f;
  const OrvRect panel{(static_cast<float>(nWidth) - fW) / 2.0f, (static_cast<float>(nHeight) - fH) / 2.0f, fW, fH};
  pGraphics->FillRects(&panel, 1, kBackdrop);
  const OrvRect track{panel.x + 20.0f, panel.y + 36.0f, fW - 40.0f, 18.0f};
  const OrvRect done{track.x, track.y, track.w * static_cast<float>(m_pSweep->GetProgress()), track.h};
  pGraphics->FillRects(&done, 1, kBarColour);
  pGraphics->DrawRects(&track, 1, kBlack);
  pGraphics->PrintText(0, static_cast<int32_t>(panel.x) + 20, static_cast<int32_t>(panel.y) + 12, 0, kBlack,
                       "Sweep %3.0f%%   %s", m_pSweep->GetProgress() * 100.0, m_pSweep->GetCaseText().c_str());
}

void CLab::DrawSweepChart(IOrvDXDevice* pGraphics, int32_t nWidth, int32_t nHeight) {
  // Rebuilt from the kept rows on every frame the chart is shown.
  const SSweepChart chart = MakeSweepChart(m_SweepRows);
  // Under the statistics, from the left.
  const float fPanelW = std::min(620.0f, static_cast<float>(nWidth) - 20.0f);
  // The panel starts at y 318, below the statistics backdrop that ends at 308. Its height leaves
  // 52 pixels free at the bottom (318 + H - 370 = H - 52): in a 720-pixel window it is 350 high.
  const float fPanelH = std::min(400.0f, static_cast<float>(nHeight) - 370.0f);
  const OrvRect panel{10.0f, 318.0f, fPanelW, fPanelH};
  pGraphics->FillRects(&panel, 1, kBackdrop);
  pGraphics->DrawRects(&panel, 1, kGridColour);
  // The plot is inset 60 pixels at the left for the y labels, 34 at the top for the title, 90 at
  // the right for the legend and 36 at the bottom for the x labels.
  const float fLeft = panel.x + 60.0f, fTop = panel.y + 34.0f, fW = panel.w - 150.0f, fH = panel.h - 70.0f;
  std::vector<OrvLine> grid;
  for (const SChartTick& t : chart.xTicks)
    grid.push_back(OrvLine{fLeft + t.fAt * fW, fTop, fLeft + t.fAt * fW, fTop + fH});
  for (const SChartTick& t : chart.yTicks)
    grid.push_back(OrvLine{fLeft, fTop + t.fAt * fH, fLeft + fW, fTop + t.fAt * fH});
  pGraphics->DrawLines(grid.data(), static_cast<int32_t>(grid.size()), kGridColour);
  const OrvRect frame{fLeft, fTop, fW, fH};
  pGraphics->DrawRects(&frame, 1, kBlack);
  for (const SChartTick& t : chart.xTicks)
    pGraphics->PrintText(0, static_cast<int32_t>(fLeft + t.fAt * fW) - 14, static_cast<int32_t>(fTop + fH) + 4, 0,
                         kBlack, "%s", t.strLabel.c_str());
  for (const SChartTick& t : chart.yTicks)
    pGraphics->PrintText(0, static_cast<int32_t>(panel.x) + 4, static_cast<int32_t>(fTop + t.fAt * fH) - 7, 0, kBlack,
                         "%s", t.strLabel.c_str());
  pGraphics->PrintText(1, static_cast<int32_t>(panel.x) + 10, static_cast<int32_t>(panel.y) + 6, 0, kBlack,
                       "Median pass time against balls");
  pGraphics->PrintText(0, static_cast<int32_t>(fLeft + fW / 2.0f) - 14, static_cast<int32_t>(fTop + fH) + 20, 0, kBlack,
                       "balls   (C closes)");
  int32_t nLegend = 0;
  for (const SChartSeries& s : chart.series) {
    const OrvColour colour{s.r / 255.0f, s.g / 255.0f, s.b / 255.0f, 1.0f};
    std::vector<OrvLine> lines;
    // points holds x, y pairs as fractions of the plot, and each segment joins two pairs. Writing
    // the test as i + 3 < size keeps it free of unsigned underflow for short series.
    for (size_t i = 0; i + 3 < s.points.size(); i += 2)
      for (float d : {-0.5f, 0.5f})  // two pixels wide
        lines.push_back(OrvLine{fLeft + s.points[i] * fW, fTop + s.points[i + 1] * fH + d, fLeft + s.points[i + 2] * fW,
                                fTop + s.points[i + 3] * fH + d});
    // A series of one point has no segment, so it gets a 6-pixel dash to stay visible.
    if (s.points.size() == 2)
      lines.push_back(OrvLine{fLeft + s.points[0] * fW - 3, fTop + s.points[1] * fH, fLeft + s.points[0] * fW + 3,
                              fTop + s.points[1] * fH});
    pGraphics->DrawLines(lines.data(), static_cast<int32_t>(lines.size()), colour);
    const float y = fTop + 10.0f + 20.0f * static_cast<float>(nLegend++);
    const OrvRect swatch{fLeft + fW + 12.0f, y - 3.0f, 22.0f, 6.0f};
    pGraphics->FillRects(&swatch, 1, colour);
    pGraphics->PrintText(0, static_cast<int32_t>(swatch.x + 28.0f), static_cast<int32_t>(y) - 7, 0, kBlack, "%s",
                         s.strName.c_str());
  }
}
