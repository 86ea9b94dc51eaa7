/*
 * Defines the service's identifiers and a thin COM layer in front of the back ends. A per-thread
 * initialisation count gates CoCreateInstance, which hands creation to the installed class
 * factory. The argument checks shared by every back end's 3D parameter records also live here, so
 * all back ends answer bad input alike.
 */
#include "platform/dmusic/DirectMusic.h"

#include "platform/ServiceObject.h"

const GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID CLSID_DirectMusicLoader{0xD2AC2892, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
const GUID IID_IDirectMusicLoader8{0x19E7C08C, 0x0A44, 0x4E6A, {0xA1, 0x16, 0x59, 0x5A, 0x7C, 0xD5, 0xDE, 0x8C}};
const GUID CLSID_DirectMusicPerformance{0xD2AC2881, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
const GUID IID_IDirectMusicPerformance8{0x679C4137, 0xC62E, 0x4147, {0xB2, 0xB4, 0x9D, 0x56, 0x9A, 0xCB, 0x25, 0x4C}};
const GUID GUID_DirectMusicAllTypes{0xD2AC2893, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
const GUID CLSID_DirectMusicSegment{0xD2AC2882, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
const GUID IID_IDirectMusicSegment8{0xC6784488, 0x41A3, 0x418F, {0xAA, 0x15, 0xB3, 0x50, 0x93, 0xBA, 0x42, 0xD4}};
const GUID IID_IDirectSound3DListener{0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirectSound3DBuffer{0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {
// Counts CoInitialize calls on this thread; only the first returns S_OK, so two calls give S_OK
// then S_FALSE.
thread_local int t_comInits = 0;
// SetClassFactory replaces a null argument with the OpenAL factory, so this pointer is never null.
platform::dmusic::ClassFactory g_factory = &platform::dmusic::CreateOpenALObject;
}  // namespace

HRESULT CoInitialize(void*) { return t_comInits++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // Extra calls past the count leave it at zero instead of making it negative.
  if (t_comInits > 0) --t_comInits;
}

HRESULT CoCreateInstance(REFGUID clsid, IUnknown* outer, DWORD, REFGUID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // *object is already cleared, so this refusal and the aggregation refusal both return with it
  // null.
  if (t_comInits == 0) return CO_E_NOTINITIALIZED;
  if (outer) return E_INVALIDARG;  // aggregation is not offered
  return platform::CallNoThrow(E_OUTOFMEMORY, [&] { return g_factory(clsid, iid, object); });
}

namespace platform::dmusic {

namespace {
template <class TParams>
HRESULT CheckSize(const TParams* params) {
  if (!params) return E_POINTER;
  // Only an exact size passes, so the caller must set dwSize to the record's size (64 for both
  // records).
  return params->dwSize == sizeof(TParams) ? S_OK : DSERR_INVALIDPARAM;
}
bool ValidApply(DWORD apply) { return apply == DS3D_IMMEDIATE || apply == DS3D_DEFERRED; }
}  // namespace

HRESULT CheckParamsOut(const DS3DLISTENER* params) { return CheckSize(params); }
HRESULT CheckParamsOut(const DS3DBUFFER* params) { return CheckSize(params); }

HRESULT CheckParamsIn(const DS3DLISTENER* params, DWORD apply) {
  const HRESULT hr = CheckSize(params);
  // A size error wins over a bad apply value: a null record gives E_POINTER whatever apply is.
  return hr == S_OK && !ValidApply(apply) ? DSERR_INVALIDPARAM : hr;
}

HRESULT CheckParamsIn(const DS3DBUFFER* params, DWORD apply) {
  const HRESULT hr = CheckSize(params);
  if (hr != S_OK) return hr;
  return ValidApply(apply) && params->dwMode <= DS3DMODE_DISABLE ? S_OK : DSERR_INVALIDPARAM;
}

ClassFactory SetClassFactory(ClassFactory factory) {
  ClassFactory previous = g_factory;
  g_factory = factory ? factory : &CreateOpenALObject;
  return previous;
}

}  // namespace platform::dmusic
