#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/FakeSession.h"
#include "tests/support/ManualClock.h"

namespace fuzz {

// Plays a script of client operations and server input against a configured FakeSession, so
// that a fuzz input reaches the answers to the requests the client made, as a real exchange
// does. A script is lines of text:
//
//     !vcard 13900000000@mireval.test                  a client operation (see kOperations)
//     <iq type='result' id='$1' from='13900000000@mireval.test'>...</iq>
//
// A line that begins with '!' is an operation and its words; any other line is server input,
// handed to the client as it stands (its line end included). In server input "$1" stands for
// the id of the newest IQ the client sent so far, "$2" for the one before it, up to "$9".
class SessionScript {
  public:
    // `folder` (ending in '/') holds the files that uploads send (WriteUploadFiles).
    SessionScript(FakeSession& session, ManualClock& clock, std::string folder);

    void Run(std::string_view script);

    // Runs each step (an operation, a line of server input) inside `around`, as the program runs
    // each tick inside what it opens around it.
    using Around = std::function<void(const std::function<void()>& step)>;
    void SetAround(Around around) { m_around = std::move(around); }

    // Logs the session's client in as FakeSession::kUser, accepted in the server's stream
    // header, so that it is online with the roster fetched as after a real login.
    static void LogIn(FakeSession& session);

    // The files the upload operations name, written into `folder`.
    static void WriteUploadFiles(const std::string& folder);

    // What an operation is handed: its words after the name.
    class Words {
      public:
        explicit Words(std::vector<std::string> words) : m_words(std::move(words)) {}
        // The word at index, else fallback.
        const char* Text(size_t index, const char* fallback = "") const;
        // The word at index read as a decimal number, else fallback.
        int Number(size_t index, int fallback = 0) const;
        // The words from index on, joined by spaces.
        std::string Rest(size_t index) const;
        const std::vector<std::string>& All() const { return m_words; }

      private:
        std::vector<std::string> m_words;
    };

    CXmppClient& Client() { return m_session.client(); }
    ManualClock& Clock() { return m_clock; }
    // The path of an upload file by its name (default: the picture).
    std::string UploadPath(const char* name) const;

  private:
    void Operate(std::string_view line);
    void Deliver(const std::string& input);
    void Step(const std::function<void()>& step);
    // Reads the ids of the IQs sent since the last look.
    void NoteSent();
    std::string WithIds(const std::string& input) const;

    FakeSession& m_session;
    ManualClock& m_clock;
    std::string m_folder;
    std::vector<std::string> m_ids;  // oldest first
    Around m_around;
};

}  // namespace fuzz
