#include <kvr_core/logger.h>
#include <kvr_core/thread_sanitizer.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

namespace kvr {
namespace {

// Process-wide state of the logger. Allocated once and never destroyed: when a
// process ends without shutting the logger down, its thread may still run
// while static destructors do, so nothing it touches may go away under it.
struct logger_state
{
    QFile* _log_file = new QFile;
    QString _path;
    QString _file_name;
    QThread* _thread = new QThread;
    QList<QFileInfo> log_files_list;
    // Read by check_file_size(), which any thread may call.
    std::atomic<quint32> _max_file_size{0};
    unsigned _max_last_string = 0;
    unsigned _max_index = 0;
    // Serialises initChecked(), close() and shutdown() of threads other than
    // the logger thread, so that none of them waits on a thread that another
    // one has just stopped.
    QMutex control;
};

logger_state& state()
{
    static logger_state* const s = new logger_state;
    return *s;
}

std::atomic<bool> loggerStarted{false};
std::atomic<bool> loggerShutdown{false};
std::once_flag loggerStartFlag;

[[maybe_unused]] const int log_level_type_id = qRegisterMetaType<kvr::log_level>();

constexpr qint64 read_chunk_size = 8192;

const QString& log_name_filter()
{
    static const QString filter = QStringLiteral("log_*");
    return filter;
}

// Tells whether name is a log file's name and gives its number; a number that
// does not fit 32 bits counts as 0.
bool log_file_number(const QString& name, unsigned& number)
{
    static const QRegularExpression re(QStringLiteral("^log_(\\d{4,})$"));
    const QRegularExpressionMatch m = re.match(name);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    number = m.capturedView(1).toUInt(&ok);
    if (!ok)
        number = 0;
    return true;
}

QString log_file_path(const QString& folder, unsigned index)
{
    return folder + QStringLiteral("/log_") + QString::number(index).rightJustified(4, u'0');
}

QString date_text(const QDate& d)
{
    return QString::asprintf("%02d.%02d.%04d", d.day(), d.month(), d.year());
}

QString time_text(const QTime& t)
{
    return QString::asprintf("%02d:%02d:%02d.%03d", t.hour(), t.minute(), t.second(), t.msec());
}

// Runs f in the thread of the logger instance: directly when already there,
// otherwise as a queued call that the caller waits for.
template <typename F>
void run_in_logger_thread(logger* self, F f)
{
    if (QThread::currentThread() == self->thread())
        f();
    else
        QMetaObject::invokeMethod(self, std::move(f), Qt::BlockingQueuedConnection);
}

// Holds the control mutex unless the caller is the logger thread itself,
// which does its work directly and must not wait for a caller waiting on it.
class control_lock
{
public:
    explicit control_lock(const logger* self) : locked(QThread::currentThread() != self->thread())
    {
        if (locked)
            state().control.lock();
    }
    ~control_lock()
    {
        if (locked)
            state().control.unlock();
    }
    control_lock(const control_lock&) = delete;
    control_lock& operator=(const control_lock&) = delete;

private:
    const bool locked;
};

// Collects up to wanted lines from the end of the file at path into the front
// of lines (oldest first), reading backwards in chunks. Empty lines and lone
// carriage returns are skipped and not counted.
void read_last_lines(const QString& path, unsigned& wanted, QList<QByteArray>& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;

    auto take = [&](QByteArray line) {
        if (line.isEmpty() || line == "\r")
            return;
        lines.prepend(std::move(line));
        --wanted;
    };

    qint64 pos = file.size();
    // Bytes not yet split into lines; they hold no line feed between reads.
    QByteArray pending;
    while (wanted > 0 && pos > 0) {
        const qint64 chunk = std::min(read_chunk_size, pos);
        pos -= chunk;
        if (!file.seek(pos))
            return;
        const QByteArray data = file.read(chunk);
        if (data.size() != chunk)
            return;
        pending.prepend(data);

        qsizetype end = pending.size();
        qsizetype from = data.size() - 1;
        while (wanted > 0 && from >= 0) {
            const qsizetype lf = pending.lastIndexOf('\n', from);
            if (lf < 0)
                break;
            take(pending.mid(lf + 1, end - lf - 1));
            end = lf;
            from = lf - 1;
        }
        pending.truncate(end);
    }
    if (wanted > 0 && pos == 0 && !pending.isEmpty())
        take(pending);
}

QString shutdown_error_text()
{
    return QStringLiteral("[LOGGER] ") + logger::tr("Logger has already been shut down.");
}

} // namespace

logger::logger() : QObject(nullptr)
{
    connect(this, &logger::sgn_info, this, &logger::slt_info);
    connect(this, &logger::sgn_warning, this, &logger::slt_warning);
    connect(this, &logger::sgn_error, this, &logger::slt_error);
    connect(this, &logger::sgn_debug, this, &logger::slt_debug);

    logger_state& s = state();
    s._thread->setObjectName(QStringLiteral("kvr::logger"));
    if (s._log_file->thread() == QThread::currentThread())
        s._log_file->moveToThread(s._thread);
    moveToThread(s._thread);
}

logger::~logger() = default;

logger* logger::getInstance()
{
    // Never destroyed, for the reason given at logger_state.
    static logger* const instance = new logger;
    return instance;
}

bool logger::initChecked(const QString& folder, unsigned max_size, file_size_unit unit, unsigned last_lines,
                         QString* error)
{
    bool ok = false;
    QString error_text;
    if (loggerShutdown.load()) {
        error_text = shutdown_error_text();
    } else if (!QCoreApplication::instance()) {
        // A thread's event loop does not run without an application object:
        // the logger thread would end at once and its work would never be done.
        error_text =
            QStringLiteral("[LOGGER] ") + tr("Logger cannot be started without an application object.");
    } else {
        logger* const self = getInstance();
        std::call_once(loggerStartFlag, [] {
            qAddPostRoutine(&logger::shutdown);
            state()._thread->start(QThread::InheritPriority);
            loggerStarted.store(true);
        });

        const control_lock lock(self);
        if (loggerShutdown.load()) {
            error_text = shutdown_error_text();
        } else {
            run_in_logger_thread(self, [&] {
                logger_state& s = state();
                self->ready = false;
                s._log_file->close();

                s._path = folder;
                const quint64 bytes = quint64(max_size) << get_file_size_unit(unit);
                constexpr quint64 largest = std::numeric_limits<quint32>::max();
                s._max_file_size.store(quint32(std::min(bytes, largest)));
                s._max_last_string = last_lines;
                s._max_index = 0;

                s._file_name = find_last_file();
                ok = open_file();
                self->ready = ok;
                if (!ok)
                    error_text =
                        QStringLiteral("[LOGGER] ") +
                        tr("Cannot open log file %1: %2").arg(s._file_name, s._log_file->errorString());
                output_last_strings();
            });
        }
    }
    if (error)
        *error = error_text;
    return ok;
}

bool logger::init(const QString& folder, unsigned max_size, file_size_unit unit, unsigned last_lines)
{
    return initChecked(folder, max_size, unit, last_lines, nullptr);
}

void logger::info(const QString& tag, const QString& text)
{
    if (loggerStarted.load(std::memory_order_acquire))
        emit getInstance()->sgn_info(tag, text);
}

void logger::warning(const QString& tag, const QString& text)
{
    if (loggerStarted.load(std::memory_order_acquire))
        emit getInstance()->sgn_warning(tag, text);
}

void logger::error(const QString& tag, const QString& text)
{
    if (loggerStarted.load(std::memory_order_acquire))
        emit getInstance()->sgn_error(tag, text);
}

void logger::debug(const QString& tag, const QString& text)
{
    if (loggerStarted.load(std::memory_order_acquire))
        emit getInstance()->sgn_debug(tag, text);
}

void logger::shutdown()
{
    if (!loggerStarted.load())
        return;

    const QCoreApplication* const app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        const QString message =
            QStringLiteral("[LOGGER] ") +
            tr("Logger must be shut down from the application thread before the application is destroyed.");
        qWarning("%s", qUtf8Printable(message));
        return;
    }

