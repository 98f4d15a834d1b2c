#pragma once

// Hears the condition panel's choices; every method is optional.
class QuerySettingDelegate {
  public:
    virtual ~QuerySettingDelegate() = default;
    // The area row was touched.
    virtual void setQueryArea() {}
    // The avatar row was touched.
    virtual void setQueryAvatar() {}
    // Picker column 0 (sex) or 1 (age band) settled on `row`.
    virtual void settingSelectRow(int /*row*/, int /*component*/) {}
};
