#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tltest {

// A fresh private app data root for the lifetime of the object: points
// os::paths at a new temporary folder and gives a new standard UserDefaults;
// the previous root comes back on destruction.
class TempDataRoot {
public:
    TempDataRoot();
    ~TempDataRoot();
    TempDataRoot(const TempDataRoot&) = delete;
    TempDataRoot& operator=(const TempDataRoot&) = delete;

    QString path() const { return root_; }
    bool isValid() const { return dir_.isValid(); }

private:
    QTemporaryDir dir_;
    QString root_;
    QString previousRoot_;
};

// What under `root` is not private, as "<path below root> <mode in octal>":
// folders other than 0700, files other than 0600, and anything else (a
// symlink, a socket). Empty when the whole tree is private.
QStringList entriesNotPrivate(const QString& root);

// Fixture base for tests that each need their own data root.
class DataRootTest : public ::testing::Test {
protected:
    TempDataRoot dataRoot_;
};

}  // namespace tltest
