/*
 * Writes a chat file's path as UTF-8 data on the general pasteboard, under a type picked by
 * message kind, and reads it back.
 */
#include "Classes/Chat/FilePasteboard.h"

#include "platform/uikit/Pasteboard.h"

QString FilePasteboard::typeOf(ChatMessageType kind) {
    // Every kind other than an image maps to VoicePath.
    return kind == ChatMessageTypeImage ? QStringLiteral("ImagePath") : QStringLiteral("VoicePath");
}

void FilePasteboard::copyFile(const QString& path, ChatMessageType kind) {
    if (path.isEmpty()) {
        return;
    }
    uikit::Pasteboard::general().setData(path.toUtf8(), typeOf(kind));
}

std::optional<FilePasteboard::PastedFile> FilePasteboard::pastedFile() {
    // The image type is checked first, so a picture wins when both are set; an empty value counts
    // as absent.
    for (ChatMessageType kind : {ChatMessageTypeImage, ChatMessageTypeVoice}) {
        QByteArray path = uikit::Pasteboard::general().dataForType(typeOf(kind));
        if (!path.isEmpty()) {
            return PastedFile{QString::fromUtf8(path), kind};
        }
    }
    return std::nullopt;
}
