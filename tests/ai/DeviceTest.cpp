// The device through the real Orv_AI.dll, loaded by file name like the game loads it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "orv/IOrvAIDevice.h"
#include "tests/support/ModuleFile.h"
#include "tests/support/ScratchDir.h"

namespace {

// One footprint entry with zero offsets, so a unit added with it covers only its own tile.
const AIFootprintTile kOneTile[] = {{0, 0, 0, 0}};

// Fixture that loads the module file anew for each test and keeps its handle with the exported
// create and release functions.
class AIDevice : public ScratchDirTest {
 protected:
  // Each test runs in a directory of its own, where the device writes its log.
  void SetUp() override {
    // The base set-up runs first, so the scratch directory exists before any device is created.
    ScratchDirTest::SetUp();
    const auto module = LoadModuleFile<PFN_CreateAIDevice, PFN_ReleaseAIDevice>("Orv_AI.dll", kCreateAIDeviceName,
                                                                                kReleaseAIDeviceName);
    // A fatal failure here makes gtest skip the test body, so no test runs with null function
    // pointers.
    ASSERT_TRUE(module.Usable()) << module.error;
    m_hModule = module.handle;
    create = module.create;
    release = module.release;
  }
  // Reads the log from the current directory line by line; a missing file gives an empty list.
  static std::vector<std::string> LogLines() {
    std::ifstream in("IOrvAIDevice.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // An initialized device with a 100 x 100 map on tiles of 10 x 10, so tile (x, y) is centred at
  // (10x + 5, 10y + 5).
  IOrvAIDevice* Started() {
    IOrvAIDevice* d = nullptr;
    EXPECT_EQ(create(m_hModule, &d), 0);
    EXPECT_EQ(d->Init(), 0);
    d->CreateMap(100, 100, 10, 10);
    return d;
  }
  // Release shuts the world down; the exported release then destroys the device and must clear the
  // caller's pointer.
  void End(IOrvAIDevice*& d) {
    d->Release();
    EXPECT_EQ(release(&d), 0);
    EXPECT_EQ(d, nullptr);
  }

  HMODULE m_hModule = nullptr;
  PFN_CreateAIDevice create = nullptr;
  PFN_ReleaseAIDevice release = nullptr;
};

// Creation writes the online line, Release without Init the shutdown line and destruction the
// offline line.
TEST_F(AIDevice, CreateReleaseDestroyWritesExactlyThreeLines) {
  IOrvAIDevice* d = nullptr;
  ASSERT_EQ(create(m_hModule, &d), 0);
  ASSERT_NE(d, nullptr);
  d->Release();
  EXPECT_EQ(release(&d), 0);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"[OrvAIDevice]: online (waiting for initialization call)",
                                                  "[OrvAIDevice]: shutting down Artificial Intelligence",
                                                  "[OrvAIDevice]: offline (ok)"}));
  // The pointer is null now, so a second release is refused with 2.
  EXPECT_EQ(release(&d), 2);
}

TEST_F(AIDevice, FullLifeCycleLogAndRepeatedCalls) {
  IOrvAIDevice* d = Started();
  const AIUnitDesc desc{0, 0, 1, kOneTile};
  ASSERT_EQ(d->AddUnit(0, &desc), 0);
  d->SetTile(4, 4, 2);
  EXPECT_EQ(d->Init(), 0);  // keeps the world with its map and units
  EXPECT_EQ(d->GetTile(4, 4), 2);
  EXPECT_EQ(d->FindPath(0, 5, 5, 95, 5), PATH_FOUND);
  d->Release();
  d->Release();                    // writes nothing more
  EXPECT_EQ(d->Init(), 0);         // a new world, but the log is closed
  EXPECT_EQ(d->GetTile(4, 4), 1);  // the new world has no map yet
  EXPECT_EQ(d->GetPathStatus(0), -1);
  d->Release();
  EXPECT_EQ(release(&d), 0);
  const std::string p = "[OrvAIDevice]: ";
  // Only the first two Init calls are logged, a pair each, and only the first Release writes the
  // shutdown line.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            p + "online (waiting for initialization call)",
                            p + "Initialize Artificial Intelligence ...", p + "Artificial Intelligence initialized.",
                            p + "Initialize Artificial Intelligence ...", p + "Artificial Intelligence initialized.",
                            p + "shutting down Artificial Intelligence", p + "offline (ok)"}));
}

