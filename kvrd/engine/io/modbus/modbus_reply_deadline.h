#pragma once

#include "modbus_log.h"

#include <QCoreApplication>
#include <QModbusReply>
#include <QModbusTcpClient>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace kvrd::engine::io::modbus {

// A bound on the life of one request's reply.
//
// Qt's client stops a request's time-out as soon as the header of a frame for
// that request has arrived, then waits for the rest of the frame without limit:
// a server that sends fewer bytes than its length field announces stalls the
// poll cycle or the write queue for as long as the connection lasts, and the
// missing bytes would later be taken from the next frames. A reply still open
// one time-out after the client's last try therefore ends the connection: the
// client drops its buffer and every open reply, and the reconnect timer
// connects again. The line is plain, with the register's tag.
inline void armReplyDeadline(QModbusReply* reply, QModbusTcpClient* client, const char* tag, int start)
{
    const qint64 tries = std::max(client->numberOfRetries(), 0) + 2;
    const int limit = int(std::min<qint64>(qint64(std::max(client->timeout(), 1)) * tries, INT_MAX));
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(
        deadline, &QTimer::timeout, reply, [reply, client = QPointer(client), tag, start, limit] {
            if (reply->isFinished() || !client)
                return;
            log::plain(tag,
                       QCoreApplication::translate("modbus_tcp_master",
                                                   "No complete reply within %1 ms; unit_id: %2; regAddress: "
                                                   "%3; the connection is closed.")
                           .arg(QString::number(limit), QString::number(reply->serverAddress()),
                                QString::number(start)));
            if (client->state() != QModbusDevice::UnconnectedState)
                client->disconnectDevice();
        });
    deadline->start(limit);
}

} // namespace kvrd::engine::io::modbus
