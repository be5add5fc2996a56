#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>

class QWidget;

namespace os::web {

class HybridViewController;

// One command call of a page: the command's name, its arguments as the page
// passed them (read by position) and the id the reply goes back to.
struct PluginCall {
    QString command;
    QJsonArray arguments;
    QString callbackId;

    // Argument `index`, or an undefined value when the page passed fewer.
    QJsonValue argument(int index) const { return index < arguments.size() ? arguments.at(index) : QJsonValue(QJsonValue::Undefined); }
};

// A plug-in's reply: success (no value, a text, an object or an array) or
// error (no value, or a text saying why). The page's success or error
// callback receives the value (undefined when there is none).
class PluginResult {
public:
    enum class Status { Ok, Error };

    static PluginResult ok() { return PluginResult(Status::Ok, QJsonValue(QJsonValue::Undefined)); }
    static PluginResult ok(const QString& text) { return PluginResult(Status::Ok, text); }
    static PluginResult ok(const QJsonObject& object) { return PluginResult(Status::Ok, object); }
    static PluginResult ok(const QJsonArray& array) { return PluginResult(Status::Ok, array); }
    static PluginResult error() { return PluginResult(Status::Error, QJsonValue(QJsonValue::Undefined)); }
    static PluginResult error(const QString& message) { return PluginResult(Status::Error, message); }

    Status status() const { return m_status; }
    bool isOk() const { return m_status == Status::Ok; }
    // Undefined when the reply carries no value.
    QJsonValue value() const { return m_value; }

private:
    PluginResult(Status status, QJsonValue value) : m_status(status), m_value(std::move(value)) {}
    Status m_status;
    QJsonValue m_value;
};

// The base of the container's plug-ins. A page controller keeps one instance
// of each of its plug-ins for its life (Qt parent: the controller); a page
// reaches it under its feature name. Commands arrive on the main thread.
//
// A subclass either registers its commands by name (registerCommand) or
// overrides execute(). Replies may be sent at any later time; each callback
// id is answered once (later replies to the same id are dropped), and a
// reply for a page that has gone away is dropped.
class Plugin : public QObject {
    Q_OBJECT
public:
    explicit Plugin(QObject* parent = nullptr);
    ~Plugin() override;

    // Runs one call. The default runs the command registered under the
    // call's name, or replies an error naming the unknown command.
    virtual void execute(const PluginCall& call);

    // Replies to the call with `callbackId`.
    void sendResult(const PluginResult& result, const QString& callbackId);

    // The page controller that runs the calling page (null once it has gone).
    HybridViewController* viewController() const { return m_controller.data(); }
    // Its web view (null while there is none).
    QWidget* webView() const;
    // The feature name the plug-in is registered under.
    QString featureName() const { return m_featureName; }

    bool hasCommand(const QString& name) const { return m_commands.count(name) != 0; }

protected:
    using Command = std::function<void(const PluginCall&)>;
    void registerCommand(const QString& name, Command command);

    // Called once the plug-in belongs to a page controller.
    virtual void pluginInitialize() {}

private:
    friend class HybridViewController;
    void attach(HybridViewController* controller, const QString& featureName);

    QPointer<HybridViewController> m_controller;
    QString m_featureName;
    std::map<QString, Command> m_commands;
};

}  // namespace os::web
