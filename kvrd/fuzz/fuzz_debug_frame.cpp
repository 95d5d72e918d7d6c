// Reads the input as a text frame of the debug console's WebSocket link, the
// way both clients read every received message: UTF-8 decoded to text, then
// the envelope check (size limits, one JSON object, version 1, an identifier
// as its epoch). Each member of an accepted message, and of the objects in
// its arrays (the sessions list), goes through the value forms the clients
// ask of them: identifier, resume token, integer and UUID. The input as text
// is also read as a debug service's base URL.
//
// Bounds per input: the input's length (-max_len) bounds the text, the JSON
// and the members visited (two levels deep, one pass each).

#include "debug_protocol.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

using kvrd::data::sync::debug_protocol;

void readValue(const QJsonValue& value)
{
    debug_protocol::identifier(value);
    debug_protocol::tokenValid(value);
    debug_protocol::integer(value);
    debug_protocol::integer(value, 1000);
    const QUuid uuid = debug_protocol::uuid(value);
    if (!uuid.isNull())
        debug_protocol::uuidText(uuid);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<QJsonObject> message = debug_protocol::envelope(text)) {
        for (auto it = message->constBegin(); it != message->constEnd(); ++it) {
            readValue(it.value());
            if (!it.value().isArray())
                continue;
            for (const QJsonValue& element : it.value().toArray()) {
                const QJsonObject object = element.toObject();
                for (auto member = object.constBegin(); member != object.constEnd(); ++member)
                    readValue(member.value());
            }
        }
    }
    debug_protocol::sameService(text, QStringLiteral("https://sync.example/base/"));
    return 0;
}
