#include <kvrd/engine/io/modbus/register_config_validation.h>

#include "modbus_log.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kvrd::engine::io::modbus::register_config_validation {

namespace {

constexpr char context[] = "kvrd::engine::io::modbus::register_config_validation";

QString tr(const char* text)
{
    return QCoreApplication::translate(context, text);
}

QString registerKey(bool slave)
{
    return slave ? QStringLiteral("registersArray") : QStringLiteral("registers");
}

QString entryPath(const QString& key, qsizetype index)
{
    return QStringLiteral("%1[%2]").arg(key).arg(index);
}

QString memberPath(const QString& path, qsizetype index)
{
    return QStringLiteral("%1.registersArray[%2]").arg(path).arg(index);
}

// The integral value of a JSON number; nothing for other values and fractions.
// Magnitudes beyond any address are clamped so that they stay out of range.
std::optional<qint64> integral(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number)
        return std::nullopt;
    return static_cast<qint64>(std::clamp(number, -1e12, 1e12));
}

QString regName(const QJsonObject& entry)
{
    return entry.value(QLatin1String("regName")).toString();
}

bool clientModeValid(const QJsonValue& mode)
{
    if (!mode.isString())
        return false;
    const QString text = mode.toString().toLower();
    return text == QLatin1String("coils") || text == QLatin1String("discreteinputs") ||
           text == QLatin1String("inputregisters") || text == QLatin1String("holdingregisters");
}

void addModeError(const QJsonObject& entry, const QString& path, const QString& expected,
                  QList<QString>& errors)
{
    errors.append(
        tr("Invalid regMode %1 at %2, register '%3', address %4: expected %5. Configuration was not "
           "applied.")
            .arg(valueText(entry.value(QLatin1String("regMode"))), path, regName(entry),
                 valueText(entry.value(QLatin1String("regAddress"))), expected));
}

void checkMembers(const QJsonObject& entry, const QString& path, QList<QString>& errors)
{
    const QJsonValue members = entry.value(QLatin1String("registersArray"));
    if (!members.isUndefined() && !members.isArray()) {
        errors.append(
            tr("Invalid %1.registersArray: expected an array. Configuration was not applied.").arg(path));
        return;
    }
    const QJsonArray list = members.toArray();
    for (qsizetype j = 0; j < list.size(); ++j) {
        const QString member = memberPath(path, j);
        if (list.at(j).isObject())
            checkType(list.at(j).toObject(), member, "regOffset", false, errors);
        else
            errors.append(
                tr("Invalid %1: expected a register object. Configuration was not applied.").arg(member));
    }
}

void checkEntry(const QJsonObject& entry, const QString& path, bool slave, QList<QString>& errors)
{
    const QJsonValue mode = entry.value(QLatin1String("regMode"));
    if (slave) {
        if (!mode.isString() || mode.toString() != QLatin1String("holdingRegisters"))
            addModeError(entry, path, QStringLiteral("holdingRegisters"), errors);
        checkType(entry, path, "regAddress", true, errors);
        return;
    }
    if (!clientModeValid(mode))
        addModeError(entry, path, QStringLiteral("coils, discreteInputs, inputRegisters or holdingRegisters"),
                     errors);
    if (entry.value(QLatin1String("multi")).toBool())
        checkMembers(entry, path, errors);
    else
        checkType(entry, path, "regAddress", false, errors);
}

// Span of a client multi-block: the largest offset + width over its valid members.
int blockSize(const QJsonObject& entry, const QString& path, QList<QString>& errors)
{
    qint64 size = 0;
    const QJsonArray members = entry.value(QLatin1String("registersArray")).toArray();
    for (qsizetype j = 0; j < members.size(); ++j) {
        if (!members.at(j).isObject())
            continue;
        const QJsonObject member = members.at(j).toObject();
        const QJsonValue offsetValue = member.value(QLatin1String("regOffset"));
        qint64 offset = 0;
        if (!offsetValue.isUndefined()) {
            const std::optional<qint64> parsed = integral(offsetValue);
            if (!parsed || *parsed < 0 || *parsed > 65535) {
                errors.append(
                    tr("Invalid regOffset %1 at %2.registersArray[%3], register '%4': expected an integer "
                       "from 0 to 65535. Configuration was not applied.")
                        .arg(valueText(offsetValue), path, QString::number(j), regName(member)));
                continue;
            }
            offset = *parsed;
        }
        size = std::max(size, offset + width(member));
    }
    if (size < 1 || size > 65536) {
        errors.append(
            tr("Invalid multi-block size %1 at %2: expected 1 to 65536 entries. Configuration was not "
               "applied.")
                .arg(QString::number(size), path));
    }
    return static_cast<int>(size);
}

} // namespace

QList<QString> errors(const QJsonObject& configuration, bool slave)
{
    QList<QString> found;
    const QString key = registerKey(slave);
    const QJsonValue registers = configuration.value(key);
    if (!registers.isUndefined() && !registers.isArray()) {
        found.append(tr("Invalid %1: expected an array. Configuration was not applied.").arg(key));
    } else {
        const QJsonArray entries = registers.toArray();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QString path = entryPath(key, i);
            if (entries.at(i).isObject())
                checkEntry(entries.at(i).toObject(), path, slave, found);
            else
                found.append(
                    tr("Invalid %1: expected a register object. Configuration was not applied.").arg(path));
        }
    }
    found.append(addressErrors(configuration, slave));
    return found;
}