// Create refuses with 2 an out pointer that is null or already holds a value, and release refuses
// a null device.
TEST_F(AIDevice, OccupiedSlotIsRefusedWithoutTouchingTheLog) {
  {
    std::ofstream old("IOrvAIDevice.log");
    old << "previous run\n";
  }
  // Any non-null value marks the slot as taken; the test only compares it afterwards.
  IOrvAIDevice* occupied = reinterpret_cast<IOrvAIDevice*>(this);
  EXPECT_EQ(create(m_hModule, &occupied), 2);
  EXPECT_EQ(occupied, reinterpret_cast<IOrvAIDevice*>(this));
  // The refused create leaves an existing log as it was.
  EXPECT_EQ(LogLines(), std::vector<std::string>{"previous run"});
  EXPECT_EQ(create(m_hModule, nullptr), 2);
  IOrvAIDevice* empty = nullptr;
  EXPECT_EQ(release(&empty), 2);
  EXPECT_EQ(release(nullptr), 2);
}

TEST_F(AIDevice, WorksThroughTheInterface) {
  IOrvAIDevice* d = Started();
  EXPECT_EQ(d->Reserved(1, -2, INT_MAX), 0);
  const AIUnitDesc desc{0, 0, 1, kOneTile};
  // The index comes back as 0 although the first argument is 99.
  const int32_t unit = d->AddUnit(99, &desc);
  ASSERT_EQ(unit, 0);
  EXPECT_EQ(d->GetPathStatus(unit), PATH_IDLE);
  // Blocking (5, 0) on the straight row forces a detour, so the path needs at least the 9 steps of
  // the straight way.
  d->SetTile(5, 0, 1);
  EXPECT_EQ(d->GetTile(5, 0), 1);
  EXPECT_EQ(d->FindPath(unit, 5, 5, 95, 5), PATH_FOUND);
  EXPECT_EQ(d->GetPathStatus(unit), PATH_FOUND);
  EXPECT_GE(d->GetPathLength(unit), 9);
  EXPECT_EQ(d->GetPathPosition(unit), 0);
  // The first FollowPath moves to step 1 and aims at that step's tile centre: tile (1, 0) gives
  // (15, 5).
  d->FollowPath(unit, 5, 5, 3);
  EXPECT_EQ(d->GetPathPosition(unit), 1);
  EXPECT_EQ(d->GetNextX(unit), 15);
  EXPECT_EQ(d->GetNextY(unit), 5);
  // Walk the whole path by reporting each waypoint as reached.
  for (int32_t i = 0; i < 100 && d->GetPathStatus(unit) == PATH_FOUND; ++i)
    d->FollowPath(unit, d->GetNextX(unit), d->GetNextY(unit), 3);
  // Past the last waypoint the unit is idle, its position equals the path length and it aims at
  // the target tile's centre.
  EXPECT_EQ(d->GetPathStatus(unit), PATH_IDLE);
  EXPECT_EQ(d->GetPathPosition(unit), d->GetPathLength(unit));
  EXPECT_EQ(d->GetNextX(unit), 95);
  EXPECT_EQ(d->GetNextY(unit), 5);
  EXPECT_FALSE(d->RemoveUnit(unit));
  EXPECT_EQ(d->GetPathStatus(unit), -1);
  End(d);
}

