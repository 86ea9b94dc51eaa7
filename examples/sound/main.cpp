// sound: plays a sound file at a point in 3D space through the engine module Orv_DA.dll, loaded at
// run time and driven through <orv/IOrvDADevice.h> only.
//
//   sound [--modules DIR] FILE X Y Z [SECONDS]
//
// FILE: a WAV, FLAC or Ogg Vorbis file. X Y Z: where the sound plays, in the audio device's
// distance units, left-handed (x right, y up, z into the screen); the listener stands at the
// origin, facing +z with +y up. SECONDS: how long to let it play before everything stops, 0 to
// 3600 (default 1). --modules DIR: the directory that holds Orv_DA.dll (default: the installed
// module directory).
//
// The audio goes to OpenAL Soft's default output. Without a sound card, or in a test, choose its
// silent output: ALSOFT_DRIVERS=null sound tone.wav 1 0 2
//
// Output on stdout, one line per step, each result code as its number and name:
//   CreateAudioDevice: <code> <NAME>
//   Init: <code> <NAME> (search directory <DIR>)
//   LoadSound <file name>: <code> <NAME> (number <n>)      " (number <n>)" only on success
//   SetListener: position 0 0 0, front 0 0 1, top 0 1 0
//   SetSoundPosition <n>: <x> <y> <z>
//   Play <n>
//   StopAll after <seconds> s
//   Release
//   ReleaseAudioDevice: <code> <NAME>
// Names: ORV_OK, ORV_FAILED, ORV_UNSUPPORTED (a format the module does not decode),
// ORV_OUT_OF_MEMORY, ORV_NOT_FOUND (no such file). The output stops after the first failed step,
// which then goes on with "Release" and "ReleaseAudioDevice". Diagnostics go to stderr; the
// module writes IOrvDADevice.log into the current directory, with the reason of every failure.
//
// Exit status: 0 the sound was played, 1 bad command line, 2 the sound file could not be
// loaded, 3 Orv_DA.dll could not be loaded or gave no device, 4 the audio output did not start.
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <orv/IOrvDADevice.h>
#include <orv/OrvResults.h>
#include <orv/OrvVector.h>

#ifndef KUGELSTURM_MODULE_DIR
#define KUGELSTURM_MODULE_DIR ""  // empty: load by bare file name through the dynamic linker's search
#endif

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitBadSound = 2;
constexpr int kExitModule = 3;
constexpr int kExitNoOutput = 4;

// [doc:da-results]
const char* ResultName(int32_t result) {
  switch (result) {
    case ORV_OK: return "ORV_OK";
    case ORV_FAILED: return "ORV_FAILED";
    case ORV_UNSUPPORTED: return "ORV_UNSUPPORTED";
    case ORV_OUT_OF_MEMORY: return "ORV_OUT_OF_MEMORY";
    case ORV_NOT_FOUND: return "ORV_NOT_FOUND";
    default: return "(unknown result)";
  }
}
// [/doc:da-results]

bool ParseFloat(const char* text, float& value) {
  char* end = nullptr;
  value = std::strtof(text, &end);
  return end != text && *end == '\0' && std::isfinite(value);
}

