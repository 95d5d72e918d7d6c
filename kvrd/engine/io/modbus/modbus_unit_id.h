#pragma once

#include <QJsonValue>

#include <cmath>
#include <optional>

namespace kvrd::engine::io::modbus {

// The unit identifier of a configuration: 255 when the key is absent, otherwise a
// JSON number with an integral value 0..255; anything else (null, text) is refused.
inline std::optional<int> unitIdentifier(const QJsonValue& value)
{
    if (value.isUndefined())
        return 255;
    const double number = value.isDouble() ? value.toDouble() : -1.0;
    if (number < 0 || number > 255 || std::trunc(number) != number)
        return std::nullopt;
    return static_cast<int>(number);
}

} // namespace kvrd::engine::io::modbus
