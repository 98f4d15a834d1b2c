#pragma once

#include <string>

// The request-id counter of one file-transfer object: ids run from prefix + "0" to
// prefix + "999" and start again.
template <class T>
class CIndexT {
  public:
    std::string MakeId(const char* prefix) {
        std::string id = std::string(prefix) + std::to_string(m_idCounter);
        m_idCounter = (m_idCounter + 1) % 1000;
        return id;
    }

  protected:
    int m_idCounter = 0;
};
