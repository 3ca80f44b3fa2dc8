#pragma once
// The system's text for an HRESULT, as shown in error reports.

#include "platform/com/Types.h"

#include <string>

// For a Win32 code (facility 7) the text of the errno it stands for (strerror), else the text of
// a known COM or media runtime code. Empty for a code the system has no text for, so a caller can
// fall back to its own wording (for instance the code in hexadecimal).
std::string ComErrorText(HRESULT hr);
