// A program that loads Orv_DA.dll by name, runs it over OpenAL Soft's null output (sounds
// loaded and played, a cut Ogg file and a missing file refused, released) and exits normally. With "leak" it also loses
// 4242 bytes of its own, which LeakSanitizer must report at exit. Run by leak_check_test.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/audio/SoundFiles.h"

namespace {
void* volatile g_pLost = nullptr;
}

int main(int argc, char** argv) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  if (argc < 2) return 2;
  const std::filesystem::path dir = argv[1];  // a scratch folder to work in
  std::filesystem::current_path(dir);
  if (!audiotest::WriteTone("tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.05)) return 3;
  if (!audiotest::WriteTone("tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.05)) return 3;
  // An Ogg Vorbis file cut short: libsndfile refuses it and libvorbis leaks its codec set-up,
  // which tests/lsan.supp suppresses.
  std::filesystem::copy_file("tone.ogg", "bad.ogg", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file("bad.ogg", 100);
  audiotest::ModuleExports module = audiotest::LoadAudioModule();
  if (!module.create || !module.release) return 4;
  IOrvDADevice* device = nullptr;
  if (module.create(nullptr, &device) != 0) return 5;
  if (device->Init(nullptr, dir.c_str(), true, false) != 0) return 6;
  uint32_t number = 0;
  if (device->LoadSound("tone.wav", &number) != 0 || device->LoadSound("tone.ogg", &number) != 0) return 7;
  device->Play(number, true);
  if (device->LoadSound("bad.ogg", &number) != 7 || device->LoadSound("missing.wav", &number) != 13) return 8;
  device->Release();
  if (module.release(&device) != 0) return 9;
  if (argc > 2 && std::strcmp(argv[2], "leak") == 0) {
    g_pLost = std::malloc(4242);
    std::memset(g_pLost, 1, 4242);
    g_pLost = nullptr;
  }
  return 0;
}
