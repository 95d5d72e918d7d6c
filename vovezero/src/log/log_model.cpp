/*
 * Feeds a log panel from two sources, Qt's own messages and lines written through writeEvent(),
 * and passes both through the kvr logger. The logger hands a line back through takeViewerLine(),
 * on whichever thread emits it, and enqueue() parks it in pending_ under queueLock_. A timer then
 * runs drain() in the model's thread, which moves a limited batch into store_, so views are not
 * touched from other threads. As a proxy over store_, the class also filters the rows and shows
 * the newest first. Nothing is captured until start() has run; if the logger fails to open, events
 * go straight to the queue.
 */
#include "vovezero/log/log_model.h"

#include <kvr_core/logger.h>

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

namespace {

// The message handler's process-wide state. handlerMutex guards activeModel and
// previousHandler; `handling` stops a message raised inside the handler from
// entering it again on the same thread.
QBasicMutex handlerMutex;
LogModel* activeModel = nullptr;
QtMessageHandler previousHandler = nullptr;
thread_local bool handling = false;

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // A message raised while this thread is already in here is dropped outright: it reaches
    // neither the panel nor the previous handler. The flag is per thread, so messages from other
    // threads are unaffected and merely wait for the mutex.
    if (handling)
        return;
    handling = true;
    QtMessageHandler previous = nullptr;
    {
        const QMutexLocker lock(&handlerMutex);
        // The call is made with the mutex held, so the destructor, which clears activeModel under
        // the same mutex, cannot go on while a capture is using the model. The lock order is
        // handlerMutex first, then queueLock_ inside enqueue().
        if (activeModel)
            activeModel->captureQt(type, context, message);
        // Copied under the lock but called after it is released, so a slow or logging previous
        // handler does not hold up other threads.
        previous = previousHandler;
    }
    if (previous) {
        previous(type, context, message);
    } else {
        // previousHandler is null once the destructor has put the old handler back. A thread that
        // was already on its way in then still gets its message out on stderr.
        const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
        std::fprintf(stderr, "%s\n", text.constData());
    }
    handling = false;
}

QString timestampNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz"));
}

// One line per event: carriage returns go, line feeds become a literal "\n".
QString oneLine(QString text)
{
    text.remove(u'\r');
    text.replace(u'\n', QLatin1String("\\n"));
    return text;
}

// Returns an empty string on success and the error text otherwise. QSaveFile writes to a temporary
// file and replaces the target on commit(), so a failed save leaves an existing file as it was. It
// runs on a pool thread and therefore works on its arguments alone.
QString saveLines(const QString& path, const QStringList& lines)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    const QByteArray data = (lines.join(u'\n') + u'\n').toUtf8();
    if (file.write(data) != data.size()) {
        // Taken before cancelWriting(), which sets an error text of its own.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

} // namespace

LogModel::LogModel(QObject* parent)
    : QSortFilterProxyModel(parent),
      logDirectory_(QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                        .filePath(QStringLiteral("logs")))
{
    setSourceModel(&store_);
    setDynamicSortFilter(true);
    // Together with lessThan(), which compares source row numbers, this turns store rows 0, 1, 2
    // into panel rows 2, 1, 0. Column 0 just switches sorting on; its data is not compared.
    sort(0, Qt::DescendingOrder);
    connect(this, &QAbstractItemModel::rowsInserted, this, &LogModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &LogModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &LogModel::countChanged);
    drainTimer_.setInterval(drainIntervalMs);
    connect(&drainTimer_, &QTimer::timeout, this, &LogModel::drain);
}

// The order matters: the timer stops, the message handler is taken out, the logger shuts down, and
// the signal is disconnected last, so lines emitted during the shut-down can still be queued.
LogModel::~LogModel()
{
    drainTimer_.stop();
    if (!started_)
        return;
    {
        const QMutexLocker lock(&handlerMutex);
        if (activeModel == this)
            activeModel = nullptr;
        qInstallMessageHandler(previousHandler);
        previousHandler = nullptr;
    }
    // The mutex is free before the shut-down: it waits for the logger thread,
    // and a message raised there must be able to pass the handler.
    kvr::logger::shutdown();
    // Cut here because ~QObject would do it too late: pending_ and queueLock_ are gone by then,
    // and a direct call from the logger would use them.
    disconnect(kvr::logger::getInstance(), nullptr, this, nullptr);
}