int Usage() {
  std::fprintf(stderr, "usage: sound [--modules DIR] FILE X Y Z [SECONDS]\n");
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::string moduleDir = KUGELSTURM_MODULE_DIR;
  std::vector<const char*> args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--modules" && i + 1 < argc) {
      moduleDir = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-' && (arg[1] < '0' || arg[1] > '9') && arg[1] != '.') {
      std::fprintf(stderr, "sound: unknown option %s\n", argv[i]);
      return Usage();
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() < 4 || args.size() > 5) return Usage();
  float x = 0, y = 0, z = 0, seconds = 1;
  if (!ParseFloat(args[1], x) || !ParseFloat(args[2], y) || !ParseFloat(args[3], z)) {
    std::fprintf(stderr, "sound: X Y Z must be numbers\n");
    return kExitUsage;
  }
  if (args.size() == 5 && (!ParseFloat(args[4], seconds) || seconds < 0 || seconds > 3600)) {
    std::fprintf(stderr, "sound: SECONDS must be a number from 0 to 3600\n");
    return kExitUsage;
  }
  // The device finds sounds by name in its search directory: the file's own directory.
  const std::string path = args[0];
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) {
    std::fprintf(stderr, "sound: %s names no file\n", path.c_str());
    return kExitUsage;
  }

  // [doc:da-load]
  const std::string file = moduleDir.empty() ? "Orv_DA.dll" : moduleDir + "/Orv_DA.dll";
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "sound: cannot load %s: %s\n", file.c_str(), dlerror());
    return kExitModule;
  }
  auto create = reinterpret_cast<PFN_CreateAudioDevice>(dlsym(module, "CreateAudioDevice"));
  auto release = reinterpret_cast<PFN_ReleaseAudioDevice>(dlsym(module, "ReleaseAudioDevice"));
  if (!create || !release) {
    std::fprintf(stderr, "sound: %s lacks CreateAudioDevice or ReleaseAudioDevice\n", file.c_str());
    dlclose(module);
    return kExitModule;
  }
  IOrvDADevice* audio = nullptr;  // must be null: the factory never overwrites a device
  const int32_t created = create(module, &audio);
  std::printf("CreateAudioDevice: %d %s\n", created, ResultName(created));
  if (created != ORV_OK || !audio) {
    dlclose(module);
    return kExitModule;
  }
  // [/doc:da-load]

  int status = 0;
  // [doc:da-init]
  // No window; sounds are looked up in `directory`; the log is flushed after every entry; a
  // dynamic stereo path rather than the shared one with reverb.
  const int32_t init = audio->Init(nullptr, directory.c_str(), true, false);
  std::printf("Init: %d %s (search directory %s)\n", init, ResultName(init), directory.c_str());
  // [/doc:da-init]
  if (init != ORV_OK) {
    std::fprintf(stderr, "sound: the audio output did not start (%s); see IOrvDADevice.log\n", ResultName(init));
    status = kExitNoOutput;
  }

  uint32_t number = 0;
  if (status == 0) {
    // [doc:da-play]
    const int32_t loaded = audio->LoadSound(name.c_str(), &number);
    std::printf("LoadSound %s: %d %s", name.c_str(), loaded, ResultName(loaded));
    if (loaded == ORV_OK) {
      std::printf(" (number %u)\n", number);
      audio->SetListener(OrvVector(0, 0, 0), OrvVector(0, 0, 1), OrvVector(0, 1, 0), OrvVector(0, 0, 0));
      std::printf("SetListener: position 0 0 0, front 0 0 1, top 0 1 0\n");
      audio->SetSoundPosition(OrvVector(x, y, z), number);  // takes effect at the next Play
      std::printf("SetSoundPosition %u: %g %g %g\n", number, x, y, z);
      audio->Play(number, false);
      std::printf("Play %u\n", number);
      std::this_thread::sleep_for(std::chrono::duration<float>(seconds));
      audio->StopAll();
      std::printf("StopAll after %g s\n", seconds);
    }
    // [/doc:da-play]
    if (loaded != ORV_OK) {
      std::printf("\n");
      std::fprintf(stderr, "sound: %s could not be loaded (%s); see IOrvDADevice.log\n", path.c_str(),
                   ResultName(loaded));
      status = kExitBadSound;
    }
  }

  // [doc:da-release]
  audio->Release();  // stops and frees every sound, closes IOrvDADevice.log
  std::printf("Release\n");
  const int32_t released = release(&audio);  // destroys the device and sets audio to null
  std::printf("ReleaseAudioDevice: %d %s\n", released, ResultName(released));
  dlclose(module);
  // [/doc:da-release]
  return status;
}
