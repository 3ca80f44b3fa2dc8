#pragma once
// Per-thread COM initialisation: the first call on a thread gives S_OK, each further one S_FALSE,
// and every successful call is balanced by one CoUninitialize. A thread keeps the model it was first
// initialised with; asking for the other one fails with RPC_E_CHANGED_MODE.
//
// The count lives in this static library, so each binary that links it keeps its own.

#include "platform/com/HResult.h"

enum COINIT : DWORD { COINIT_MULTITHREADED = 0x0, COINIT_APARTMENTTHREADED = 0x2 };

HRESULT CoInitializeEx(void* reserved, DWORD coInit);
// The apartment model, as on Windows. The reserved argument must be null.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
