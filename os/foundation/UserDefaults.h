#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace os {

// The user defaults: a key/value store over a private JSON settings file.
// Values are QString, bool, numbers, QByteArray (archived data), QDateTime,
// QVariantList, QStringList and QVariantMap; each reads back with its own
// type after a restart (a QStringList as a QVariantList of texts, whole
// numbers as int or qlonglong). Other types are refused. Changes are held in
// memory and written by synchronize(); the file is replaced atomically (0600).
// A settings file that cannot be read as JSON is moved aside (renamed to
// "<file>.corrupt-<UTC time>") and the defaults start empty. Thread-safe.
class UserDefaults {
public:
    // The app's defaults at <data root>/Library/Preferences/userdefaults.json.
    static UserDefaults& standard();
    // Forgets the shared instance (after the data root changed, in tests).
    static void resetStandard();

    explicit UserDefaults(QString filePath);
    ~UserDefaults();

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;  // invalid when absent
    QString string(const QString& key) const;  // empty when absent or not text
    bool boolValue(const QString& key) const;  // false when absent
    QByteArray data(const QString& key) const;
    QVariantList list(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);  // invalid value removes
    void remove(const QString& key);
    // The registration domain: values answered for keys the app has not
    // set, kept in memory only (never written by synchronize()). Posts
    // didRegisterDefaultsNotification (object: this store) on the default
    // centre, on the calling thread.
    void registerDefaults(const QVariantMap& defaults);
    static const QString didRegisterDefaultsNotification;
    // Writes the file. False when it could not be written.
    bool synchronize();

    const QString& filePath() const { return filePath_; }

private:
    struct Impl;
    QString filePath_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace os