// Every unit, map and path operation with a bad unit, before Init, after Release and before
// CreateMap: neutral answers, no crash, nothing changed.
TEST_F(AIDevice, NeutralAnswersWithoutWorldMapOrUnit) {
  const AIUnitDesc desc{0, 0, 1, kOneTile};
  // Every query on a unit the world cannot use must give these neutral values, and FollowPath must
  // change nothing they show.
  const auto probe = [&](IOrvAIDevice* d, int32_t unit, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(d->FindPath(unit, 5, 5, 95, 95), PATH_NONE);
    d->FollowPath(unit, 5, 5, 3);
    EXPECT_EQ(d->GetPathLength(unit), 0);
    EXPECT_EQ(d->GetPathPosition(unit), 0);
    EXPECT_EQ(d->GetPathStatus(unit), -1);
    EXPECT_EQ(d->GetNextX(unit), 0);
    EXPECT_EQ(d->GetNextY(unit), 0);
    EXPECT_FALSE(d->RemoveUnit(unit));
  };
  IOrvAIDevice* d = nullptr;
  ASSERT_EQ(create(m_hModule, &d), 0);
  EXPECT_EQ(d->GetPathStatus(-1), -1);
  for (int32_t unit : {-1, 0, 1, INT_MAX}) probe(d, unit, "before Init");
  // Before Init there is no world: units are refused with -1, map calls are ignored and GetTile
  // answers 1.
  EXPECT_EQ(d->AddUnit(0, &desc), -1);
  d->CreateMap(100, 100, 10, 10);
  d->SetTile(1, 1, 1);
  EXPECT_EQ(d->GetTile(1, 1), 1);
  EXPECT_EQ(d->GetTile(0, 0), 1);

  ASSERT_EQ(d->Init(), 0);
  EXPECT_EQ(d->GetTile(0, 0), 1);  // no map yet
  d->SetTile(0, 0, 0);
  EXPECT_EQ(d->GetTile(0, 0), 1);
  // Units can be added before the map exists; indices count from 0.
  ASSERT_EQ(d->AddUnit(0, &desc), 0);
  ASSERT_EQ(d->AddUnit(0, &desc), 1);
  // Unit 1 is removed so that its index serves as a bad unit below.
  EXPECT_FALSE(d->RemoveUnit(1));
  EXPECT_EQ(d->FindPath(0, 5, 5, 95, 95), PATH_NONE);  // no map: the unit is untouched
  // Without a map FollowPath leaves the unit alone as well: its waypoint stays 0 and it stays
  // idle.
  d->FollowPath(0, 7, 7, 3);
  EXPECT_EQ(d->GetPathStatus(0), PATH_IDLE);
  EXPECT_EQ(d->GetNextX(0), 0);
  d->CreateMap(100, 100, 10, 10);
  for (int32_t unit : {-1, 1, 2, INT_MAX, INT_MIN}) probe(d, unit, "bad unit");
  // Unit 0, added before the map, searches on it once it exists.
  EXPECT_EQ(d->FindPath(0, 5, 5, 95, 95), PATH_FOUND);
  d->CreateMap(100, 100, 0, 10);  // refused: the map stays
  EXPECT_EQ(d->FindPath(0, 5, 5, 95, 5), PATH_FOUND);
  // A map too large to build leaves the world without one; the search fails but keeps the unit's
  // last status, as without any map.
  d->CreateMap(INT_MAX, INT_MAX, 1, 1);  // too large: no map
  EXPECT_EQ(d->FindPath(0, 5, 5, 95, 5), PATH_NONE);
  EXPECT_EQ(d->GetPathStatus(0), PATH_FOUND);

  // After Release every call is neutral again, yet the device can still be destroyed normally.
  d->Release();
  for (int32_t unit : {-1, 0, 1}) probe(d, unit, "after Release");
  EXPECT_EQ(d->AddUnit(0, &desc), -1);
  EXPECT_EQ(d->GetTile(0, 0), 1);
  d->SetTile(0, 0, 0);
  EXPECT_EQ(release(&d), 0);
}

