#pragma once

#include <kvrd/kvrd_global.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// Checks and normalisation of the register part of a Modbus configuration.
//
// A configuration object carries "addressing" ("absolute", the default, or
// "standard"), "unit_id" and a register array: "registers" for the client
// (`slave` false), "registersArray" for the server (`slave` true). Every entry has
// "regName", "regAddress" (0..65535), "regMode" (the table) and "regType" (int16,
// int32, float32, bool; absent means int16); a client entry may be a multi-block
// ("multi" true) whose "registersArray" lists members with "regOffset" and "regType".
//
// Standard addressing numbers each table from its base (coils 1, discrete inputs
// 10001, input registers 30001, holding registers 40001) with at most 9999 registers;
// absolute addressing gives the zero-based protocol address directly.
//
// The server accepts only the exact texts "holdingRegisters" and lower-case types;
// the client accepts any letter case. Every problem becomes one message and any
// message means the configuration is not applied. All functions are pure.
namespace kvrd::engine::io::modbus::register_config_validation {

// Every problem of the configuration; empty when it is valid.
KVRD_EXPORT QList<QString> errors(const QJsonObject& configuration, bool slave);
// The addressing, address, offset, block-size and range problems (the tail of `errors`).
KVRD_EXPORT QList<QString> addressErrors(const QJsonObject& configuration, bool slave);
// Appends a message when "regType" is present and not one of the four types.
// `addressKey` is "regAddress" for entries and "regOffset" for members; `strict`
// requires the exact lower-case text.
KVRD_EXPORT void checkType(const QJsonObject& entry, const QString& path, const char* addressKey, bool strict,
                           QList<QString>& errors);
// The configuration with every top-level "regAddress" replaced by its protocol
// address (one debug line per entry); a missing register array becomes empty.
KVRD_EXPORT QJsonObject normalized(QJsonObject configuration, bool slave);
// Table base of a mode in standard notation, -1 for an unknown mode.
KVRD_EXPORT int base(const QString& mode);
// A configured value as shown in messages: compact JSON, "<missing>" when absent.
KVRD_EXPORT QString valueText(const QJsonValue& value);
// Register count of an entry's type.
KVRD_EXPORT int width(const QJsonObject& entry);

} // namespace kvrd::engine::io::modbus::register_config_validation
