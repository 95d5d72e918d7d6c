#pragma once

#include <QDebug>
#include <QString>
#include <QTime>

// Log lines of the library: the time of day, the bracketed tag and the text,
// as Qt messages ("12:30:05 [hardware] createDevice [ generator ]").
namespace kvrd::log {

inline QString line(QStringView tag, const QString& text)
{
    // One pass: a "%" in the text is not a placeholder.
    return QStringLiteral("%1 [%2] %3").arg(QTime::currentTime().toString(), tag, text);
}

inline void debug(QStringView tag, const QString& text)
{
    qDebug().noquote() << line(tag, text);
}

inline void warning(QStringView tag, const QString& text)
{
    qWarning().noquote() << line(tag, text);
}

} // namespace kvrd::log
