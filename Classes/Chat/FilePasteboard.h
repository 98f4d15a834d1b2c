#pragma once

#include <QString>

#include <optional>

#include "Classes/Bridges/MessageNoticeCodes.h"

// Pictures and voice clips copied from a chat: the file's path on the general pasteboard under
// "ImagePath" or "VoicePath", which a chat's input bar pastes as a file to forward. A file's kind
// is its message's type: ChatMessageTypeImage or ChatMessageTypeVoice.
class FilePasteboard {
  public:
    struct PastedFile {
        QString path;
        ChatMessageType kind;
    };

    // The pasteboard type of `kind`: "ImagePath" or "VoicePath".
    static QString typeOf(ChatMessageType kind);
    // Puts `path` on the pasteboard as a file of `kind`; an empty path writes nothing.
    static void copyFile(const QString& path, ChatMessageType kind);
    // The file on the pasteboard, if it holds one (a picture before a clip).
    static std::optional<PastedFile> pastedFile();
};