// The operations appended after GetNextY, through their slots in the loaded module.
TEST_F(AIDevice, SearchModesThroughTheAppendedOperations) {
  IOrvAIDevice* d = Started();
  const AIUnitDesc desc{0, 0, 1, kOneTile};
  ASSERT_EQ(d->AddUnit(0, &desc), 0);
  // Adding and removing a second unit leaves index 1 as a freed slot among the refused cases.
  ASSERT_EQ(d->AddUnit(0, &desc), 1);
  d->RemoveUnit(1);
  // A wall at column 5 open only in row 0, crossed from (0, 9) to (9, 9).
  for (int32_t y = 1; y < 10; ++y) d->SetTile(5, y, 1);
  EXPECT_EQ(d->GetSearchMode(0), AI_SEARCH_SYSTEM);
  EXPECT_EQ(d->GetSearchExpansions(0), 0);
  ASSERT_EQ(d->FindPath(0, 5, 95, 95, 95), PATH_FOUND);
  const int32_t systemLength = d->GetPathLength(0);
  const int32_t systemWork = d->GetSearchExpansions(0);
  EXPECT_GT(systemWork, 0);

  struct Case {
    int32_t unit, mode, answer;
  };
  // Modes 3, -1 and INT_MAX are refused, and so is any call naming the removed, a negative or an
  // extreme unit; each answers -1 and leaves unit 0's mode.
  const Case refused[] = {{0, 3, -1}, {0, -1, -1}, {0, INT_MAX, -1}, {1, 1, -1}, {-1, 1, -1}, {INT_MIN, 0, -1}};
  for (const Case& c : refused) {
    EXPECT_EQ(d->SetSearchMode(c.unit, c.mode), c.answer) << c.unit << " " << c.mode;
    EXPECT_EQ(d->GetSearchMode(0), AI_SEARCH_SYSTEM);
  }
  for (int32_t unit : {1, -1, 2, INT_MAX}) {
    EXPECT_EQ(d->GetSearchMode(unit), -1) << unit;
    EXPECT_EQ(d->GetSearchExpansions(unit), 0) << unit;
  }
  EXPECT_EQ(d->GetPathLength(0), systemLength);
  EXPECT_EQ(d->GetPathStatus(0), PATH_FOUND);

  // SetSearchMode answers the mode it replaces.
  EXPECT_EQ(d->SetSearchMode(0, AI_SEARCH_OPTIMAL), AI_SEARCH_SYSTEM);
  EXPECT_EQ(d->GetSearchMode(0), AI_SEARCH_OPTIMAL);
  ASSERT_EQ(d->FindPath(0, 5, 95, 95, 95), PATH_FOUND);
  // The shortest way: 9 steps to (4, 0), through the gap (5, 0) to (6, 0) straight (the corner
  // rule), 9 steps down to (9, 9): 20 tiles.
  EXPECT_EQ(d->GetPathLength(0), 20);
  EXPECT_LE(d->GetPathLength(0), systemLength);
  EXPECT_GT(d->GetSearchExpansions(0), 0);
  // Followed like any path: waypoint by waypoint to the target's centre, then idle.
  int32_t x = 5, y = 95;
  // At most 20 calls, one per tile of the path; each reports the unit at the waypoint it was sent
  // to.
  for (int32_t k = 0; k < 20 && d->GetPathStatus(0) == PATH_FOUND; ++k) {
    d->FollowPath(0, x, y, 3);
    x = d->GetNextX(0);
    y = d->GetNextY(0);
  }
  d->FollowPath(0, x, y, 3);
  EXPECT_EQ(d->GetPathStatus(0), PATH_IDLE);
  EXPECT_EQ(x, 95);
  EXPECT_EQ(y, 95);
  // Closing the gap cuts the map in two, so the search fails and the path length drops to 0.
  d->SetTile(5, 0, 1);
  EXPECT_EQ(d->FindPath(0, 5, 95, 95, 95), PATH_NONE);
  EXPECT_EQ(d->GetPathLength(0), 0);

  d->Release();
  // After Release no unit exists, so the mode calls answer -1 and the count 0.
  EXPECT_EQ(d->SetSearchMode(0, AI_SEARCH_SYSTEM), -1);
  EXPECT_EQ(d->GetSearchMode(0), -1);
  EXPECT_EQ(d->GetSearchExpansions(0), 0);
  EXPECT_EQ(release(&d), 0);
}

TEST_F(AIDevice, DestroyedWithoutReleaseLeavesNoLeak) {
  IOrvAIDevice* d = Started();
  const AIUnitDesc desc{0, 0, 1, kOneTile};
  ASSERT_EQ(d->AddUnit(0, &desc), 0);
  ASSERT_EQ(d->FindPath(0, 5, 5, 95, 95), PATH_FOUND);
  EXPECT_EQ(release(&d), 0);  // the sanitizer run reports any leak
  // Started already wrote three lines, so destroying the device without Release adds none.
  EXPECT_EQ(LogLines().size(), 3u);
}

}  // namespace
