#pragma once

#include <QModbusReply>

#include <optional>

namespace kvrd::engine::io::modbus {

// The exception code of a reply that ended with an exception response.
//
// Qt reports an exception response as a protocol error whose raw result holds the
// one-byte exception PDU. The PDU's own inline accessors are not used: they load its
// function-code enumerator, which holds the code with the exception bit set, outside
// the enumeration's range.
inline std::optional<int> exceptionCodeOf(const QModbusReply& reply)
{
    if (reply.error() != QModbusDevice::ProtocolError)
        return std::nullopt;
    const QByteArray data = reply.rawResult().data();
    if (data.size() != 1)
        return std::nullopt;
    return int(quint8(data.at(0)));
}

} // namespace kvrd::engine::io::modbus
