#pragma once

#include <QString>

// What the area chooser hands back; both are optional.
class CitySelectProtocol {
  public:
    virtual ~CitySelectProtocol() = default;

    // A chosen city with its province; the province is a null string when the chosen area is a
    // province without cities, which then comes as the city.
    virtual void didSelectProvince(const QString& /*province*/, const QString& /*city*/) {}
    // One of the extra rows offered before the provinces, by its index among them.
    virtual void didSelectObjectAtIndex(int /*index*/) {}
};
