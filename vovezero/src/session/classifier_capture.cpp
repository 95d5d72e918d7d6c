/*
 * Records live channel readings as rows of a semicolon-separated CSV file. A capture runs exactly
 * while the file is open: start() checks the request, creates the file and writes the header, then
 * ingest() turns each accepted vector into one row. It ends through stop(), reached by a call, the
 * time limit or the row limit, or through fail() on a write error; both stop the timer, close the
 * file and leave a status text. Changes of status are announced with changed().
 */
#include "vovezero/session/classifier_capture.h"

#include "vovezero/classifier/csv_line.h"
#include "vovezero/recorder/recorder_controller.h"

#include <QDateTime>
#include <QSet>

#include <chrono>
#include <cmath>

namespace {

const QString waitingVectorText = QStringLiteral("Ожидание нового полного вектора от прибора.");
const QString staleText = QStringLiteral("Нет новых данных прибора; запись в ожидании.");
const QString waitingPortsText = QStringLiteral("Ожидание корректных данных всех выбранных портов.");

QVariantMap refusal(const QString& text)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), text}};
}

// A finite integral number within int.
bool toInteger(const QVariant& value, int& out)
{
    // The range check has to precede the cast, since converting an out-of-range double to int is
    // undefined. 7.0 gives 7, while 2.5, NaN and 3e9 are refused and leave out untouched.
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 2147483647.0)
        return false;
    out = int(v);
    return true;
}

// A monotonic clock, so that setting the system time neither stretches nor shortens the gap
// between rows.
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

ClassifierCapture::ClassifierCapture(QObject* parent) : QObject(parent), m_timer(this), m_clock(steadyMs)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ClassifierCapture::stop);
}

// Returns an empty string on success. It indexes sources by the position in names, so the caller
// must have checked that both lists have the same length.
QString ClassifierCapture::validate(const QVariantList& names, const QVariantList& sources,
                                    QStringList& cleanNames, std::vector<Source>& parsed) const
{
    static const QSet<QString> metrics{QStringLiteral("value"), QStringLiteral("rms"),
                                       QStringLiteral("minimum"), QStringLiteral("maximum")};
    // Seeded with the header's first column, so a parameter called "Time" is refused as a
    // duplicate; names are compared case-folded.
    QSet<QString> folded{QStringLiteral("time")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = names[i].toString().trimmed();
        const QVariantMap source = sources[i].toMap();
        Source s{0, source.value(QStringLiteral("metric")).toString()};
        const QString key = name.toCaseFolded();
        if (name.isEmpty() || name.contains(u'\n') || name.contains(u'\r') || folded.contains(key) ||
            !toInteger(source.value(QStringLiteral("port")), s.port) || s.port < 0 ||
            !metrics.contains(s.metric))
            return QStringLiteral("Задайте уникальные имена и источник каждого параметра.");
        folded.insert(key);
        cleanNames.append(name);
        parsed.push_back(std::move(s));
    }
    return {};
}

