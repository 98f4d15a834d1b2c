#pragma once

#include <memory>

// The pictures a screen may decode in one turn of the event loop: rows that appear together
// (a page drawn at once, a burst of answers) each wanting a picture decoded do not hold up the
// frames that follow them; the rest are decoded on later turns. Main thread only.
class DecodeBudget {
  public:
    explicit DecodeBudget(int perTurn) : perTurn_(perTurn) {}

    // Whether a decode fits in this turn; counts it when it does. The count starts again at the
    // next turn.
    bool mayDecodeNow();

  private:
    int perTurn_;
    // Decodes allowed so far in this turn; shared with the call that resets it after the turn.
    std::shared_ptr<int> spent_ = std::make_shared<int>(0);
};
