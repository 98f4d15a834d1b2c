#pragma once

// Which call screen is up, if any. The session owns the one instance; the call screens set it
// as they open and close, and the session reads it to turn away a second caller and to end the
// call when the program quits.
enum class CallStatus { Idle, Incoming, Outgoing };

class CallState {
  public:
    CallState() = default;
    CallState(const CallState&) = delete;
    CallState& operator=(const CallState&) = delete;
    virtual ~CallState() = default;

    CallStatus status() const { return status_; }
    bool busy() const { return status_ != CallStatus::Idle; }
    virtual void set(CallStatus status) { status_ = status; }

  private:
    CallStatus status_ = CallStatus::Idle;
};
