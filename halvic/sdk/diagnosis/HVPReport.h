#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The device report of the diagnosis trail. A field without a value (none)
// is left out of the JSON.
using ReportText = std::optional<QString>;

struct HVPHardWare {
    ReportText device, cpu, mem;
};
struct HVPOs {
    ReportText type, version, apilevel;
};
struct HVPApp {
    ReportText name, version;
};
struct HVPConf {
    ReportText id, name, siteid, sitename;
};
struct HVPUser {
    ReportText id, name, role;
};

struct HVPReport {
    ReportText timeStr;
    HVPHardWare hardWare;
    HVPOs os;
    HVPApp app;
    HVPConf conf;
    HVPUser user;

    QJsonObject toJson() const;
    // The JSON pretty-printed with its line breaks removed: one line that
    // keeps the indentation blanks.
    QByteArray fileText() const;
};
