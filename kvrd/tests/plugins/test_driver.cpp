// The driver plug-in of the device binding tests ("kvrd_test_driver"). It has
// two inputs, applies its configuration on start, and its thread reports the
// status codes its id lists ("1,2,4"): the first at once, each further one
// after a go-ahead (numbered parameter 0), then it runs until stopped.
// Numbered parameter 1 answers how often start was called.
#include <kvr_core/device.h>
#include <kvr_hw/adc.h>
#include <kvr_hw/hardware_interface.h>

#include <QList>
#include <QObject>
#include <QSemaphore>
#include <QStringList>
#include <QVariant>

namespace {

class test_driver : public kvr::hw::adc
{
    Q_OBJECT
public:
    explicit test_driver(QObject* parent) : adc(parent, true) { set_channel_count(2); }
    ~test_driver() override { test_driver::stop(); }

    bool start(QString id, double rate) override
    {
        ++m_starts;
        if (isRunning())
            test_driver::stop();
        set_id(id);
        set_ai();
        kvr_device()->set_id(id);
        set_rate(rate);
        apply_config();
        m_codes.clear();
        for (const QString& code : id.split(QLatin1Char(','), Qt::SkipEmptyParts))
            m_codes.append(code.toInt());
        m_go.tryAcquire(m_go.available());
        set_running_flag(true);
        start_thread(QThread::NormalPriority);
        return true;
    }

    bool stop() override
    {
        set_running_flag(false);
        m_go.release();
        return adc::stop();
    }

    void get_parameter(int idx, QVariant& value) override
    {
        if (idx == 1)
            value = m_starts;
    }

    void set_parameter(int idx, const QVariant& value) override
    {
        Q_UNUSED(value);
        if (idx == 0)
            m_go.release();
    }

    QString type() const override { return QStringLiteral("test_driver"); }

protected:
    void run() override
    {
        for (qsizetype i = 0; i < m_codes.size(); ++i) {
            if (i > 0) {
                while (is_running_flag() && !m_go.tryAcquire(1, 10)) {
                }
            }
            if (!is_running_flag())
                return;
            kvr_device()->set_status(m_codes.at(i));
        }
        while (is_running_flag())
            msleep(2);
    }

private:
    QList<int> m_codes;
    QSemaphore m_go;
    int m_starts = 0;
};

class test_driver_plugin : public QObject, public kvr::hardware_interface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "kavrel.hardware" FILE "test_driver.json")
    Q_INTERFACES(kvr::hardware_interface)
public:
    QString id() const override { return QStringLiteral("kvrd_test_driver"); }
    kvr::hw::adc* create_adc(QObject* parent) override { return new test_driver(parent); }
};

} // namespace

#include "test_driver.moc"
