#pragma once

#include <QHash>
#include <QString>
#include <QTranslator>

namespace foundation {

class Bundle;

// The platform's own words (its button titles, sheets and month names) in the language of the
// program's localisation table, as a phone shows its system's words in the language its
// programs are written for. Installed, it answers each text that the table has an entry for
// (the English text is the key) and sets the default locale to the table's "LocaleName".
class BundleTranslator : public QTranslator {
  public:
    explicit BundleTranslator(Bundle& bundle);
    ~BundleTranslator() override;
    BundleTranslator(const BundleTranslator&) = delete;
    BundleTranslator& operator=(const BundleTranslator&) = delete;

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return texts_.isEmpty(); }

    // Installs the translator into the running application (removed again when it goes) and
    // makes the table's locale the default one.
    void install();

  private:
    QHash<QString, QString> texts_;
    QString localeName_;
    bool installed_ = false;
};

}  // namespace foundation
