/*
 * Turns a Modbus exception code into one line of translated text. The switch picks an English
 * literal, which then serves as the key of the translation lookup.
 */
#include <kvrd/engine/io/modbus/modbus_exception_text.h>

#include <QCoreApplication>

namespace kvrd::engine::io::modbus {

QString modbus_exception_text::description(QModbusPdu::ExceptionCode code)
{
    const char* text = "Unknown Modbus exception";
    // Compared as plain integers; a code without a case, such as 9, keeps the general text set
    // above.
    switch (static_cast<int>(code)) {
    case 1:
        text = "Illegal function: requested operation is not supported";
        break;
    case 2:
        text = "Illegal data address: register address or range is not available";
        break;
    case 3:
        text = "Illegal data value: request contains an invalid value";
        break;
    case 4:
        text = "Server device failure: device could not execute the request";
        break;
    case 5:
        text = "Acknowledge: request accepted, processing requires more time";
        break;
    case 6:
        text = "Server device busy: retry later";
        break;
    case 7:
        text = "Negative acknowledge: programming request could not be completed";
        break;
    case 8:
        text = "Memory parity error: device memory consistency check failed";
        break;
    case 10:
        text = "Gateway path unavailable: gateway could not route the request";
        break;
    case 11:
        text = "Gateway target device failed to respond";
        break;
    case 255:
        text = "Extended exception: consult device diagnostics";
        break;
    default:
        break;
    }
    // The lookup matches the context and the exact English text, so rewording a literal above
    // without its catalogue entry makes the English appear. It runs on each call and so follows
    // the translators installed at that moment.
    return QCoreApplication::translate("kvrd::engine::io::modbus::modbus_exception_text", text);
}

} // namespace kvrd::engine::io::modbus
