#include "Controllers/Main/TLRootTabViewController.h"

void TLRootTabViewController::presentSplashPages() {}
