#pragma once

#include <QString>
#include <QValidator>

#include <functional>

class QLineEdit;

namespace uikit {
class TextView;
}

// Holds the user's typing at a length: while the text is shorter than the limit every edit goes
// in; from the limit on only the deletion of a single character does. A longer text can still
// arrive in one edit made below the limit (a paste), so the editors check the length again when
// they finish.
class TypingLimit : public QValidator {
    Q_OBJECT

  public:
    // Watches a line editor: a refused edit never reaches its text.
    TypingLimit(QLineEdit* edit, int limit);
    // Watches a text view: a refused edit is taken back at once, the cursor where it stood, and
    // `afterChange` runs after every edit of the user that stays.
    TypingLimit(uikit::TextView* view, int limit, std::function<void()> afterChange);

    // 0: no limit.
    void setLimit(int limit) { limit_ = limit; }

    // Whether the edit turning `before` into `after` goes in (every edit when `limit` is 0).
    static bool accepts(const QString& before, const QString& after, int limit);

    State validate(QString& input, int& position) const override;

  private:
    void textViewChanged();

    int limit_;
    // The text as it stood after the last edit that went in.
    QString accepted_;
    int acceptedCursor_ = 0;
    uikit::TextView* view_ = nullptr;
    std::function<void()> afterChange_;
};
