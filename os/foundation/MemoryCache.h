#pragma once

#include <QCache>

#include <mutex>
#include <optional>

namespace os {

// An in-memory cache holding at most a number of objects (the least
// recently used go first), safe to use from any thread. Values are copied in
// and out, so hold shared data (QByteArray, QImage, shared pointers).
template <typename Key, typename Value>
class MemoryCache {
public:
    explicit MemoryCache(qsizetype countLimit) : m_cache(countLimit) {}

    qsizetype countLimit() const {
        std::lock_guard lock(m_mutex);
        return m_cache.maxCost();
    }
    void setCountLimit(qsizetype limit) {
        std::lock_guard lock(m_mutex);
        m_cache.setMaxCost(limit);
    }

    // Replaces what the key held.
    void insert(const Key& key, Value value) {
        std::lock_guard lock(m_mutex);
        m_cache.insert(key, new Value(std::move(value)), 1);
    }
    // Counts as a use of the key.
    std::optional<Value> value(const Key& key) const {
        std::lock_guard lock(m_mutex);
        if (const Value* found = m_cache.object(key))
            return *found;
        return std::nullopt;
    }
    bool contains(const Key& key) const {
        std::lock_guard lock(m_mutex);
        return m_cache.contains(key);
    }
    void remove(const Key& key) {
        std::lock_guard lock(m_mutex);
        m_cache.remove(key);
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_cache.clear();
    }
    qsizetype count() const {
        std::lock_guard lock(m_mutex);
        return m_cache.count();
    }

private:
    mutable std::mutex m_mutex;
    // QCache::object() reorders its list: it is changed under the lock even in reads.
    mutable QCache<Key, Value> m_cache;
};

}  // namespace os
