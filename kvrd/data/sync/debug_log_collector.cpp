/*
 * Captures the process's Qt log messages as lines in a bounded buffer, which takeLines empties
 * into JSON records. The message handler reads the shared state under the mutex, formats and
 * splits the message without it, then locks again to add the lines, and finally passes the message
 * on to the handler that was installed before. When a limit is reached the oldest lines go, and
 * counters carry the loss into the next takeLines. A flag per thread keeps messages logged during
 * this work out of the buffer.
 */
#include <kvrd/data/sync/debug_log_collector.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QTime>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>

namespace kvrd::data::sync {

namespace {

// Applies three times: to the lines kept of one message, to the buffer and to one takeLines
// answer.
constexpr qsizetype line_limit = 512;
constexpr qint64 weight_limit = 1048576;
constexpr qsizetype text_limit = 4096;
constexpr qsizetype category_limit = 128;
// A flat charge per line, so even an empty line has weight.
constexpr qint64 line_overhead = 256;

struct log_line
{
    QByteArray text;
    QByteArray category;
    QByteArray timestamp;
    QtMsgType severity = QtDebugMsg;
    // Fixed before the line enters the buffer; eviction subtracts this same number, so changing it
    // later would falsify totalWeight.
    qint64 weight = 0;
};

// The mutex guards all other members. totalWeight is the sum of the weights in buffer and has to
// change with each push and pop.
struct collector_state
{
    std::mutex mutex;
    std::deque<log_line> buffer;
    qint64 totalWeight = 0;
    quint64 lost = 0;
    quint64 truncated = 0;
    // Tells the handler whether collection was switched off or restarted while it worked without
    // the mutex.
    quint64 generation = 0;
    QtMessageHandler previous = nullptr;
    bool installed = false;
    bool enabled = false;

