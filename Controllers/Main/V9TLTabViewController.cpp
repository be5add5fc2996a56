#include "Controllers/Main/V9TLTabViewController.h"

V9TLTabViewController::V9TLTabViewController() : TLRootTabBarPlaceholder(QStringLiteral("V9TLTabViewController"), {}, false) {}

V9TLTabViewController::V9TLTabViewController(const QJsonArray& splashs)
    : TLRootTabBarPlaceholder(QStringLiteral("V9TLTabViewController"), splashs, true) {}
