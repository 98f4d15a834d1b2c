#pragma once

// Told when the user ends the guide on its last page.
class SplashScorllViewDelegate {
  public:
    virtual void splashViewFinisd() = 0;

  protected:
    ~SplashScorllViewDelegate() = default;
};
