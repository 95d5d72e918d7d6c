#pragma once

// What the project editor asks of the recorder controller besides refresh():
// the supported device models and the configuration check of a device. Both
// go to the controller's own members through its meta-object when it offers
// them; otherwise the same rules are applied here (the model list read from
// the program's driver list resource).

#include <QByteArray>
#include <QString>
#include <QStringList>

class QObject;

namespace vovezero::editor {

// The driver list resource of the UI module.
inline constexpr char hardwareDriversResource[] = ":/qt/qml/Kvrd/Vovezero/config/hardware-drivers.txt";

// The non-empty trimmed lines of the driver list, without repeats, in file order.
QStringList supportedDeviceModels(const QObject* recorder);
// Empty when the model and identifier are usable, else the user text.
QString deviceConfigurationError(const QObject* recorder, const QString& model, const QString& identifier);

// The rules themselves, for a controller that does not answer them.
QStringList parseDriverList(const QByteArray& text);
QString configurationErrorRule(const QString& model, const QString& identifier);

} // namespace vovezero::editor
