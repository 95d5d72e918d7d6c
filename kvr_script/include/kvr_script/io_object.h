#pragma once

#include "kvr_script_global.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>

namespace kvr::scr {

// The file object of an engine, "kvr.io": one column of a delimited text file
// read into an array, arrays written as the columns of such a file.
//
// The files are UTF-8, one record a line, fields separated by one character
// (";" unless the caller gives another), without quoting or a header line. A
// separator is given as a string whose first character counts; an empty one
// means ";". Relative paths resolve against the base folder that the engine's
// owner sets (the project folder), never against the working directory;
// without a base folder they are refused. Failures are written to the log and
// answered with an empty array or false; nothing is thrown into the script.
class KVR_SCRIPT_EXPORT io_object : public QObject
{
    Q_OBJECT

public:
    explicit io_object(QObject* parent = nullptr);

    // The folder relative paths resolve against; a relative folder is made
    // absolute here. Empty: relative paths are refused. Any thread.
    void set_base_folder(const QString& folder);
    QString base_folder() const;
    // path as given when it is absolute, else under the base folder; empty
    // when it is relative and no base folder is set.
    QString resolve_path(const QString& path) const;

    // Column idx (0-based) of the lines of path from line row (0-based) on, at
    // most count values (-1: to the end). A field is a number when all of it,
    // surrounding white space aside, reads as a C-locale double, else its
    // text; a line without field idx gives an empty text. An empty line or the
    // end of the file ends the column. A count that is neither positive nor -1
    // gives an empty array.
    Q_INVOKABLE QJsonArray from_csv(const QString& path, int idx = 0,
                                    const QString& sep = QStringLiteral(";"), int row = 0,
                                    int count = -1) const;
    // The same with the members "path", "col", "sep", "row" and "count".
    Q_INVOKABLE QJsonArray from_csv(const QJsonObject& arg) const;

    // Writes the elements of array, each an array (anything else counts as an
    // empty column), as the columns of the file path, replacing it: one line a
    // row, max(1, longest column) lines, every field followed by the
    // separator. Numbers are written in their shortest exact form, strings as
    // they are, booleans as "true" or "false", anything else as nothing. The
    // file is replaced only once it has been written in full; true then.
    Q_INVOKABLE bool to_csv(const QString& path, const QJsonArray& array,
                            const QString& sep = QStringLiteral(";")) const;
    // The same with the members "path", "values" and "sep".
    Q_INVOKABLE bool to_csv(const QJsonObject& arg) const;

private:
    // The path to open, or empty (and a log line of tag) when it cannot be.
    QString resolve(const QString& path, const char* tag) const;

    mutable QMutex m_mutex;
    QString m_base_folder;
};

} // namespace kvr::scr
