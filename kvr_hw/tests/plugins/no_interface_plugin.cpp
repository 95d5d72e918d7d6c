// Carries the driver plug-in IID, but its root object has no driver interface.
#include <QObject>

namespace {

class no_interface_plugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "kavrel.hardware" FILE "plugin.json")
};

} // namespace

#include "no_interface_plugin.moc"
