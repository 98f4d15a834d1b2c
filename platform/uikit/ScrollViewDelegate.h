#pragma once

namespace uikit {

class ScrollView;
class View;

// What a scroll view tells its delegate; every method is optional.
class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;

    // The content offset changed (by the user, an animation or the program).
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // The user let go; `willDecelerate` when the content keeps moving (bounce back, paging).
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    // An animated setContentOffset or scroll to a rectangle reached its end.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    // The view that zooms; null (the default) turns zooming off.
    virtual View* viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewDidZoom(ScrollView&) {}
};

}  // namespace uikit
