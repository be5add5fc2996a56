#include "Controllers/Main/TLTabViewController.h"

TLTabViewController::TLTabViewController() : TLRootTabBarPlaceholder(QStringLiteral("TLTabViewController"), {}, false) {}

TLTabViewController::TLTabViewController(const QJsonArray& splashs)
    : TLRootTabBarPlaceholder(QStringLiteral("TLTabViewController"), splashs, true) {}