void LogModel::start()
{
    if (started_)
        return;
    started_ = true;
    // Connected before initChecked(), so a line emitted during initialisation is not missed. The
    // direct connection runs takeViewerLine() on the emitting thread, which is why that path
    // touches nothing but the locked queue.
    connect(kvr::logger::getInstance(), &kvr::logger::sgn_send_to_viewer, this, &LogModel::takeViewerLine,
            Qt::DirectConnection);

    QString error;
    loggerReady_ = kvr::logger::initChecked(logDirectory_, 10, kvr::logger::file_size_unit(2), 100, &error);
    // A logger that cannot open is not fatal. The error becomes the status text and a panel entry,
    // and writeEvent() bypasses the logger from then on.
    if (!loggerReady_) {
        statusMessage_ = error;
        enqueue({QStringLiteral("error"), timestampNow(), QStringLiteral("logger"), error});
        emit statusChanged();
    }

    {
        const QMutexLocker lock(&handlerMutex);
        activeModel = this;
        // The handler is live as soon as it is installed. Holding the mutex makes a message from
        // another thread wait until previousHandler has been stored.
        previousHandler = qInstallMessageHandler(messageHandler);
    }
    drainTimer_.start();
    writeEvent(QStringLiteral("info"), QStringLiteral("application"), tr("Журнал приложения запущен"));
}

void LogModel::setSearchText(const QString& text)
{
    setFilter(searchText_, text);
}

void LogModel::setLevelFilter(const QString& filter)
{
    setFilter(levelFilter_, filter);
}

// The field is one of the two filter members, passed by reference. It must be set before
// invalidateFilter(), which runs filterAcceptsRow() against the new value.
void LogModel::setFilter(QString& field, const QString& value)
{
    if (field == value)
        return;
    field = value;
    invalidateFilter();
    emit filterChanged();
    emit countChanged();
}

void LogModel::writeEvent(const QString& level, const QString& source, const QString& message)
{
    const QString text = oneLine(message);
    // Without a logger nothing would come back through takeViewerLine(), so the entry is queued
    // here with its own timestamp. With a logger, queueing here as well would show the line twice.
    if (!loggerReady_) {
        enqueue({level, timestampNow(), source, text});
        return;
    }
    if (level == QLatin1String("error"))
        kvr::logger::error(source, text);
    else if (level == QLatin1String("debug"))
        kvr::logger::debug(source, text);
    else if (level == QLatin1String("warning"))
        kvr::logger::warning(source, text);
    else
        kvr::logger::info(source, text);
}

void LogModel::captureQt(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QString level;
    switch (type) {
    case QtDebugMsg:
        level = QStringLiteral("debug");
        break;
    case QtWarningMsg:
        level = QStringLiteral("warning");
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        level = QStringLiteral("error");
        break;
    default:
        level = QStringLiteral("info");
        break;
    }
    QString text = message;
    if (context.file)
        text += QStringLiteral(" [%1:%2]").arg(QString::fromUtf8(context.file)).arg(context.line);
    const QString source = QStringLiteral("qt.") + (context.category ? QString::fromUtf8(context.category)
                                                                     : QStringLiteral("default"));
    writeEvent(level, source, text);
}

void LogModel::takeViewerLine(const QString& level, const QString& date, const QString& time,
                              const QString& tag, const QString& text)
{
    // Lower case is needed because drain() and filterAcceptsRow() compare levels with "error",
    // "warning" and "debug" exactly.
    enqueue({level.toLower(), date + u' ' + time, tag, text});
}

void LogModel::enqueue(LogEntry entry)
{
    // The notice is added after the cut, so a shortened message ends up longer than
    // maxMessageLength by the length of the notice.
    if (entry.message.size() > maxMessageLength) {
        entry.message.truncate(maxMessageLength);
        entry.message += tr("… [полный текст в файле журнала]");
    }
    if (entry.source.size() > maxSourceLength)
        entry.source.truncate(maxSourceLength);

    const QMutexLocker lock(&queueLock_);
    // A full queue gives up its oldest discardStep lines at once, and dropped_ remembers how many
    // until drain() reports them.
    if (pending_.size() >= queueCapacity) {
        pending_.remove(0, discardStep);
        dropped_ += discardStep;
    }
    pending_.append(std::move(entry));
}

