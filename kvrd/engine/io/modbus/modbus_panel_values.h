#pragma once

#include <QJsonDocument>
#include <QJsonObject>

namespace kvrd::engine::io::modbus {

// "values" and "truncated" of a panel status: register values within a budget of
// 16382 bytes of compact {name: value} JSON. A value that does not fit is left out
// and later, shorter ones are still tried.
class panel_values
{
public:
    void add(const QString& name, const QJsonValue& value)
    {
        const qsizetype length =
            QJsonDocument(QJsonObject{{name, value}}).toJson(QJsonDocument::Compact).size();
        if (length <= budget) {
            values.insert(name, value);
            budget -= length;
        } else {
            truncated = true;
        }
    }
    void writeTo(QJsonObject& status) const
    {
        status.insert(QStringLiteral("values"), values);
        status.insert(QStringLiteral("truncated"), truncated);
    }

private:
    qsizetype budget = 16382;
    QJsonObject values;
    bool truncated = false;
};

} // namespace kvrd::engine::io::modbus
