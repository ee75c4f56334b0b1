// A print-report class for the driver's tests: an in-process server whose
// IInstrument print operations record what they receive and hand back
// "printed <operation>", or, when told to fail, write nothing and fail.
#pragma once

#include "platform/Com.h"

namespace fakeprinter {

inline constexpr plat::CLSID kClsid = plat::MakeGuid("{6B1C0C7E-3D2A-4F0B-9E55-2A6F1B7D9C01}");
inline constexpr wchar_t kClsidText[] = L"{6B1C0C7E-3D2A-4F0B-9E55-2A6F1B7D9C01}";

// How the print operations answer.
enum Mode : int { kAnswer = 0, kFail = 1, kBlock = 2 };  // kBlock: PrintMethod waits for Unblock

// Exports: clears the journal and sets the mode; the
// journal of calls, one a line ("PrintMethod(<text>|<null>, <null>|<text>, <type>)");
// the number of objects alive.
using ResetFn = void (*)(int mode);
using WaitFn = void (*)();  // WaitUntilBlocked: until a PrintMethod waits; Unblock: lets it go on
using JournalFn = const wchar_t* (*)();
using CountFn = int (*)();
inline constexpr const char* kReset = "SvxFakePrinterReset";
inline constexpr const char* kJournal = "SvxFakePrinterJournal";
inline constexpr const char* kLive = "SvxFakePrinterLive";
inline constexpr const char* kWaitUntilBlocked = "SvxFakePrinterWaitUntilBlocked";
inline constexpr const char* kUnblock = "SvxFakePrinterUnblock";

}  // namespace fakeprinter
