// Undoing an extraction that a killed process or a power loss interrupted.
#pragma once
#include <string>

namespace kw {

// The product's key below HKLM when the configuration names none.
inline constexpr wchar_t kDefaultProductKey[] = L"SOFTWARE\\KWSweep";

// Every extraction registers its undo record under
// HKLM\<productKey>\PendingExtraction before it changes anything and removes
// it when it is done. Records left there by a run that did not finish are
// played back: the destination gets back exactly what it held before (or, for
// a run that had already finished writing, the cleanup is completed).
// Records of an extraction still running in another process are left alone.
// Each outcome goes to the daily log. Returns false when a record could not
// be played back completely; it is kept for the next run.
bool RestoreInterruptedExtraction(const std::wstring& productKey);

}  // namespace kw
