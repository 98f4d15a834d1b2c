#pragma once

#include <QString>

namespace uikit {

class SearchBar;

// What a search bar tells its delegate; every method is optional.
class SearchBarDelegate {
  public:
    virtual ~SearchBarDelegate() = default;

    // Refusing keeps the field from taking the keyboard.
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    // The user changed the text (typing, pasting, the clear button).
    virtual void searchBarTextDidChange(SearchBar&, const QString&) {}
    // Return pressed in the field.
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

}  // namespace uikit
