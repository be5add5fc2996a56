#pragma once

// The replaceable-instance pattern lives in the foundation layer so that
// services below the interface layer use it too.
#include "os/foundation/CurrentInstance.h"
