#pragma once

#include <QString>

namespace foundation {

// A library of the program's own that is loaded when first used rather than at start: what it
// links (Qt Multimedia, Qt Network and the libraries behind them) would otherwise be loaded and
// bound before the window first paints. Looked for beside the program first (an installed
// program carries its libraries along), then where the build put it (tests run elsewhere).
// Once loaded it stays loaded. Any thread.
class PluginLibrary {
  public:
    // The address of `symbol` in the library named `fileName` (found at `buildPath` when it is
    // not beside the program); null with `error` when it cannot be loaded or lacks the symbol.
    static void* resolve(const char* fileName, const char* buildPath, const char* symbol,
                         QString* error = nullptr);
};

}  // namespace foundation
