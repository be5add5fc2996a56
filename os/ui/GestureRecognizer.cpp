#include "os/ui/GestureRecognizer.h"

#include "os/ui/View.h"

namespace os {

GestureRecognizer::GestureRecognizer(Action action) {
    if (action)
        m_actions.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(Action action) {
    if (action)
        m_actions.push_back(std::move(action));
}

Point GestureRecognizer::locationInView(const View* view) const {
    return view ? view->convertPointFromView(m_locationInWindow, nullptr) : m_locationInWindow;
}

void GestureRecognizer::touchesBegan(const std::vector<Touch>&) {}
void GestureRecognizer::touchesMoved(const std::vector<Touch>&) {}
void GestureRecognizer::touchesEnded(const std::vector<Touch>&) {}
void GestureRecognizer::touchesCancelled(const std::vector<Touch>&) {}

void GestureRecognizer::reset() { m_state = State::Possible; }

void GestureRecognizer::setState(State state) {
    m_state = state;
    const bool reports = state == State::Began || state == State::Changed || state == State::Ended ||
                         state == State::Cancelled;
    if (!reports || !m_enabled)
        return;
    const auto actions = m_actions;  // an action may add targets
    for (const Action& action : actions)
        action(*this);
}

}  // namespace os
