#pragma once

#include <atomic>

namespace os {

// The instance of a replaceable platform service that the app or a test
// put in place (the caller keeps ownership). Without one, the service's
// own desktop instance is used; it is made only when first needed. Any
// thread may read it (services used from background queues).
template <class Service>
class CurrentInstance {
public:
    static Service& get(Service& (*fallback)()) {
        Service* installed = s_installed.load();
        return installed ? *installed : fallback();
    }
    static Service* installed() { return s_installed.load(); }
    static void install(Service* service) { s_installed.store(service); }

private:
    static inline std::atomic<Service*> s_installed{nullptr};
};

// Puts an instance in place for a scope (a test) and restores the
// previous one after.
template <class Service>
class ScopedCurrentInstance {
public:
    explicit ScopedCurrentInstance(Service& service)
        : m_saved(CurrentInstance<Service>::installed()) {
        CurrentInstance<Service>::install(&service);
    }
    ~ScopedCurrentInstance() { CurrentInstance<Service>::install(m_saved); }
    ScopedCurrentInstance(const ScopedCurrentInstance&) = delete;
    ScopedCurrentInstance& operator=(const ScopedCurrentInstance&) = delete;

private:
    Service* m_saved;
};

}  // namespace os
