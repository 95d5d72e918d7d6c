// A driver plug-in that leaves create_adc() as the interface has it.
#include <kvr_hw/hardware_interface.h>

#include <QObject>

namespace {

class no_driver_plugin : public QObject, public kvr::hardware_interface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "kavrel.hardware" FILE "plugin.json")
    Q_INTERFACES(kvr::hardware_interface)
public:
    QString id() const override { return QStringLiteral("no_driver"); }
};

} // namespace

#include "no_driver_plugin.moc"