    logger* const self = getInstance();
    const control_lock lock(self);
    if (loggerShutdown.exchange(true))
        return;
    loggerStarted.store(false);
    qRemovePostRoutine(&logger::shutdown);

    logger_state& s = state();
    QThread* const caller = QThread::currentThread();
    // Both calls below wake the logger thread through its event descriptor,
    // which the thread closes as it ends; Qt orders the two under its own
    // lock, which the thread sanitizer cannot see.
    KVR_TSAN_IGNORE_BEGIN();
    // Queued after every message posted before this point, so none of them is lost.
    QMetaObject::invokeMethod(
        self,
        [self, caller, &s] {
            self->ready = false;
            s._log_file->close();
            s._path.clear();
            s._file_name.clear();
            s.log_files_list.clear();
            if (s._log_file->thread() == QThread::currentThread())
                s._log_file->moveToThread(caller);
            self->moveToThread(caller);
        },
        Qt::BlockingQueuedConnection);
    s._thread->quit();
    KVR_TSAN_IGNORE_END();
    s._thread->wait();
}

void logger::close()
{
    if (!loggerStarted.load())
        return;
    logger* const self = getInstance();
    const control_lock lock(self);
    if (!loggerStarted.load())
        return;
    run_in_logger_thread(self, [self] {
        logger_state& s = state();
        self->ready = false;
        s._log_file->close();
        s._path.clear();
        s._file_name.clear();
        s.log_files_list.clear();
        emit self->sgn_reset_viewer();
    });
}

bool logger::check_file_size(const QString& path)
{
    const QFileInfo info(path);
    const qint64 size = info.exists() ? info.size() : 0;
    return size < qint64(state()._max_file_size.load());
}

int logger::get_file_size_unit(file_size_unit unit)
{
    switch (unit) {
    case kilobytes:
        return 10;
    case megabytes:
        return 20;
    case gigabytes:
        return 30;
    }
    return 0;
}

