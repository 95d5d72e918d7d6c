// A driver plug-in whose id and driver type are set at build time, so that
// two builds of it can share an id.
#include <kvr_hw/adc.h>
#include <kvr_hw/hardware_interface.h>

#include <QObject>

namespace {

class plugin_driver : public kvr::hw::adc
{
    Q_OBJECT
public:
    explicit plugin_driver(QObject* parent) : adc(parent, true) {}
    ~plugin_driver() override { adc::stop(); }
    bool start(QString id, double rate) override
    {
        set_id(id);
        set_rate(rate);
        return true;
    }
    QString type() const override { return QStringLiteral(TEST_PLUGIN_TYPE); }

protected:
    void run() override {}
};

class test_plugin : public QObject, public kvr::hardware_interface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "kavrel.hardware" FILE "plugin.json")
    Q_INTERFACES(kvr::hardware_interface)
public:
    QString id() const override { return QStringLiteral(TEST_PLUGIN_ID); }
    kvr::hw::adc* create_adc(QObject* parent) override { return new plugin_driver(parent); }
};

} // namespace

#include "test_plugin.moc"
