#pragma once

namespace uikit {

class PickerView;

// What a picker shows: its columns (components) and their rows.
class PickerViewDataSource {
  public:
    virtual ~PickerViewDataSource() = default;

    virtual int numberOfComponents(PickerView* picker) = 0;
    virtual int numberOfRowsInComponent(PickerView* picker, int component) = 0;
};

}  // namespace uikit
