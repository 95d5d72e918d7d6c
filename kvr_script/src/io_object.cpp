#include "kvr_script/io_object.h"

#include <kvr_core/logger.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStringView>

#include <algorithm>
#include <charconv>
#include <vector>

namespace kvr::scr {

namespace {

constexpr char from_tag[] = "kvr.io.from_csv";
constexpr char to_tag[] = "kvr.io.to_csv";

QChar separator_of(const QString& sep)
{
    return sep.isEmpty() ? QLatin1Char(';') : sep.front();
}

void log_error(const char* tag, const QString& text)
{
    kvr::logger::error(QString::fromLatin1(tag), text);
}

// Lines of a file without their line feed (and a carriage return before it);
// a UTF-8 byte order mark at the start of the file is dropped. The end of the
// file reads as an empty line.
class line_reader
{
public:
    explicit line_reader(QFile& file) : m_file(file) {}

    QByteArray next()
    {
        QByteArray line = m_file.readLine();
        if (line.endsWith('\n')) {
            line.chop(1);
            if (line.endsWith('\r'))
                line.chop(1);
        }
        if (m_first && line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        m_first = false;
        return line;
    }

private:
    QFile& m_file;
    bool m_first = true;
};

// Field idx of line: a number when all of it (white space aside) reads as a
// C-locale double, else its text; an empty text when the line has no such field.
QJsonValue field_of(QStringView line, QChar sep, int idx)
{
    if (idx < 0)
        return QString();
    qsizetype begin = 0;
    for (int i = 0; i < idx; ++i) {
        const qsizetype at = line.indexOf(sep, begin);
        if (at < 0)
            return QString();
        begin = at + 1;
    }
    qsizetype end = line.indexOf(sep, begin);
    if (end < 0)
        end = line.size();
    const QStringView field = line.sliced(begin, end - begin);
    bool ok = false;
    const double number = field.trimmed().toDouble(&ok);
    return ok ? QJsonValue(number) : QJsonValue(field.toString());
}

void append_value(QByteArray& out, const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Double: {
        char text[32];
        const auto r = std::to_chars(text, text + sizeof text, v.toDouble());
        out.append(text, r.ptr - text);
        break;
    }
    case QJsonValue::String:
        out.append(v.toString().toUtf8());
        break;
    case QJsonValue::Bool:
        out.append(v.toBool() ? "true" : "false");
        break;
    default:
        break;
    }
}

} // namespace

io_object::io_object(QObject* parent) : QObject(parent) {}

void io_object::set_base_folder(const QString& folder)
{
    const QString absolute = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
    const QMutexLocker locker(&m_mutex);
    m_base_folder = absolute;
}

QString io_object::base_folder() const
{
    const QMutexLocker locker(&m_mutex);
    return m_base_folder;
}

QString io_object::resolve_path(const QString& path) const
{
    if (!path.isEmpty() && !QDir::isRelativePath(path))
        return path;
    const QString base = base_folder();
    return base.isEmpty() ? QString() : QDir(base).filePath(path);
}

QString io_object::resolve(const QString& path, const char* tag) const
{
    const QString resolved = resolve_path(path);
    if (resolved.isEmpty())
        log_error(
            tag,
            QStringLiteral("error opening file %1 (a relative path, and no base folder is set)").arg(path));
    return resolved;
}

QJsonArray io_object::from_csv(const QString& path, int idx, const QString& sep, int row, int count) const
{
    QJsonArray result;
    const QString file_path = resolve(path, from_tag);
    if (file_path.isEmpty())
        return result;
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly)) {
        log_error(from_tag, QStringLiteral("error opening file ") + file_path);
        return result;
    }

    line_reader lines(file);
    QByteArray line = lines.next();
    for (int skipped = 0; skipped < row; ++skipped) {
        if (line.isEmpty())
            return result;
        line = lines.next();
    }
    if (line.isEmpty() || (count <= 0 && count != -1))
        return result;

    const QChar separator = separator_of(sep);
    qsizetype taken = 0;
    do {
        result.append(field_of(QString::fromUtf8(line), separator, idx));
        ++taken;
        line = lines.next();
    } while (!line.isEmpty() && (count == -1 || taken < count));
    return result;
}

QJsonArray io_object::from_csv(const QJsonObject& arg) const
{
    return from_csv(arg.value(QLatin1String("path")).toString(), arg.value(QLatin1String("col")).toInt(0),
                    arg.value(QLatin1String("sep")).toString(), arg.value(QLatin1String("row")).toInt(0),
                    arg.value(QLatin1String("count")).toInt(-1));
}

bool io_object::to_csv(const QString& path, const QJsonArray& array, const QString& sep) const
{
    const QString file_path = resolve(path, to_tag);
    if (file_path.isEmpty())
        return false;
    // A file is written beside its old version and renamed over it at the
    // end, so a failed write leaves the old file as it was; where no file can
    // be made beside it, it is written in place. Anything else that exists
    // (a device, a pipe) is written to, never replaced.
    const QFileInfo info(file_path);
    const bool in_place = info.exists() && !info.isFile();
    QSaveFile replacing(file_path);
    replacing.setDirectWriteFallback(true);
    QFile direct(file_path);
    QFileDevice& file = in_place ? static_cast<QFileDevice&>(direct) : replacing;
    if (info.isDir() || !(in_place ? direct.open(QIODevice::WriteOnly | QIODevice::Truncate)
                                   : replacing.open(QIODevice::WriteOnly))) {
        log_error(to_tag, QStringLiteral("error opening file ") + file_path);
        return false;
    }

    std::vector<QJsonArray> columns;
    columns.reserve(std::size_t(array.size()));
    qsizetype rows = 1;
    for (const QJsonValue& v : array) {
        columns.push_back(v.toArray());
        rows = std::max(rows, columns.back().size());
    }
    const QByteArray separator = QString(separator_of(sep)).toUtf8();

    constexpr qsizetype chunk = 1 << 16;
    QByteArray out;
    out.reserve(chunk + 256);
    bool written = true;
    for (qsizetype r = 0; r < rows && written; ++r) {
        for (const QJsonArray& column : columns) {
            if (r < column.size())
                append_value(out, column.at(r));
            out.append(separator);
        }
        out.append('\n');
        if (out.size() >= chunk || r + 1 == rows) {
            written = file.write(out) == out.size();
            out.clear();
        }
    }
    if (in_place) {
        written = written && direct.flush();
        direct.close();
    } else {
        // Flushed first: Qt 6.4's commit reports success on a cut file when
        // only its own last flush fails.
        written = written && replacing.flush() && replacing.commit();
    }
    if (!written) {
        log_error(to_tag, QStringLiteral("error writing file ") + file_path);
        return false;
    }
    return true;
}

bool io_object::to_csv(const QJsonObject& arg) const
{
    return to_csv(arg.value(QLatin1String("path")).toString(), arg.value(QLatin1String("values")).toArray(),
                  arg.value(QLatin1String("sep")).toString());
}

} // namespace kvr::scr
