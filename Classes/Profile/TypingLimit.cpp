/*
 * Enforces one rule, accepts, in two ways. A QLineEdit uses it as a validator, so a refused edit
 * never lands. A TextView is checked after each change, and a refused text is replaced by
 * accepted_. In both cases accepted_ tracks the last text that passed.
 */
#include "Classes/Profile/TypingLimit.h"

#include "platform/uikit/TextView.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

TypingLimit::TypingLimit(QLineEdit* edit, int limit)
    : QValidator(edit), limit_(limit), accepted_(edit->text()) {
    // Every change that reaches the text, the program's own included, passed here.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { accepted_ = text; });
    edit->setValidator(this);
}

TypingLimit::TypingLimit(uikit::TextView* view, int limit, std::function<void()> afterChange)
    : QValidator(view),
      limit_(limit),
      accepted_(view->text()),
      view_(view),
      afterChange_(std::move(afterChange)) {
    QPlainTextEdit* edit = view->textEdit();
    acceptedCursor_ = edit->textCursor().position();
    // A move of the cursor alone; during an edit the text already differs.
    connect(edit, &QPlainTextEdit::cursorPositionChanged, this, [this, edit] {
        if (edit->toPlainText() == accepted_) {
            acceptedCursor_ = edit->textCursor().position();
        }
    });
    view->setOnTextChanged([this] { textViewChanged(); });
}

bool TypingLimit::accepts(const QString& before, const QString& after, int limit) {
    // Below the limit everything passes: with a limit of 40 and 39 characters, a 10-character
    // paste reaches 49.
    if (limit <= 0 || before.size() < limit) {
        return true;
    }
    // At or past the limit, only an edit that removes exactly one character can pass; a
    // replacement of the same length fails here.
    if (after.size() != before.size() - 1) {
        return false;
    }
    // Finds the first differing position, then requires the rest of `before`, after skipping one
    // character, to equal the rest of `after`. With "abcd" becoming "abd", same is 2 and "d"
    // equals "d".
    qsizetype same = 0;
    while (same < after.size() && after[same] == before[same]) {
        ++same;
    }
    return QStringView(before).mid(same + 1) == QStringView(after).mid(same);
}

QValidator::State TypingLimit::validate(QString& input, int&) const {
    // The unchanged text always passes, so validating the current text is never refused, even at
    // the limit.
    return input == accepted_ || accepts(accepted_, input, limit_) ? Acceptable : Invalid;
}

void TypingLimit::textViewChanged() {
    QPlainTextEdit* edit = view_->textEdit();
    const QString text = edit->toPlainText();
    if (!accepts(accepted_, text, limit_)) {
        // Puts back the last accepted text and the cursor as it stood then, clamped to that text's
        // length.
        view_->setText(accepted_);
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(std::min<int>(acceptedCursor_, int(accepted_.size())));
        edit->setTextCursor(cursor);
        return;
    }
    accepted_ = text;
    // Records the cursor after the kept edit, so a later refusal returns it here.
    acceptedCursor_ = edit->textCursor().position();
    if (afterChange_) {
        afterChange_();
    }
}
