#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <string>

// The chat texts received lately, by sender, id and text. A sender whose receipt got lost sends
// the same text again under the same id; such a copy is answered again but is not a new
// message. Ids repeat (a sender's counter wraps, and starts over with its process), so an entry
// counts only for a while and only the latest entries are kept. Texts the application could not
// store are forgotten again: the server hands them out once more, and they are new then.
class ReceivedTexts {
  public:
    // How long a text counts as already received, and how many are remembered.
    static constexpr time_t kRememberSeconds = 600;
    static constexpr std::size_t kCapacity = 256;

    // True when `from` sent this text under this id within the time above; otherwise the text
    // is remembered and false returned. A text without an id is never a copy.
    bool IsCopy(const std::string& from, const std::string& id, const std::string& text,
                time_t now) {
        if (id.empty()) {
            return false;
        }
        while (!m_texts.empty() &&
               (m_texts.size() >= kCapacity || now - m_texts.front().received > kRememberSeconds)) {
            m_texts.pop_front();
        }
        for (const Entry& entry : m_texts) {
            if (entry.id == id && entry.from == from && entry.text == text) {
                return true;
            }
        }
        m_texts.push_back({from, id, text, now, m_next++});
        return false;
    }

    // Where the texts received from now on begin, for ForgetSince.
    std::uint64_t Mark() const { return m_next; }
    // Forgets the texts received since `mark`.
    void ForgetSince(std::uint64_t mark) {
        m_texts.erase(std::remove_if(m_texts.begin(), m_texts.end(),
                                     [mark](const Entry& entry) { return entry.number >= mark; }),
                      m_texts.end());
    }

  private:
    struct Entry {
        std::string from;
        std::string id;
        std::string text;
        time_t received;
        std::uint64_t number;  // in the order received
    };
    std::deque<Entry> m_texts;
    std::uint64_t m_next = 0;
};
