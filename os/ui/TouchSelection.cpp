/*
 * Tracks one path from touch-down to lift and acts on its owner through the hooks alone; each
 * handler copes with having no path tracked.
 */
#include "os/ui/TouchSelection.h"

#include "os/ui/Touch.h"

namespace os {

TouchSelection::TouchSelection(Hooks hooks) : m_hooks(std::move(hooks)) {}

void TouchSelection::touchesBegan(const std::vector<Touch>& touches) {
    m_touched.reset();
    if (touches.empty())
        return;
    const auto path = m_hooks.pathAt(touches.front());
    if (!path || !m_hooks.allowsSelection())
        return;
    m_touched = path;
    // A path that refuses the highlight stays tracked, so lifting on it still selects it.
    if (m_hooks.shouldHighlight(*path))
        m_hooks.setHighlighted(path);
}

void TouchSelection::touchesMoved(const std::vector<Touch>& touches) {
    if (!m_touched || touches.empty())
        return;
    if (m_hooks.pathAt(touches.front()) != m_touched) {
        m_hooks.setHighlighted(std::nullopt);
        m_touched.reset();
    }
}

void TouchSelection::touchesEnded(const std::vector<Touch>& touches) {
    m_hooks.setHighlighted(std::nullopt);
    // Copied and cleared before select() runs, so that hook finds no touched path if it starts
    // something new here.
    const auto touched = m_touched;
    m_touched.reset();
    if (!touched || touches.empty())
        return;
    if (m_hooks.pathAt(touches.front()) == touched)
        m_hooks.select(*touched);
}

void TouchSelection::touchesCancelled() {
    m_hooks.setHighlighted(std::nullopt);
    m_touched.reset();
}

void TouchSelection::forget() { m_touched.reset(); }

}  // namespace os
