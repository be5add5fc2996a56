/*
 * Runs a plug-in's commands by name and sends their replies back through the page controller it is
 * attached to.
 */
#include "os/web/Plugin.h"

#include "os/web/HybridViewController.h"


namespace os::web {

Plugin::Plugin(QObject* parent) : QObject(parent) {}

Plugin::~Plugin() = default;

void Plugin::execute(const PluginCall& call)
{
    const auto found = m_commands.find(call.command);
    if (found == m_commands.end()) {
        sendResult(PluginResult::error(QStringLiteral("unknown command: %1").arg(call.command)), call.callbackId);
        return;
    }
    found->second(call);
}

void Plugin::sendResult(const PluginResult& result, const QString& callbackId)
{
    // Once the controller has gone there is no page to answer, so a late reply is dropped.
    if (m_controller)
        m_controller->deliverResult(callbackId, result);
}

QWidget* Plugin::webView() const { return m_controller ? m_controller->webView() : nullptr; }

void Plugin::registerCommand(const QString& name, Command command) { m_commands[name] = std::move(command); }

// The controller and name are set before pluginInitialize, so an override can already use
// viewController() and featureName(). The new parent makes the controller the owner.
void Plugin::attach(HybridViewController* controller, const QString& featureName)
{
    m_controller = controller;
    m_featureName = featureName;
    setParent(controller);
    pluginInitialize();
}

}  // namespace os::web
