#pragma once

#include <QObject>
#include <QPointer>

namespace hvkit {

// A delegate held weakly: a QObject that answers the delegate's methods
// when it implements `Interface` (optional methods: an object that does
// not, answers none). get() is null once the object is gone.
template <class Interface>
class WeakDelegate {
public:
    WeakDelegate() = default;
    explicit WeakDelegate(QObject* object) : m_object(object) {}

    void reset(QObject* object = nullptr) { m_object = object; }
    QObject* object() const { return m_object; }
    Interface* get() const { return dynamic_cast<Interface*>(m_object.data()); }
    explicit operator bool() const { return get() != nullptr; }

private:
    QPointer<QObject> m_object;
};

}  // namespace hvkit
