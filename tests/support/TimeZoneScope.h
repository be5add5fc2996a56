#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>
#include <ctime>

namespace tltest {

// Runs with the process's time zone set to `zone` (TZ), restored after.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_)
            previous_ = old;
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneScope() {
        if (had_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    bool had_ = false;
    QByteArray previous_;
};

}  // namespace tltest
