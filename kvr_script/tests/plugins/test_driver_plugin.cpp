// A driver plug-in for the script tests: a synchronous driver whose blocks the
// test delivers in the thread of its choice through feed().
#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_hw/adc.h>
#include <kvr_hw/hardware_interface.h>

#include <QObject>

#include <vector>

namespace {

class test_driver : public kvr::hw::adc
{
    Q_OBJECT
public:
    explicit test_driver(QObject* parent) : adc(parent, true) {}
    ~test_driver() override { stop(); }

    // Two inputs named "a" and "b"; blocks of 0.1 s at the given rate.
    bool start(QString id, double rate) override
    {
        set_id(id);
        set_channel_count(2);
        set_ai();
        kvr_device()->set_name(id);
        kvr_device()->set_id(id);
        set_rate(rate);
        kvr_device()->ai(0)->set_name(QStringLiteral("a"));
        kvr_device()->ai(1)->set_name(QStringLiteral("b"));
        kvr_device()->set_status(2);
        return true;
    }
    QString type() const override { return QStringLiteral("script_test"); }

public slots:
    // Frames of the value in both inputs, delivered in the calling thread.
    void feed(int frames, double value)
    {
        std::vector<double> samples(size_t(frames) * 2, value);
        set_ai_data(samples.data(), int(samples.size()));
    }

protected:
    void run() override {}
};

class test_driver_plugin : public QObject, public kvr::hardware_interface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "kavrel.hardware" FILE "plugin.json")
    Q_INTERFACES(kvr::hardware_interface)
public:
    QString id() const override { return QStringLiteral("script_test"); }
    kvr::hw::adc* create_adc(QObject* parent) override { return new test_driver(parent); }
};

} // namespace

#include "test_driver_plugin.moc"