QVariantMap ClassifierCapture::start(const QString& file, const QVariantList& names,
                                     const QVariantList& sources, int maxPoints, int maxSeconds,
                                     int intervalMs)
{
    if (m_file.isOpen())
        return refusal(QStringLiteral("Запись уже выполняется."));
    if (names.isEmpty() || names.size() > 128 || names.size() != sources.size() || maxPoints < 0 ||
        maxSeconds < 0 || maxSeconds > 86400 || intervalMs < 10 || intervalMs > 3600000)
        return refusal(QStringLiteral("Проверьте параметры записи, интервал и ограничения."));
    QStringList cleanNames;
    std::vector<Source> parsed;
    if (const QString error = validate(names, sources, cleanNames, parsed); !error.isEmpty())
        return refusal(error);

    const QString path = vovezero::classifier::csvLocalPath(file);
    m_file.setFileName(path);
    // NewOnly makes the open fail when the file exists, so earlier data can't be overwritten.
    if (path.isEmpty() || !m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return refusal(QStringLiteral("Выберите новый CSV-файл. Существующие файлы не перезаписываются: %1")
                           .arg(m_file.errorString()));
    m_filePath = path;
    m_count = 0;

    QByteArray header = "time";
    // Taken by value because replace() edits the name in place. Quotes are doubled: a"b becomes
    // "a""b".
    for (QString name : cleanNames)
        header += ";\"" + name.replace(u'"', QStringLiteral("\"\"")).toUtf8() + '"';
    if (!writeLine(header + '\n')) {
        fail(QStringLiteral("Не удалось записать заголовок CSV."));
        return refusal(m_status);
    }

    m_sources = std::move(parsed);
    m_rowLimit = maxPoints;
    m_intervalMs = intervalMs;
    // -1 means no row yet, which lets the first complete vector through without waiting for the
    // interval.
    m_lastRowTime = -1;
    m_clockStart = m_clock();
    m_status = waitingVectorText;
    if (maxSeconds > 0)
        m_timer.start(maxSeconds * 1000);
    emit changed();
    return {{QStringLiteral("success"), true}};
}

bool ClassifierCapture::writeLine(const QByteArray& line)
{
    // Flushed line by line, so a write error shows up at the row that caused it and not at the end
    // of the capture.
    return m_file.write(line) == line.size() && m_file.flush();
}

// The row for the live channels, or empty when some source has no valid number.
QByteArray ClassifierCapture::row(const QVariantList& channels) const
{
    QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1();
    for (const Source& source : m_sources) {
        QVariantMap found;
        for (const QVariant& channel : channels) {
            QVariantMap map = channel.toMap();
            int port = -1;
            // The first channel with the port decides, even if it turns out invalid. With no match
            // found stays empty, and the number check below rejects the row.
            if (toInteger(map.value(QStringLiteral("port")), port) && port == source.port) {
                found = std::move(map);
                break;
            }
        }
        bool ok = false;
        const double value = found.value(source.metric).toDouble(&ok);
        if (!ok || !std::isfinite(value) || !found.value(QStringLiteral("valid")).toBool())
            return {};
        // Seventeen significant digits let a double be read back exactly.
        line += ';' + QByteArray::number(value, 'g', 17);
    }
    return line + '\n';
}

void ClassifierCapture::ingest(const QVariantList& channels, bool fresh)
{
    if (!m_file.isOpen())
        return;
    if (!fresh) {
        m_status = staleText;
        emit changed();
        return;
    }
    const qint64 now = m_clock() - m_clockStart;
    // With an interval of 1000 and the last row at 5000, a vector at 5900 is dropped silently and
    // one at 6000 is written.
    if (m_lastRowTime >= 0 && now - m_lastRowTime < m_intervalMs)
        return;
    const QByteArray line = row(channels);
    // m_lastRowTime is left alone here, so the next vector is tried at once.
    if (line.isEmpty()) {
        m_status = waitingPortsText;
        emit changed();
        return;
    }
    if (!writeLine(line)) {
        fail(QStringLiteral("Ошибка записи CSV: %1").arg(m_file.errorString()));
        return;
    }
    ++m_count;
    m_lastRowTime = now;
    m_status = QStringLiteral("Записано векторов: %1.").arg(m_count);
    if (m_rowLimit > 0 && m_count >= m_rowLimit)
        stop();
    else
        emit changed();
}

int ClassifierCapture::effectiveIntervalMs(int intervalMs) const
{
    if (intervalMs < 1)
        return 0;
    constexpr int tick = RecorderController::liveIntervalMs;
    // Rounds up to a whole number of ticks: for a tick of 100, 250 would give 300 and 300 stays
    // 300. The sum is widened because adding to a large int could overflow.
    return int((qint64(intervalMs) + tick - 1) / tick * tick);
}

void ClassifierCapture::stop()
{
    m_timer.stop();
    if (!m_file.isOpen())
        return;
    // Flushed before closing so that a failure is reported instead of the success text.
    if (!m_file.flush()) {
        fail(QStringLiteral("Не удалось завершить запись CSV."));
        return;
    }
    m_file.close();
    m_status = QStringLiteral("Запись завершена. Векторов: %1.").arg(m_count);
    emit changed();
}

void ClassifierCapture::fail(const QString& message)
{
    m_timer.stop();
    m_file.close();
    m_status = message;
    emit changed();
}
