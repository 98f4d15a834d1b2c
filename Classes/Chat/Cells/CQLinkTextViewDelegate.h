#pragma once

#include <QString>

class CQLinkTextView;

// Told which link of a link text view was tapped.
class CQLinkTextViewDelegate {
  public:
    virtual ~CQLinkTextViewDelegate() = default;
    // `link` is the tapped link's text.
    virtual void didSelectLink(const QString& link, CQLinkTextView* view) = 0;
};
