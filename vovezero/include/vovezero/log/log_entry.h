#pragma once

#include <QString>

// One row of the application log: four texts, in the order of the panel's roles.
struct LogEntry
{
    QString level;     // "debug", "info", "warning", "error", or what a writer gave without the logger
    QString timestamp; // "dd.MM.yyyy HH:mm:ss.zzz"
    QString source;    // "qt.<category>", "application", "logger", "events" or a library's tag
    QString message;   // one line
};
