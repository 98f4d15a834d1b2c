#include "platform/foundation/BundleTranslator.h"

#include "platform/foundation/Bundle.h"

#include <QCoreApplication>
#include <QLocale>

namespace foundation {

BundleTranslator::BundleTranslator(Bundle& bundle) {
    // A copy: tr() may be called on any thread, the bundle loads its table lazily on one.
    const QVariantMap& table = bundle.localizationTable();
    for (auto entry = table.cbegin(); entry != table.cend(); ++entry)
        texts_.insert(entry.key(), entry.value().toString());
    localeName_ = texts_.value(QStringLiteral("LocaleName"));
}

BundleTranslator::~BundleTranslator() {
    if (installed_ && QCoreApplication::instance() != nullptr)
        QCoreApplication::removeTranslator(this);
}

QString BundleTranslator::translate(const char*, const char* sourceText, const char*, int) const {
    // An empty answer leaves the text as the program wrote it.
    return texts_.value(QString::fromUtf8(sourceText));
}

void BundleTranslator::install() {
    if (!localeName_.isEmpty())
        QLocale::setDefault(QLocale(localeName_));
    if (!installed_ && QCoreApplication::instance() != nullptr)
        installed_ = QCoreApplication::installTranslator(this);
}

}  // namespace foundation
