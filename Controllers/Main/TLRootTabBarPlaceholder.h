#pragma once

#include "os/ui/TabBarController.h"

#include <QJsonArray>
#include <QString>

// Stand-in for the root tab controllers until their tabs are built: the
// splash list it was made with and one empty tab titled after the
// generation, so that selecting tab 0 works.
class TLRootTabBarPlaceholder : public os::TabBarController {
    Q_OBJECT
public:
    TLRootTabBarPlaceholder(const QString& tabTitle, QJsonArray splashs, bool hasSplashs);

    // The splash list given to initWithSplashs, empty for init.
    const QJsonArray& splashs() const { return m_splashs; }
    bool hasSplashs() const { return m_hasSplashs; }

private:
    QJsonArray m_splashs;
    bool m_hasSplashs = false;
};
