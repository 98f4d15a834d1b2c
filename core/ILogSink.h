#pragma once

// Levels and areas of ILogSink::OnLog, as the XMPP library numbers them.
constexpr int kLogDebug = 0;
constexpr int kLogWarning = 1;
constexpr int kLogError = 2;
// The area of the core's own notices (the library's area for its users' sources).
constexpr int kLogAreaCore = 0x800000;

// Receives the XMPP library's log lines (every stanza at the debug level) and the core's own
// notices (IXmppClient::SetLogHandler).
class ILogSink {
  public:
    virtual void OnLog(int level, int area, const char* text) = 0;
    // Lines of a lower level are not handed over (nor prepared for it).
    virtual int LowestLevel() const { return kLogDebug; }

  protected:
    ~ILogSink() = default;
};
