#pragma once
// Log lines of the DOCX writer: "HH:mm:ss [docx_creator] message", then the
// values streamed after it (texts quoted, numbers plain).

#include <QDebug>
#include <QTime>

namespace kvrd::exports {

inline QDebug docx_log(const char* message)
{
    QDebug line = qDebug();
    line.noquote() << QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) << "[docx_creator]"
                   << message;
    line.quote();
    return line;
}

} // namespace kvrd::exports