    // Leaves generation, previous and the two flags alone; the caller holds the mutex.
    void reset()
    {
        buffer.clear();
        totalWeight = 0;
        lost = 0;
        truncated = 0;
    }
};

// The lines of one message with what was lost or cut while building them.
struct batch
{
    std::deque<log_line> lines;
    qint64 weight = 0;
    quint64 lost = 0;
    quint64 truncated = 0;
};

thread_local bool recursing = false;

// Set for the lifetime of the object, cleared on every way out.
struct recursion_guard
{
    // The destructor clears the flag without restoring an earlier value, so guards must not nest.
    // Both users return early when the flag is set.
    recursion_guard() { recursing = true; }
    ~recursion_guard() { recursing = false; }
    recursion_guard(const recursion_guard&) = delete;
    recursion_guard& operator=(const recursion_guard&) = delete;
};

collector_state& state()
{
    // Never destroyed: threads may still log while the process exits.
    static collector_state* const instance = new collector_state;
    return *instance;
}

void addSaturating(quint64& counter, quint64 amount)
{
    // Compares with the room left, because the sum itself could wrap: 2 below the maximum, adding
    // 5 gives the maximum.
    counter = amount > std::numeric_limits<quint64>::max() - counter ? std::numeric_limits<quint64>::max()
                                                                     : counter + amount;
}

void stderrLine(const QString& text)
{
    QByteArray bytes = text.toLocal8Bit();
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void localOutput(QtMessageHandler previous, QtMsgType type, const QMessageLogContext& context,
                 const QString& message, const QString& formatted)
{
    // The previous handler gets the raw message, as it may apply the message pattern itself.
    if (previous)
        previous(type, context, message);
    else
        stderrLine(formatted);
}

QByteArray utcTimestamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
}

// The first `limit` UTF-16 code units, one fewer when the cut would leave the
// high half of a surrogate pair behind.
QStringView leadingUnits(QStringView text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // With a limit of 128 and a pair at units 127 and 128, the result has 127 units.
    if (limit > 0 && text[limit - 1].isHighSurrogate() && text[limit].isLowSurrogate())
        --limit;
    return text.left(limit);
}

// At most 4096 UTF-8 bytes of the line, cut before a character start.
QByteArray lineText(QStringView line, bool& truncated)
{
    truncated = line.size() > text_limit;
    // The first cut bounds the conversion, but 4096 units can still take up to 12288 bytes, hence
    // the second cut below.
    QByteArray bytes = leadingUnits(line, text_limit).toUtf8();
    if (bytes.size() > text_limit) {
        qsizetype end = text_limit;
        // Steps back over continuation bytes. For 2000 euro signs of 3 bytes each, byte 4096 lies
        // inside the character starting at 4095, so 4095 bytes remain, which is 1365 whole signs.
        while (end > 0 && (uchar(bytes[end]) & 0xC0) == 0x80)
            --end;
        bytes.truncate(end);
        truncated = true;
    }
    // Weight is taken from the capacity, and truncate may keep the larger allocation; squeezing
    // avoids charging for bytes that were cut.
    bytes.squeeze();
    return bytes;
}

// The lines of the formatted text; the part after the last line end is
// always one.
QList<QStringView> splitLines(QStringView text)
{
    // "a\r\nb\n" gives "a", "b" and an empty line. The views point into the text, which has to
    // outlive the list.
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    lines.append(text.sliced(start));
    return lines;
}

batch collect(QtMsgType type, const QMessageLogContext& context, const QString& formatted)
{
    batch result;
    QList<QStringView> lines = splitLines(formatted);
    if (lines.size() > line_limit) {
        // Keeps the end of the message: of 600 lines the first 88 are counted as lost.
        result.lost = quint64(lines.size() - line_limit);
        lines.remove(0, lines.size() - line_limit);
    }
    const QByteArray timestamp = utcTimestamp();
    const QString categoryName =
        context.category ? QString::fromUtf8(context.category) : QStringLiteral("default");
    const QByteArray category = leadingUnits(categoryName, category_limit).toUtf8();
    // The lines share one copy of the category and timestamp, yet each is charged in full, so the
    // total overstates the memory in use.
    const qint64 sharedWeight = category.capacity() + timestamp.capacity() + line_overhead;
    for (QStringView line : std::as_const(lines)) {
        bool cut = false;
        log_line entry{lineText(line, cut), category, timestamp, type, 0};
        if (cut)
            addSaturating(result.truncated, 1);
        entry.weight = entry.text.capacity() + sharedWeight;
        // Applies the weight limit within the message before the buffer is touched. A line of 4096
        // bytes weighs more than 4352, so no more than 240 of them stay.
        while (!result.lines.empty() && result.weight + entry.weight > weight_limit) {
            result.weight -= result.lines.front().weight;
            result.lines.pop_front();
            addSaturating(result.lost, 1);
        }
        result.weight += entry.weight;
        result.lines.push_back(std::move(entry));
    }
    return result;
}

// Adds a batch to the buffer, evicting the oldest lines; the caller holds the mutex.
void admit(collector_state& s, batch& lines)
{
    addSaturating(s.lost, lines.lost);
    addSaturating(s.truncated, lines.truncated);
    for (log_line& line : lines.lines) {
        // The count test uses >= because this line is still to be added. A single line weighs far
        // less than the limit, so an emptied buffer takes it.
        while (!s.buffer.empty() &&
               (qsizetype(s.buffer.size()) >= line_limit || s.totalWeight + line.weight > weight_limit)) {
            s.totalWeight -= s.buffer.front().weight;
            s.buffer.pop_front();
            addSaturating(s.lost, 1);
        }
        s.totalWeight += line.weight;
        s.buffer.push_back(std::move(line));
    }
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Something logged on this thread while it is handling a message, for instance by the previous
    // handler, goes straight to stderr. Formatting or collecting it could log again without end.
    if (recursing) {
        stderrLine(message);
        return;
    }
    const recursion_guard guard;
    collector_state& s = state();
    bool active = false;
    QtMessageHandler previous = nullptr;
    quint64 generation = 0;
    {
        // Copies what is needed and lets go of the mutex. It isn't recursive, so a previous
        // handler that called back into the collector under it would deadlock.
        const std::lock_guard lock(s.mutex);
        active = s.installed && s.enabled;
        previous = s.previous;
        generation = s.generation;
    }
    // Needed even when nothing is collected, as localOutput may print it.
    const QString formatted = qFormatLogMessage(type, context, message);
    if (active) {
        batch lines = collect(type, context, formatted);
        const std::lock_guard lock(s.mutex);
        // If collection was switched off and on again in between, both flags are true once more,
        // but the generation has moved by two. The batch is dropped, so lines from before the
        // switch don't enter the emptied buffer.
        if (s.installed && s.enabled && s.generation == generation)
            admit(s, lines);
    }
    localOutput(previous, type, context, message, formatted);
}

QLatin1StringView severityName(QtMsgType type)
{
    switch (type) {
    case QtInfoMsg:
        return QLatin1StringView("info");
    case QtWarningMsg:
        return QLatin1StringView("warning");
    case QtCriticalMsg:
        return QLatin1StringView("critical");
    case QtFatalMsg:
        return QLatin1StringView("fatal");
    case QtDebugMsg:
        break;
    }
    return QLatin1StringView("debug");
}

QJsonObject record(const QString& text, QLatin1StringView severity, const QString& category,
                   const QString& timestamp)
{
    return QJsonObject{{QStringLiteral("text"), text},
                       {QStringLiteral("severity"), severity},
                       {QStringLiteral("category"), category},
                       {QStringLiteral("timestamp"), timestamp}};
}

} // namespace

void debug_log_collector::install()
{
    collector_state& s = state();
    const std::lock_guard lock(s.mutex);
    // A second installation would store messageHandler as its own previous handler and lose the
    // real one.
    if (s.installed)
        return;
    // Runs under the mutex, so a message arriving on another thread at once waits until previous
    // is set.
    s.previous = qInstallMessageHandler(&messageHandler);
    ++s.generation;
    s.installed = true;
    s.enabled = true;
}

void debug_log_collector::uninstall()
{
    collector_state& s = state();
    const std::lock_guard lock(s.mutex);
    if (!s.installed)
        return;
    ++s.generation;
    s.installed = false;
    s.enabled = false;
    // previous stays set, so localDiagnostic and handler calls still under way can go on
    // forwarding to it.
    s.reset();
    qInstallMessageHandler(s.previous);
}

void debug_log_collector::setEnabled(bool enabled)
{
    collector_state& s = state();
    const std::lock_guard lock(s.mutex);
    if (enabled) {
        // Enabling twice changes nothing; a new generation here would discard batches that are
        // just being collected.
        if (!s.enabled) {
            ++s.generation;
            s.enabled = true;
        }
        return;
    }
    ++s.generation;
    s.enabled = false;
    s.reset();
}

QJsonArray debug_log_collector::takeLines(int maximum)
{
    // Returns before the counters are touched, so a request for no lines doesn't use up the loss
    // report.
    if (maximum < 1)
        return {};
    collector_state& s = state();
    std::deque<log_line> taken;
    quint64 lost = 0;
    quint64 truncated = 0;
    {
        const std::lock_guard lock(s.mutex);
        if (!s.enabled)
            return {};
        lost = s.lost;
        truncated = s.truncated;
        // Taken over and zeroed together with the lines, so each loss is reported once.
        s.lost = 0;
        s.truncated = 0;
        qsizetype count = std::min<qsizetype>(maximum, line_limit);
        // The notice uses one of the places: with a maximum of 10 and lines lost, 9 lines follow
        // it. With a maximum of 1 only the notice is returned, and the lines stay for the next
        // call.
        if (lost != 0 || truncated != 0)
            --count;
        count = std::min<qsizetype>(count, qsizetype(s.buffer.size()));
        for (qsizetype i = 0; i < count; ++i) {
            s.totalWeight -= s.buffer.front().weight;
            // Lines are moved out here and turned into JSON after the mutex is released, so
            // logging threads don't wait for the conversion.
            taken.push_back(std::move(s.buffer.front()));
            s.buffer.pop_front();
        }
    }
    QJsonArray records;
    if (lost != 0 || truncated != 0) {
        const QString notice =
            QCoreApplication::translate("debug_log_collector",
                                        "Local debug buffer lost %1 lines and truncated %2 lines.")
                .arg(QString::number(lost), QString::number(truncated));
        records.append(record(QStringLiteral("[SYNC][DEBUG] ") + notice, QLatin1StringView("warning"),
                              QStringLiteral("sync.debug"), QString::fromUtf8(utcTimestamp())));
    }
    for (const log_line& line : taken) {
        records.append(record(QString::fromUtf8(line.text), severityName(line.severity),
                              QString::fromUtf8(line.category), QString::fromUtf8(line.timestamp)));
    }
    return records;
}

// Prints through the previous handler or stderr and bypasses the buffer, so takeLines never
// returns this text. The guard extends that to anything the previous handler logs through Qt on
// this thread meanwhile.
void debug_log_collector::localDiagnostic(const QString& text)
{
    const QString line =
        QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" [SYNC][DEBUG] ") + text;
    if (recursing) {
        stderrLine(line);
        return;
    }
    const recursion_guard guard;
    QtMessageHandler previous = nullptr;
    {
        collector_state& s = state();
        const std::lock_guard lock(s.mutex);
        previous = s.previous;
    }
    const QMessageLogContext context(nullptr, 0, nullptr, "default");
    if (previous)
        previous(QtInfoMsg, context, line);
    else
        stderrLine(qFormatLogMessage(QtInfoMsg, context, line));
}

} // namespace kvrd::data::sync
