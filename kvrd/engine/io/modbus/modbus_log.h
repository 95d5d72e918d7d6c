#pragma once
// Log lines of the Modbus classes: the local time "HH:mm:ss", a tag in square
// brackets, then the parts separated by single spaces.

#include <QDebug>
#include <QTime>

namespace kvrd::engine::io::modbus::log {

inline QString now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

// A debug stream that already holds the time and the tag; the parts streamed
// after it are quoted as Qt's debug stream quotes strings.
inline QDebug debug(const char* tag)
{
    QDebug stream = qDebug();
    stream.noquote() << now() << tag;
    stream.quote();
    return stream;
}

inline QDebug warning(const char* tag)
{
    QDebug stream = qWarning();
    stream.noquote() << now() << tag;
    stream.quote();
    return stream;
}

// An exception code as two lower-case hexadecimal digits.
inline QString exceptionHex(int code)
{
    return QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0'));
}

// A plain line: time, tag and one text, nothing quoted.
inline void plain(const char* tag, const QString& text)
{
    qDebug().noquote() << now() << tag << text;
}

inline void plainWarning(const char* tag, const QString& text)
{
    qWarning().noquote() << now() << tag << text;
}

} // namespace kvrd::engine::io::modbus::log
