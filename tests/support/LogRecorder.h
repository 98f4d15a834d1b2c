#pragma once

#include <string>

#include "core/ILogSink.h"

// A log sink that keeps every line, for tests that look at what was logged.
class LogRecorder : public ILogSink {
  public:
    std::string text;
    void OnLog(int, int, const char* line) override { text += std::string(line) + "\n"; }
};
