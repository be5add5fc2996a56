#include "LumbrixClassroom/LumbrixPlaybackViewController.h"

LumbrixPlaybackViewController::LumbrixPlaybackViewController() { setTitle(QStringLiteral("回放")); }
