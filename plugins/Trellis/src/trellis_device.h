#pragma once

#include <kvr_hw/adc.h>

#include <QList>
#include <QString>

// The driver of one cluster of ADC units: what Trellis::create_adc returns.
//
// Identity. type() is "Trellis"; logicalId() is the driver base's device UUID
// without braces, in lower case: it is saved with the device element and binds
// saved module settings to this driver from one program run to the next.
//
// Device id. start(id, rate) takes a comma-separated list of unit selectors:
// serial numbers (0..65535), ranges of serials "N-M" (1..65535 at both ends,
// descending when N > M) and IPv4 addresses. parseSelectors() turns it into
// normalised selectors: serials in decimal without leading zeros, addresses in
// dotted decimal. At most maxSelectors after range expansion, no two equal; the
// first one names the master unit. An address component with a leading zero
// or a "0x" prefix is refused: Qt would read it as octal or hexadecimal and
// reach another host than the one written.
//
// Acquisition is not part of this driver yet: start() refuses every id, an
// invalid one with status 3 and "Invalid or duplicate ADC selectors".
class Trellis_device : public kvr::hw::adc
{
    Q_OBJECT

public:
    static constexpr int maxSelectors = 32;

    explicit Trellis_device(QObject* parent = nullptr);
    ~Trellis_device() override;

    QString logicalId() const;
    // The cluster status text that the settings show.
    QString statusText() const { return m_statusText; }

    // True when id is valid; selectors then holds at least one entry. On
    // false its content is undefined.
    static bool parseSelectors(const QString& id, QList<QString>& selectors);

public slots:
    // rate is not used: the rate comes from the cluster.
    bool start(QString id, double rate) override;
    QString type() const override;

private:
    void fail(const QString& text);

    QString m_statusText;
};
