#pragma once

#include <kvrd/kvrd_global.h>

#include <QModbusPdu>
#include <QString>

namespace kvrd::engine::io::modbus {

// Texts of the Modbus exception codes for the client's read and write error lines.
class KVRD_EXPORT modbus_exception_text
{
public:
    // Codes 1..8, 10, 11 and 255 (extended) have texts; any other gives
    // "Unknown Modbus exception".
    static QString description(QModbusPdu::ExceptionCode code);
};

} // namespace kvrd::engine::io::modbus
