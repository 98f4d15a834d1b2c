#pragma once

#include <QString>

#include <optional>

// Pictures and voice clips copied from a chat: the file's path on the general pasteboard under
// "ImagePath" or "VoicePath", which a chat's input bar pastes as a file to forward.
class FilePasteboard {
  public:
    // The kinds of file, numbered as the input bar hands them on.
    enum Kind { Picture = 1, VoiceClip = 2 };

    struct PastedFile {
        QString path;
        Kind kind;
    };

    // The pasteboard type of `kind`: "ImagePath" or "VoicePath".
    static QString typeOf(Kind kind);
    // Puts `path` on the pasteboard as a file of `kind`; an empty path writes nothing.
    static void copyFile(const QString& path, Kind kind);
    // The file on the pasteboard, if it holds one (a picture before a clip).
    static std::optional<PastedFile> pastedFile();
};
