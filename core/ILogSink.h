#pragma once

// Receives the XMPP library's log lines (IXmppClient::SetLogHandler).
class ILogSink {
  public:
    virtual void OnLog(int level, int area, const char* text) = 0;

  protected:
    ~ILogSink() = default;
};
