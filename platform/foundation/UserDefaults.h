#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace foundation {

// Settings kept as an XML property list ("UserDefaults.plist" in the documents folder for the
// standard defaults). Values are read from the file on first use; changes are written by
// synchronize(), which the main queue runs soon after each change, even when the defaults have
// gone by then. Copies share one set of values. A file that is no property list is kept aside
// (see UnreadableFile) and the defaults start empty; one that cannot be opened at all is left
// as it is and never written over.
class UserDefaults {
  public:
    // The program's defaults in the documents folder of the moment of the first call.
    static UserDefaults& standardUserDefaults();
    // Defaults kept in the given file.
    explicit UserDefaults(QString path);

    // Values that keys without a stored value read as; they are never written to the file.
    void registerDefaults(const QVariantMap& values);
    // The stored value, else the registered one, else an invalid QVariant.
    QVariant objectForKey(const QString& key);
    QString stringForKey(const QString& key);
    bool boolForKey(const QString& key);
    qint64 integerForKey(const QString& key);
    double doubleForKey(const QString& key);
    // Stores a value; an invalid QVariant removes the key.
    void setObject(const QString& key, const QVariant& value);
    void removeObjectForKey(const QString& key);
    // Writes the values to the file now; false and `error` on failure.
    bool synchronize(QString* error = nullptr);
    // Why the file could not be read at first use (it is then treated as empty), or empty.
    QString loadError() const;
    QString path() const;

  private:
    struct State;

    void loadOnce();
    void scheduleSynchronize();
    static bool write(State& state, QString* error);

    std::shared_ptr<State> state_;
};

}  // namespace foundation
