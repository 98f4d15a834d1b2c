/*
 * Replaces the editor's paste: copied text wins and is appended at the end, and only when there is
 * no text does a copied file go to the input delegate.
 */
#include "Classes/Chat/Input/HPTextViewInternal.h"

#include "Classes/Chat/FilePasteboard.h"
#include "Classes/Chat/Input/HPTextViewInternalInputDelegate.h"
#include "platform/uikit/Pasteboard.h"

#include <QPlainTextEdit>
#include <QTextCursor>

HPTextViewInternal::HPTextViewInternal(const QRectF& frame, uikit::View* superview)
    : uikit::TextView(frame, superview) {
    setOnPaste([this] {
        paste();
        // Reports the paste as handled here.
        return true;
    });
}

void HPTextViewInternal::paste() {
    QString copied = uikit::Pasteboard::general().string();
    if (!copied.isEmpty()) {
        // Typed into the editor at its end, so the change counts as the user's.
        textEdit()->moveCursor(QTextCursor::End);
        textEdit()->insertPlainText(copied);
        return;
    }
    std::optional<FilePasteboard::PastedFile> file = FilePasteboard::pastedFile();
    // A copied file is dropped when no input delegate is set.
    if (file && inputDelegate_) {
        inputDelegate_->sendCopyFile(file->path, file->kind);
    }
}

bool HPTextViewInternal::canPaste() {
    // Matches paste's two checks, but does not ask whether a delegate is there to take a file.
    return !uikit::Pasteboard::general().string().isEmpty() ||
           FilePasteboard::pastedFile().has_value();
}
