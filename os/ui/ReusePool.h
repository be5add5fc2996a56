#pragma once

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace os {

// The views a scrolling list keeps for reuse, by key (a reuse identifier,
// or a kind and identifier), and the factories that make new ones. The
// pool owns the waiting views; the list owns those in view.
template <class View, class Key = QString>
class ReusePool {
public:
    using Factory = std::function<View*(const QString& reuseIdentifier)>;

    ReusePool() = default;
    ~ReusePool() {
        for (auto& [key, views] : m_waiting) {
            for (View* view : views)
                delete view;
        }
    }
    ReusePool(const ReusePool&) = delete;
    ReusePool& operator=(const ReusePool&) = delete;

    // A null factory takes the registration back.
    void registerFactory(const Key& key, Factory factory) {
        if (factory)
            m_factories[key] = std::move(factory);
        else
            m_factories.erase(key);
    }
    const Factory* factoryFor(const Key& key) const {
        const auto it = m_factories.find(key);
        return it == m_factories.end() ? nullptr : &it->second;
    }

    // A new view from the key's factory; null, with a warning naming the
    // list, for a key never registered.
    View* makeNew(const Key& key, const QString& reuseIdentifier, const char* listName) const {
        const Factory* factory = factoryFor(key);
        if (!factory) {
            qWarning("%s: no cell registered for the reuse identifier \"%s\"", listName, qPrintable(reuseIdentifier));
            return nullptr;
        }
        return (*factory)(reuseIdentifier);
    }

    // A waiting view of the key, prepared for reuse; null when none waits.
    View* take(const Key& key) {
        const auto it = m_waiting.find(key);
        if (it == m_waiting.end() || it->second.empty())
            return nullptr;
        View* view = it->second.back();
        it->second.pop_back();
        view->prepareForReuse();
        return view;
    }

    // Takes a view out of the list into the waiting ones. One without a
    // reuse identifier cannot be asked for again: it goes, but later, as it
    // may be handling the touch that led here.
    // A list may keep a waiting view in place, hidden: taking a widget out
    // of its parent and putting it back (at its place in the stacking
    // order) costs more than the rest of reusing it.
    void recycle(View* view, const Key& key, bool keepInPlace = false) {
        if (view->reuseIdentifier().isEmpty()) {
            view->removeFromSuperview();
            view->deleteLater();
            return;
        }
        if (keepInPlace)
            view->setHidden(true);
        else
            view->removeFromSuperview();
        m_waiting[key].push_back(view);
    }

    // A view handed back to the list without being taken (a data source
    // may return one it kept) is no longer waiting.
    void forget(View* view) {
        for (auto& [key, views] : m_waiting)
            views.erase(std::remove(views.begin(), views.end(), view), views.end());
    }

    int waitingCount() const {
        int count = 0;
        for (const auto& [key, views] : m_waiting)
            count += int(views.size());
        return count;
    }

private:
    std::map<Key, Factory> m_factories;
    std::map<Key, std::vector<View*>> m_waiting;
};

}  // namespace os
