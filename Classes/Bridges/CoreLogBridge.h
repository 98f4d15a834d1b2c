#pragma once

#include "core/ILogSink.h"

// Hands the core's own notices of warning level and above (a call port another program holds,
// ...) to the program's log, in the category "mireval.core"; the XMPP library's lines stay out
// of it. Holds no state, so any thread may log through it.
class CoreLogBridge : public ILogSink {
  public:
    void OnLog(int level, int area, const char* text) override;
    int LowestLevel() const override { return kLogWarning; }
};
