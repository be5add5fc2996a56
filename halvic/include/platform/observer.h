// Observers of the core: told once about a topic, then dropped by the
// notifier ("DnsManager", "HttpProxyManager", "HttpProxyInfoGetterFile").
#ifndef HALVIC_PLATFORM_OBSERVER_H
#define HALVIC_PLATFORM_OBSERVER_H

class IObserver {
public:
    // The topic text and a topic-specific record, valid during the call only.
    virtual void OnObserve(const char* inTopic, void* inData) = 0;

protected:
    virtual ~IObserver() = default;
};

#endif
