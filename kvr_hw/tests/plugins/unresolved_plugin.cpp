// A driver plug-in that needs a symbol nothing provides: it cannot be loaded.
#include <kvr_hw/hardware_interface.h>

#include <QObject>

extern "C" int kvr_test_symbol_nobody_defines;
int* const kvr_test_unresolved = &kvr_test_symbol_nobody_defines;

namespace {

class unresolved_plugin : public QObject, public kvr::hardware_interface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "kavrel.hardware" FILE "plugin.json")
    Q_INTERFACES(kvr::hardware_interface)
public:
    QString id() const override { return QString::number(*kvr_test_unresolved); }
};

} // namespace

#include "unresolved_plugin.moc"
