#pragma once

#include <kvr_hw/analog_input.h>

#include <QJsonObject>
#include <QString>

// An input of the stream driver. Besides the front-end parameters of its base
// it shows the state the zevaziru service reports for the channel (the ADC's
// serial number and port, the port state, whether the ADC is online) as four
// read-only settings entries, marks its icon by the port state and announces
// every change with parameter_changed(). Its setters and settings() run on the
// driver's GUI thread; the data thread never touches them.
class Rivulet_analog_input : public kvr::hw::analog_input
{
public:
    Rivulet_analog_input(QString name, kvr::device* device);
    ~Rivulet_analog_input() override;

    QJsonObject settings() const override;

    int adc_sn() const { return adcSN; }
    QString port_state() const { return portState; }
    int adc_port() const { return adcPort; }
    bool adc_online() const { return adcOnline; }

    // Each stores a differing value and announces it; an equal one does nothing.
    void setAdcSN(int value);
    void setAdcPort(int value);
    void setAdcOnline(bool value);
    // "UNDEFINED" and the known states also switch the icon; another text is
    // stored with the icon left as it was.
    void setPortState(const QString& value);

    // The icon resource a port state selects, empty for an unknown state.
    static QString icon_for(const QString& port_state);

private:
    int adcSN = 0;
    QString portState = QStringLiteral("UNDEFINED");
    int adcPort = 0;
    bool adcOnline = false;
};
