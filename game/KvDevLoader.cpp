/*
 * Binds the unit module through the shared helpers of game/ModuleBinding.h, driven by one table:
 * the module file, its create and release exports, the message box title and the two failure
 * texts.
 */
#include "game/KvDevLoader.h"

#include "game/ModuleBinding.h"

namespace {

const game::ModuleNames kKV{"KvDev.dll",
                            "CreateKVDevice",
                            "ReleaseKVDevice",
                            "Kalvor - error",
                            "Loading KvDev.dll from lib failed.",
                            "CreateKVDevice() from lib failed."};

}  // namespace

KvDevLoader::KvDevLoader(HINSTANCE hInstance) : m_hInstance(hInstance), m_pKvDevice(nullptr), m_hKvModule(nullptr) {}

KvDevLoader::~KvDevLoader() { game::ReleaseModuleDevice(kKV, m_hKvModule, &m_pKvDevice); }

HRESULT KvDevLoader::LoadKV() { return game::BindModule(kKV, true, &m_hKvModule, &m_pKvDevice); }
