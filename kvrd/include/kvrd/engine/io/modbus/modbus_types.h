#pragma once

namespace kvrd::engine::io::modbus {

// Value type of a Modbus register entry; the numbers are part of the script interface.
// Widths in 16-bit words: int16 1, int32 2, float32 2, bool 1.
enum class ModBusTypes
{
    int16 = 0,
    int32 = 1,
    float32 = 2,
    boolean = 3, // "bool"
};

// Dynamic property of the client's QModbusTcpClient that carries the unit identifier
// (0..255) of its requests; the senders use 255 when it is not set.
inline constexpr char MODBUS_UNIT_ID_PROPERTY[] = "kvrd.modbus.unit_id";

} // namespace kvrd::engine::io::modbus
