#include "kvr_hw/recorder_krec.h"

#include "windows1251.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

#include <QDomDocument>
#include <QLocale>

namespace kvr::hw {

recorder_krec::recorder_krec(const std::vector<kvr::analog_data*>& channels, double prehistory_seconds,
                             QObject* parent)
    : recorder(channels, prehistory_seconds, QStringLiteral("krec"), parent)
{
}

void recorder_krec::write_header()
{
    QDataStream* s = stream();
    if (!s)
        return;
    flush_values();
    const auto number = [](double v) {
        return QString::number(v, 'g', QLocale::FloatingPointShortest);
    };
    QDomDocument doc;
    QDomElement header = doc.createElement(QStringLiteral("krec_header"));
    doc.appendChild(header);
    header.setAttribute(QStringLiteral("device"), device() ? device()->name() : QString());
    header.setAttribute(QStringLiteral("rate"), number(rate()));
    QDomElement inputs = doc.createElement(QStringLiteral("recorder"));
    header.appendChild(inputs);
    for (kvr::analog_data* ch : channels()) {
        QDomElement in = doc.createElement(QStringLiteral("input"));
        in.setAttribute(QStringLiteral("name"), ch->name());
        in.setAttribute(QStringLiteral("color"), ch->color());
        in.setAttribute(QStringLiteral("reference"), number(ch->reference()));
        inputs.appendChild(in);
    }
    const QByteArray bytes = windows1251::encode_xml(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>") + doc.toString(-1));
    *s << quint32(bytes.size());
    s->writeRawData(bytes.constData(), int(bytes.size()));
}

} // namespace kvr::hw
