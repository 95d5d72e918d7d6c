#pragma once
// Shared by the sync records: their log lines and their one JSON serialisation.

#include <QByteArray>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTime>

namespace kvrd::data::sync::record_support {

// The time of day that opens every debug line of the records.
inline QString now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

// A debug line of the default category, unquoted.
inline void debug(const QString& line)
{
    qDebug().noquote() << line;
}

// "[SYNC][<record>] <text>" at warning level.
inline void warning(QStringView record, const QString& text)
{
    qWarning().noquote() << QStringLiteral("[SYNC][%1] %2").arg(record, text);
}

// Compact UTF-8 JSON; the object type keeps its keys sorted, so equal objects
// give equal bytes whatever order their keys were inserted in.
inline QByteArray compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace kvrd::data::sync::record_support
