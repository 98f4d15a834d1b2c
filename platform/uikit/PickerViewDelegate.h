#pragma once

#include <QString>

namespace uikit {

class PickerView;

// How a picker's rows read and what happens when one is chosen; each method is optional.
class PickerViewDelegate {
  public:
    virtual ~PickerViewDelegate() = default;

    // The row's text (empty by default).
    virtual QString titleForRow(PickerView*, int /*row*/, int /*component*/) { return {}; }
    // The user settled a component on `row` (not called for selectRow from the program).
    virtual void didSelectRow(PickerView*, int /*row*/, int /*component*/) {}
    // A component's width in points (0: the components share the width equally).
    virtual double widthForComponent(PickerView*, int /*component*/) { return 0; }
};

}  // namespace uikit
