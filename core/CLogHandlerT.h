#pragma once

#include <gloox/loghandler.h>

#include "core/ILogSink.h"
#include "core/xmpp/RedactSecrets.h"

static_assert(kLogDebug == gloox::LogLevelDebug && kLogWarning == gloox::LogLevelWarning &&
              kLogError == gloox::LogLevelError && kLogAreaCore == gloox::LogAreaUser);

// Hands the library's log lines to the application's log sink, when one is set, with
// passwords hidden.
template <class T>
class CLogHandlerT : public gloox::LogHandler {
  public:
    void SetLogSink(ILogSink* sink) { m_sink = sink; }

    void handleLog(gloox::LogLevel level, gloox::LogArea area,
                   const std::string& message) override {
        if (m_sink != nullptr && level >= m_sink->LowestLevel()) {
            m_sink->OnLog(level, area, RedactSecrets(message).c_str());
        }
    }

  protected:
    ILogSink* m_sink = nullptr;
};
