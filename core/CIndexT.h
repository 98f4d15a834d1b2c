#pragma once

#include <string>

#include "core/CountedId.h"

// The request-id counter of one file-transfer object: ids run from prefix + "0" to
// prefix + "999" and start again.
template <class T>
class CIndexT {
  public:
    std::string MakeId(const char* prefix) { return NextCountedId(prefix, m_idCounter, 1000); }

  protected:
    int m_idCounter = 0;
};
