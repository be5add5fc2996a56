#include "LumbrixClassroom/LumbrixViewController.h"

LumbrixViewController::LumbrixViewController() { setTitle(QStringLiteral("直播")); }
