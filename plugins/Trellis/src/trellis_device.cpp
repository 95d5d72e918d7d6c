#include "trellis_device.h"

#include <kvr_core/device.h>

#include <QHostAddress>
#include <QSet>
#include <QThread>

namespace {

constexpr int maxSerial = 65535;

// One end of a range "N-M": a decimal number from 1 to maxSerial.
bool readRangeEnd(const QString& piece, int& value)
{
    bool ok = false;
    value = piece.trimmed().toInt(&ok, 10);
    return ok && value >= 1 && value <= maxSerial;
}

// Qt reads "010" as octal and "0x7f" as hexadecimal inside an IPv4 address.
bool hasNonDecimalComponent(const QString& address)
{
    for (const QStringView component : QStringView(address).split(u'.')) {
        if (component.size() > 1 && component.front() == u'0')
            return true;
    }
    return false;
}

// An IPv4 address as Qt reads it, in dotted decimal.
bool readAddress(const QString& part, QString& address)
{
    if (hasNonDecimalComponent(part))
        return false;
    QHostAddress host;
    if (!host.setAddress(part) || host.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    address = host.toString();
    return true;
}

} // namespace

Trellis_device::Trellis_device(QObject* parent)
    : kvr::hw::adc(parent, true), m_statusText(tr("Not connected"))
{
    set_channel_count(0);
}

Trellis_device::~Trellis_device() = default;

QString Trellis_device::logicalId() const
{
    return uuid().toString(QUuid::WithoutBraces);
}

QString Trellis_device::type() const
{
    return QStringLiteral("Trellis");
}

bool Trellis_device::parseSelectors(const QString& id, QList<QString>& selectors)
{
    selectors.clear();
    QSet<QString> seen;
    const auto add = [&](const QString& selector) {
        if (selectors.size() >= maxSelectors || seen.contains(selector))
            return false;
        seen.insert(selector);
        selectors.append(selector);
        return true;
    };

    for (const QString& raw : id.split(u',', Qt::KeepEmptyParts)) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            return false;
        if (part.contains(u'-')) {
            const QStringList pieces = part.split(u'-', Qt::KeepEmptyParts);
            int first = 0;
            int last = 0;
            if (pieces.size() != 2 || !readRangeEnd(pieces[0], first) || !readRangeEnd(pieces[1], last))
                return false;
            const int step = first <= last ? 1 : -1;
            for (int serial = first;; serial += step) {
                if (!add(QString::number(serial)))
                    return false;
                if (serial == last)
                    break;
            }
            continue;
        }
        bool number = false;
        const int serial = part.toInt(&number, 10);
        if (number) {
            if (serial < 0 || serial > maxSerial || !add(QString::number(serial)))
                return false;
            continue;
        }
        QString address;
        if (!readAddress(part, address) || !add(address))
            return false;
    }
    return !selectors.isEmpty();
}

bool Trellis_device::start(QString id, double rate)
{
    Q_UNUSED(rate);
    if (QThread::currentThread() != thread())
        return false;
    QList<QString> list;
    if (!parseSelectors(id, list)) {
        fail(tr("Invalid or duplicate ADC selectors"));
        return false;
    }
    fail(tr("Cluster acquisition is not available in this build"));
    return false;
}

void Trellis_device::fail(const QString& text)
{
    m_statusText = text;
    kvr_device()->set_status(3);
}
