#pragma once
// Names of the temporaries a run writes next to their final place, so that a later run
// (or the history step) recognises one abandoned by a killed run and removes it.

#include <string_view>

namespace kiv {

// Start of the temporary names copies are written under, in the destination's folder.
inline constexpr std::string_view kCopyTempPrefix = "KivBackup";

}  // namespace kiv