QString logger::get_level_string(log_level level) const
{
    switch (level) {
    case log_level::info:
        return QStringLiteral("INFO");
    case log_level::warning:
        return QStringLiteral("WARNING");
    case log_level::error:
        return QStringLiteral("ERROR");
    case log_level::debug:
        return QStringLiteral("DEBUG");
    }
    return QString();
}

QString logger::get_date_string() const
{
    return date_text(QDate::currentDate());
}

QString logger::get_time_string() const
{
    return time_text(QTime::currentTime());
}

QString logger::find_last_file()
{
    logger_state& s = state();
    QString result = log_file_path(s._path, 0);

    QDir dir(s._path);
    if (!dir.exists())
        QDir().mkpath(s._path);

    s.log_files_list = dir.entryInfoList({log_name_filter()}, QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    if (s.log_files_list.isEmpty())
        return result;

    s._max_index = 0;
    bool matched = false;
    for (const QFileInfo& info : std::as_const(s.log_files_list)) {
        unsigned number = 0;
        if (log_file_number(info.fileName(), number)) {
            matched = true;
            s._max_index = std::max(s._max_index, number);
        }
    }
    if (matched) {
        result = log_file_path(s._path, s._max_index);
        if (!check_file_size(result)) {
            ++s._max_index;
            result = log_file_path(s._path, s._max_index);
        }
    }
    return result;
}

bool logger::open_file()
{
    logger_state& s = state();
    if (s._log_file->isOpen())
        s._log_file->close();
    s._log_file->setFileName(s._file_name);
    return s._log_file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void logger::output_last_strings()
{
    logger* const self = getInstance();
    logger_state& s = state();
    emit self->sgn_reset_viewer();
    if (!self->ready || s._max_last_string == 0)
        return;

    s._log_file->flush();
    const QFileInfoList entries =
        QDir(s._path).entryInfoList({log_name_filter()}, QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    struct numbered_file
    {
        unsigned number;
        QFileInfo info;
    };
    std::vector<numbered_file> files;
    files.reserve(size_t(entries.size()));
    for (const QFileInfo& info : entries) {
        unsigned number = 0;
        if (log_file_number(info.fileName(), number))
            files.push_back({number, info});
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const numbered_file& a, const numbered_file& b) { return a.number < b.number; });
    s.log_files_list.clear();
    for (const numbered_file& f : files)
        s.log_files_list.append(f.info);

    unsigned wanted = s._max_last_string;
    QList<QByteArray> lines;
    for (auto it = files.rbegin(); it != files.rend() && wanted > 0; ++it)
        read_last_lines(it->info.filePath(), wanted, lines);

    // '.' also takes a carriage return inside a text; lines hold no line feeds.
    static const QRegularExpression re(
        QStringLiteral("^\\[([^\\]]*)\\]::\\[([^\\]]*)\\]::\\[([^\\]]*)\\]::\\[(.*?)\\]::(.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    for (const QByteArray& raw : std::as_const(lines)) {
        QString line = QString::fromUtf8(raw);
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QRegularExpressionMatch m = re.match(line);
        if (m.hasMatch())
            emit self->sgn_send_to_viewer(m.captured(1), m.captured(2), m.captured(3), m.captured(4),
                                          m.captured(5));
    }
}

void logger::slt_get_last_string()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &logger::slt_get_last_string, Qt::QueuedConnection);
        return;
    }
    output_last_strings();
}

void logger::slt_info(const QString& tag, const QString& text)
{
    log(log_level::info, tag, text);
}

void logger::slt_warning(const QString& tag, const QString& text)
{
    log(log_level::warning, tag, text);
}

void logger::slt_error(const QString& tag, const QString& text)
{
    log(log_level::error, tag, text);
}

void logger::slt_debug(const QString& tag, const QString& text)
{
    log(log_level::debug, tag, text);
}

void logger::log(log_level level, const QString& tag, const QString& text)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, level, tag, text] { log(level, tag, text); }, Qt::QueuedConnection);
        return;
    }
    if (!ready)
        return;

    logger_state& s = state();
    const QDateTime now = QDateTime::currentDateTime();
    const QString level_text = get_level_string(level);
    const QString date = date_text(now.date());
    const QString time = time_text(now.time());

    // A rotation whose file failed to open leaves the file closed: lines are
    // then only shown, not stored, until the next initialisation.
    if (s._log_file->isOpen()) {
        const QString line = u'[' + level_text + QStringLiteral("]::[") + date + QStringLiteral("]::[") +
                             time + QStringLiteral("]::[") + tag + QStringLiteral("]::") + text + u'\n';
        s._log_file->write(line.toUtf8());
        s._log_file->flush();
        if (s._log_file->size() >= qint64(s._max_file_size.load())) {
            ++s._max_index;
            s._file_name = log_file_path(s._path, s._max_index);
            open_file();
        }
    }
    emit sgn_send_to_viewer(level_text, date, time, tag, text);
}

} // namespace kvr