void LogModel::drain()
{
    QList<LogEntry> batch;
    {
        const QMutexLocker lock(&queueLock_);
        if (pending_.isEmpty())
            return;
        // A short queue is swapped out whole. From a longer one just the first drainBatch lines
        // are taken, and the rest wait for later ticks, which bounds the work done in one tick.
        if (pending_.size() <= drainBatch) {
            batch.swap(pending_);
        } else {
            batch = pending_.first(drainBatch);
            pending_.remove(0, drainBatch);
        }
        if (dropped_ != 0) {
            batch.append({QStringLiteral("warning"), timestampNow(), QStringLiteral("logger"),
                          tr("Поток сообщений слишком велик: %1 строк пропущено в панели. Проверьте файлы "
                             "журнала.")
                              .arg(dropped_)});
            dropped_ = 0;
        }
    }
    // Errors are counted before the batch is moved into the store, as its content is not to be
    // relied on afterwards.
    for (const LogEntry& e : std::as_const(batch))
        if (e.level == QLatin1String("error"))
            ++unreadCount_;
    // Runs after queueLock_ is released: the insertion notifies views, and a message logged from
    // there must be able to enter the queue.
    store_.append(std::move(batch));
    emit unreadCountChanged();
}

void LogModel::clear()
{
    {
        const QMutexLocker lock(&queueLock_);
        // Waiting lines go too, otherwise the next tick would bring back entries from before the
        // clear.
        pending_.clear();
        dropped_ = 0;
    }
    store_.clear();
    markRead();
}

void LogModel::markRead()
{
    if (unreadCount_ == 0)
        return;
    unreadCount_ = 0;
    emit unreadCountChanged();
}

QString LogModel::rowText(int row) const
{
    if (row < 0 || row >= count())
        return QString();
    // The row counts in panel order, newest first and filtered, so it has to be mapped before it
    // can index the store.
    const LogEntry& e = store_.entry(mapToSource(index(row, 0)).row());
    // The four-argument arg() substitutes in one pass, so a "%1" inside a message stays as it is.
    return QStringLiteral("%1\t%2\t%3\t%4").arg(e.timestamp, e.level.toUpper(), e.source, e.message);
}

bool LogModel::copyRow(int row)
{
    if (row < 0 || row >= count())
        return false;
    QGuiApplication::clipboard()->setText(rowText(row), QClipboard::Clipboard);
    return true;
}

void LogModel::saveVisible(const QUrl& target)
{
    if (exporting_ || !target.isLocalFile())
        return;
    // The text is gathered here, in the model's own thread, because the worker must not read the
    // model while drain() may change it. The file gets the filtered rows in panel order.
    QStringList lines;
    const int rows = count();
    lines.reserve(rows);
    for (int row = 0; row < rows; ++row)
        lines.append(rowText(row));

    exporting_ = true;
    statusMessage_ = tr("Сохранение журнала…");
    emit statusChanged();

    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher] {
        const QString error = watcher->result();
        watcher->deleteLater();
        exporting_ = false;
        statusMessage_ =
            error.isEmpty() ? tr("Журнал сохранён") : tr("Не удалось сохранить журнал: %1").arg(error);
        emit statusChanged();
    });
    // Set after the connection, so that even a save that ends at once is reported.
    watcher->setFuture(
        QtConcurrent::run(QThreadPool::globalInstance(), saveLines, target.toLocalFile(), lines));
}

void LogModel::openFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(logDirectory_));
}

bool LogModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (sourceParent.isValid())
        return false;
    const LogEntry& e = store_.entry(sourceRow);
    // "problems" passes errors and warnings, while "error" and "debug" pass just their own level.
    // Any other value, such as "info" or an empty one, leaves the level unrestricted.
    if (levelFilter_ == QLatin1String("problems")) {
        if (e.level != QLatin1String("error") && e.level != QLatin1String("warning"))
            return false;
    } else if (levelFilter_ == QLatin1String("error") || levelFilter_ == QLatin1String("debug")) {
        if (e.level != levelFilter_)
            return false;
    }
    if (searchText_.isEmpty())
        return true;
    return e.message.contains(searchText_, Qt::CaseInsensitive) ||
           e.source.contains(searchText_, Qt::CaseInsensitive) ||
           e.timestamp.contains(searchText_, Qt::CaseInsensitive);
}

bool LogModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    return left.row() < right.row();
}
