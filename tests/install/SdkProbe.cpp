// Built by the install test with nothing but `c++ SdkProbe.cpp $(pkg-config --cflags --libs
// kugelsturm)`: loads Orv_AI.dll from the directory given (pkg-config's moduledir), searches a
// path around a wall, and adds two OrvVector values (out-of-line members from liborv_vector.a).
//   sdk_probe MODULE_DIR
// Prints "path <status> <tiles>" and "vector <x> <y> <z> <w>"; exit status 0 when the module
// loaded and gave a device, 1 otherwise.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "orv/IOrvAIDevice.h"
#include "orv/OrvVector.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sdk_probe MODULE_DIR\n");
    return 1;
  }
  const std::string file = std::string(argv[1]) + "/Orv_AI.dll";
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "sdk_probe: %s\n", dlerror());
    return 1;
  }
  auto create = reinterpret_cast<PFN_CreateAIDevice>(dlsym(module, kCreateAIDeviceName));
  auto release = reinterpret_cast<PFN_ReleaseAIDevice>(dlsym(module, kReleaseAIDeviceName));
  IOrvAIDevice* ai = nullptr;
  if (!create || !release || create(module, &ai) != 0 || !ai) {
    std::fprintf(stderr, "sdk_probe: %s gave no device\n", file.c_str());
    return 1;
  }
  ai->Init();
  // 3 x 3 tiles of 10 units; a wall on the middle column's upper two tiles.
  ai->CreateMap(30, 30, 10, 10);
  ai->SetTile(1, 0, 1);
  ai->SetTile(1, 1, 1);
  static const AIFootprintTile kFootprint[] = {{0, 0, 0, 0}};
  const AIUnitDesc desc{0, 0, 1, kFootprint};
  const int32_t unit = ai->AddUnit(0, &desc);
  const int32_t status = ai->FindPath(unit, 5, 5, 25, 5);
  std::printf("path %d %d\n", status, ai->GetPathLength(unit));
  ai->Release();
  release(&ai);

  const OrvVector sum = OrvVector(1, 2, 3) + OrvVector(4, 5, 6);
  std::printf("vector %g %g %g %g\n", sum.x, sum.y, sum.z, sum.w);
  return 0;
}
