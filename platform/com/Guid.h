/*
 * Gives identifiers one fixed 16-byte form, so that interfaces can be told apart by a plain memory
 * comparison.
 */
#pragma once
// GUID, compared whole (all 16 bytes), and the identifiers of the COM interfaces declared here.

#include "platform/com/Types.h"

#include <cstring>

// The first three fields are integers in the machine's byte order, so on a little-endian machine
// Data1 0x0C733A30 lies in memory as 30 3A 73 0C.
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
// 4 + 2 + 2 + 8 bytes leave no padding, whose undefined content could make memcmp tell equal
// identifiers apart.
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFGUID = const GUID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// 00000000-0000-0000-C000-000000000046
inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// 0C733A30-2A1C-11CE-ADE5-00AA0044773D
inline constexpr IID IID_ISequentialStream{0x0C733A30, 0x2A1C, 0x11CE,
                                           {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
// 0000000C-0000-0000-C000-000000000046
inline constexpr IID IID_IStream{0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
