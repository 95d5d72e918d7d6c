#pragma once

#include <QGenericPlugin>

// A generic Qt plug-in that the program loads when QT_PLUGIN_PATH names its
// folder and QT_QPA_GENERIC_PLUGINS asks for "exitroad:<road>": it makes the
// ExitRoadDriver of that road inside the program's process.
class ExitRoadPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "exit_road.json")

public:
    QObject* create(const QString& key, const QString& road) override;
};
