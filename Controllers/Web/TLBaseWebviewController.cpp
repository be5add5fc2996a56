#include "Controllers/Web/TLBaseWebviewController.h"

TLBaseWebviewController::TLBaseWebviewController() = default;
