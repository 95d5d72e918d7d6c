#include "query_write.h"

#include <kvrd/engine/io/modbus/modbus_exception_text.h>
#include <kvrd/engine/io/modbus/modbus_types.h>

#include "modbus_log.h"
#include "modbus_reply_deadline.h"
#include "modbus_reply_exception.h"

#include <QModbusReply>
#include <QModbusTcpClient>

namespace kvrd::engine::io::modbus {

namespace {

constexpr char tag[] = "[modbus_tcp_master][query_write]";

} // namespace

query_write::query_write(QModbusTcpClient* client, QObject* parent) : QObject(parent), client(client) {}

query_write::~query_write()
{
    stop();
}

void query_write::append(QModbusDataUnit* dataUnit)
{
    if (!dataUnit || client->state() != QModbusDevice::ConnectedState)
        return;
    if (queue.contains(dataUnit))
        return;
    queue.append(dataUnit);
    if (!running) {
        running = true;
        _writeNextData();
    }
}

void query_write::_writeNextData()
{
    if (!running || queue.isEmpty() || client->state() != QModbusDevice::ConnectedState) {
        stop();
        return;
    }
    QModbusDataUnit* dataUnit = queue.takeFirst();
    const QVariant unitProperty = client->property(MODBUS_UNIT_ID_PROPERTY);
    const int unit = unitProperty.isValid() ? unitProperty.toInt() : 255;
    const int start = dataUnit->startAddress();
    QModbusReply* reply = client->sendWriteRequest(*dataUnit, unit);
    if (!reply) {
        log::plainWarning(tag, tr("Could not start write request: %1; regAddress: %2")
                                   .arg(client->errorString(), QString::number(start)));
        stop();
        return;
    }
    inFlight = reply;
    if (reply->isFinished()) {
        reply->deleteLater();
        finishWrite(reply, start);
        return;
    }
    connect(reply, &QModbusReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QModbusReply::finished, this, [this, reply, start] { finishWrite(reply, start); });
    armReplyDeadline(reply, client, tag, start);
}

void query_write::finishWrite(QModbusReply* reply, int start)
{
    if (!running || reply != inFlight)
        return;
    inFlight = nullptr;
    const QString error = reply->errorString();
    if (!error.isEmpty()) {
        if (const std::optional<int> exception = exceptionCodeOf(*reply)) {
            const auto code = QModbusPdu::ExceptionCode(*exception);
            log::plain(tag,
                       tr("Write error: %1; unit_id: %2; Modbus exception code: 0x%3 (%5); regAddress: %4")
                           .arg(error, QString::number(reply->serverAddress()), log::exceptionHex(int(code)),
                                QString::number(start), modbus_exception_text::description(code)));
        } else {
            log::plain(tag, tr("Write error: %1; unit_id: %2; regAddress: %3")
                                .arg(error, QString::number(reply->serverAddress()), QString::number(start)));
        }
    }
    if (queue.isEmpty())
        running = false;
    else
        _writeNextData();
}

void query_write::stop()
{
    running = false;
    inFlight = nullptr;
    queue.clear();
}

} // namespace kvrd::engine::io::modbus
