#include "Controllers/Login/TLMLoginViewController.h"

TLMLoginViewController::TLMLoginViewController() { setTitle(QStringLiteral("登录")); }
