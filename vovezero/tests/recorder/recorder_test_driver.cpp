// The test-double driver plug-in of the recorder controller's tests, built as
// "libw420.so" (a working driver) and as "libni.so" (its create_adc answers
// null). Its behaviour comes from the device identifier, comma-separated:
//   <n>          the channel count (default 2)
//   ok           the device reports OK from start() (else it stays IDLE)
//   init_failed  the device reports INIT_FAILED from start()
//   rate=<r>     the rate the driver takes instead of the project's
//   unnamed      the inputs have empty names
//   stream       a thread delivers blocks at full speed until the driver stops
// Its inputs report a stream input's states ("91_adcOnline", "90_portState")
// once a test sets them with set_parameter(port, "ONLINE|IEPE_OPEN").
// Otherwise the test drives it through the driver base: the status of its
// kvr_device() and blocks through set_ai_data() (synchronous ring buffer, so a
// block is delivered in the caller's thread).
#include <kvr_core/device.h>
#include <kvr_hw/adc.h>
#include <kvr_hw/analog_input.h>
#include <kvr_hw/hardware_interface.h>

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <vector>

namespace {

class recorder_test_input : public kvr::hw::analog_input
{
public:
    recorder_test_input(const QString& name, kvr::device* device) : analog_input(name, false, false, device)
    {
    }

    QJsonObject settings() const override
    {
        QJsonObject s = analog_input::settings();
        if (!online.isEmpty()) {
            s.insert(QStringLiteral("91_adcOnline"), QJsonObject{{QStringLiteral("value"), online}});
            s.insert(QStringLiteral("90_portState"), QJsonObject{{QStringLiteral("value"), portState}});
        }
        return s;
    }

    QString online;
    QString portState;
};

class recorder_test_driver : public kvr::hw::adc
{
    Q_OBJECT
public:
    recorder_test_driver() : adc(nullptr, true) {}
    ~recorder_test_driver() override { recorder_test_driver::stop(); }

    bool start(QString id, double rate) override
    {
        int channels = 2;
        int status = -1;
        bool unnamed = false;
        m_stream = false;
        for (const QString& token : id.split(u',', Qt::SkipEmptyParts)) {
            bool number = false;
            const int n = token.toInt(&number);
            if (number)
                channels = n;
            else if (token == QLatin1String("ok"))
                status = 2;
            else if (token == QLatin1String("init_failed"))
                status = 3;
            else if (token.startsWith(QLatin1String("rate=")))
                rate = token.mid(5).toDouble();
            else if (token == QLatin1String("unnamed"))
                unnamed = true;
            else if (token == QLatin1String("stream"))
                m_stream = true;
        }
        set_id(id);
        set_channel_count(channels);
        set_ai();
        set_rate(rate);
        apply_config();
        if (unnamed)
            for (int i = 0; i < channels; ++i)
                ai(i)->set_name(QString());
        if (m_stream) {
            set_running_flag(true);
            start_thread(QThread::NormalPriority);
        }
        if (status >= 0)
            kvr_device()->set_status(status);
        return true;
    }

    QString type() const override { return QStringLiteral("recorder_test_driver"); }

    kvr::hw::analog_input* create_ai(int index) override
    {
        return new recorder_test_input(QStringLiteral("intput %1").arg(index), kvr_device());
    }

    void set_parameter(int idx, const QVariant& value) override
    {
        auto* input = static_cast<recorder_test_input*>(ai(idx));
        if (!input)
            return;
        const QStringList parts = value.toString().split(u'|');
        input->lock_device();
        input->online = parts.value(0);
        input->portState = parts.value(1);
        input->unlock_device();
    }

protected:
    void run() override
    {
        std::vector<double> block(size_t(channel_count()) * 64, 0.25);
        while (is_running_flag()) {
            set_ai_data(block.data(), int(block.size()));
            usleep(200);
        }
    }

private:
    bool m_stream = false;
};

class recorder_test_plugin : public QObject, public kvr::hardware_interface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "kavrel.hardware" FILE "recorder_test_driver.json")
    Q_INTERFACES(kvr::hardware_interface)
public:
    QString id() const override { return QStringLiteral(RECORDER_TEST_DRIVER_ID); }
    kvr::hw::adc* create_adc(QObject* parent) override
    {
        Q_UNUSED(parent);
#ifdef RECORDER_TEST_DRIVER_NULL
        return nullptr;
#else
        return new recorder_test_driver;
#endif
    }
};

} // namespace

#include "recorder_test_driver.moc"
