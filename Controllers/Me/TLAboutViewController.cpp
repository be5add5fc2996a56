/*
 * Shows a school web page by building its address from the configured API base and setting it as
 * the start page just before the base class loads its view.
 */
#include "Controllers/Me/TLAboutViewController.h"

#include "Helpers/TLConfig.h"

TLAboutViewController::TLAboutViewController() { setTitle(QStringLiteral("关于网校")); }

TLAboutViewController::~TLAboutViewController() = default;

QString TLAboutViewController::schoolInfoAddress() {
    QString base = TLConfig::sharedConfig()->apiBaseURLString();
    // Strips every trailing slash, so that "base//" and "base" both give
    // "base/School/getSchoolInfo".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/School/getSchoolInfo");
}

void TLAboutViewController::viewDidLoad() {
    // The container loads its start page when its view loads.
    setStartPage(schoolInfoAddress());
    os::web::HybridViewController::viewDidLoad();
}