QList<QString> addressErrors(const QJsonObject& configuration, bool slave)
{
    QList<QString> found;
    const QJsonValue addressing = configuration.value(QLatin1String("addressing"));
    const bool notationValid =
        addressing.isUndefined() ||
        (addressing.isString() && (addressing.toString() == QLatin1String("standard") ||
                                   addressing.toString() == QLatin1String("absolute")));
    if (!notationValid)
        found.append(
            tr("Invalid addressing %1: expected standard or absolute. Configuration was not applied.")
                .arg(valueText(addressing)));
    const QString notation = addressing.toString(QStringLiteral("absolute"));
    const bool standard = notation == QLatin1String("standard");

    const QString key = registerKey(slave);
    const QJsonArray entries = configuration.value(key).toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries.at(i).isObject())
            continue;
        const QJsonObject entry = entries.at(i).toObject();
        const QString path = entryPath(key, i);
        qint64 size = width(entry);
        if (!slave && entry.value(QLatin1String("multi")).toBool())
            size = blockSize(entry, path, found);

        const qint64 address = integral(entry.value(QLatin1String("regAddress"))).value_or(-1);
        if (address < 0 || address > 65535) {
            found.append(
                tr("Invalid regAddress %1 at %2, register '%3': expected an integer address from 0 to "
                   "65535. Configuration was not applied.")
                    .arg(valueText(entry.value(QLatin1String("regAddress"))), path, regName(entry)));
            continue;
        }
        if (!notationValid)
            continue;
        const int tableBase = standard ? base(entry.value(QLatin1String("regMode")).toString()) : 0;
        if (tableBase < 0)
            continue;
        const qint64 limit = standard ? 9999 : 65536;
        const qint64 protocol = address - tableBase;
        if (protocol < 0 || protocol + size > limit) {
            found.append(
                tr("Invalid address range at %1, register '%2': address %3, size %4; expected %5 to %6 in "
                   "%7 addressing. Configuration was not applied.")
                    .arg(path, regName(entry), QString::number(address), QString::number(size),
                         QString::number(tableBase), QString::number(tableBase + limit - 1), notation));
        }
    }
    return found;
}

void checkType(const QJsonObject& entry, const QString& path, const char* addressKey, bool strict,
               QList<QString>& errors)
{
    const QJsonValue type = entry.value(QLatin1String("regType"));
    if (type.isUndefined())
        return;
    if (type.isString()) {
        const QString text = strict ? type.toString() : type.toString().toLower();
        if (text == QLatin1String("int16") || text == QLatin1String("int32") ||
            text == QLatin1String("float32") || text == QLatin1String("bool"))
            return;
    }
    errors.append(
        tr("Invalid regType %1 at %2, register '%3', address/offset %4: expected int16, int32, float32 "
           "or bool. Configuration was not applied.")
            .arg(valueText(type), path, regName(entry), valueText(entry.value(QLatin1String(addressKey)))));
}

QJsonObject normalized(QJsonObject configuration, bool slave)
{
    const QString notation =
        configuration.value(QLatin1String("addressing")).toString(QStringLiteral("absolute")) ==
                QLatin1String("standard")
            ? QStringLiteral("standard")
            : QStringLiteral("absolute");
    const bool standard = notation == QLatin1String("standard");
    const char* tag = slave ? "[modbus_tcp_slave][setModbusConfig]" : "[modbus_tcp_master][setModbusConfig]";

    const QString key = registerKey(slave);
    const QJsonArray entries = configuration.value(key).toArray();
    QJsonArray result;
    for (const QJsonValue& element : entries) {
        QJsonObject entry = element.toObject();
        const qint64 configured = integral(entry.value(QLatin1String("regAddress"))).value_or(0);
        const qint64 protocol =
            standard ? configured - base(entry.value(QLatin1String("regMode")).toString()) : configured;
        entry.insert(QStringLiteral("regAddress"), protocol);
        log::plain(
            tag, QStringLiteral("Register '%1': addressing %2, configured address %3, protocol address %4.")
                     .arg(regName(entry), notation, QString::number(configured), QString::number(protocol)));
        result.append(entry);
    }
    configuration.insert(key, result);
    return configuration;
}

int base(const QString& mode)
{
    const QString text = mode.toLower();
    if (text == QLatin1String("coils"))
        return 1;
    if (text == QLatin1String("discreteinputs"))
        return 10001;
    if (text == QLatin1String("inputregisters"))
        return 30001;
    if (text == QLatin1String("holdingregisters"))
        return 40001;
    return -1;
}

QString valueText(const QJsonValue& value)
{
    if (value.isUndefined())
        return QStringLiteral("<missing>");
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

int width(const QJsonObject& entry)
{
    const QString type = entry.value(QLatin1String("regType")).toString(QStringLiteral("int16")).toLower();
    return type == QLatin1String("int32") || type == QLatin1String("float32") ? 2 : 1;
}

} // namespace kvrd::engine::io::modbus::register_config_validation
