#pragma once

// A connection listener that also hears that the transport is up, before the stream header
// goes out (the library's listener has no such notice).
class TcpConnectListener {
  public:
    virtual void onTcpConnect() = 0;

  protected:
    ~TcpConnectListener() = default;
};
