#pragma once

#include "adc.h"
#include "kvr_hw_global.h"

#include <vector>

namespace kvr::hw {

class generator_analog_input;

// A driver without hardware: its thread computes the inputs' test signals in
// real time, one block about every 100 ms covering the wall-clock time since
// the previous one, through a threaded ring buffer. The signal time runs on
// across blocks; while suspended nothing is produced and the first block after
// resuming covers the pause. Registered with the meta-type system by its class
// name and constructible there without a parent.
class KVR_HW_EXPORT generator : public adc
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit generator(QObject* parent = nullptr);
    ~generator() override;

    analog_input* create_ai(int index) override;
    QJsonObject get_rate_setting_object() const override;

public slots:
    // Takes "channels" from an object configuration. Restarts a running generator.
    bool start(QString id, double rate) override;
    bool stop() override;
    QString type() const override;
    void get_settings(QJsonObject& settings) const override;
    void set_setting_value(const QString& name, const QVariant& value, bool& handled) override;

protected:
    void run() override;

private:
    void produce(qint64 elapsed_ms, double& t);

    std::vector<double> m_frame;
    std::vector<generator_analog_input*> m_inputs;
};

} // namespace kvr::hw

Q_DECLARE_METATYPE(kvr::hw::generator*)
