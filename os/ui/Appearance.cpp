/*
 * Holds the one process-wide appearance and lets a scope copy it and restore it.
 */
#include "os/ui/Appearance.h"

namespace os {

Appearance& Appearance::shared() {
    static Appearance appearance;
    return appearance;
}

AppearanceScope::AppearanceScope() : m_saved(Appearance::shared()) {}

AppearanceScope::~AppearanceScope() { Appearance::shared() = m_saved; }

}  // namespace os
