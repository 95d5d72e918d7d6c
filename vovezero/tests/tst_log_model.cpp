// The application log: capture of Qt messages, the logger's round trip into the
// panel rows, the bounded queue and store, filters, copy, export and the
// scenarios that shut the logger down, each in a child process of its own.
#include "vovezero/log/log_model.h"

#include <kvr_core/logger.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

// The panel and the files show this category with a prefix, as "qt.kvrd.test"; the tests below
// look for that text.
Q_LOGGING_CATEGORY(testCategory, "kvrd.test")

namespace {

// Runs an empty call on the logger's thread and waits for it. Calls queued for one object run in
// the order they were posted, so whatever was queued for the logger before is done when this
// returns. Calling it on the logger's own thread would deadlock.
bool syncLogger()
{
    return QMetaObject::invokeMethod(
        kvr::logger::getInstance(), [] {}, Qt::BlockingQueuedConnection);
}

// Everything the logger has written is in the panel.
bool settle(LogModel& model)
{
    // The logger comes first: its lines must be in the model's queue before the model is drained.
    const bool synced = syncLogger();
    // One drain takes a limited batch. With a queue of 5000 and batches of 200, as
    // flood_before_drain shows them, this makes 50 calls where 25 would empty a full queue.
    for (int i = 0; i < 2 * LogModel::queueCapacity / LogModel::drainBatch; ++i)
        model.drain();
    return synced;
}

// A line as the logger hands it to its viewer (and so to the model).
void viewerLine(const char* level, const char* date, const char* time, const char* tag, const char* text)
{
    // Emitting the signal directly lets a test choose the date and time, which the logger would
    // otherwise set itself. The text is read as UTF-8, the other parts as Latin-1.
    emit kvr::logger::getInstance()->sgn_send_to_viewer(QString::fromLatin1(level), QString::fromLatin1(date),
                                                        QString::fromLatin1(time), QString::fromLatin1(tag),
                                                        QString::fromUtf8(text));
}

// One role from top to bottom. In LogModel row 0 is the newest entry, while LogStore holds the
// oldest at 0, so the same call gives opposite orders for the two.
QStringList column(const QAbstractItemModel& model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.data(model.index(row, 0), role).toString());
    return values;
}

QStringList messages(const QAbstractItemModel& model)
{
    return column(model, LogStore::MessageRole);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as one without content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every line of the log files, oldest file first.
QByteArrayList logLines(const QString& folder)
{
    QByteArrayList lines;
    // The order comes from the file names, so the last line of the result is the newest only while
    // the names sort by age.
    for (const QString& name : QDir(folder).entryList({QStringLiteral("log_*")}, QDir::Files, QDir::Name)) {
        QByteArrayList part = readFile(folder + u'/' + name).split('\n');
        // A final newline leaves one empty part after the split. That part alone is removed, so
        // blank lines within a file would still count.
        if (!part.isEmpty() && part.last().isEmpty())
            part.removeLast();
        lines += part;
    }
    return lines;
}

// Messages are the prefix and a running number from 0, so a row's text tells which batch it came
// from and its place there.
QList<LogEntry> entries(int count, const QString& prefix)
{
    QList<LogEntry> list;
    for (int i = 0; i < count; ++i)
        list.append({QStringLiteral("info"), QString(), QString(), prefix + QString::number(i)});
    return list;
}

// The number of dropped rows follows this text, so tests that cannot know the number search for
// the beginning.
const QString floodPrefix = QString::fromUtf8("Поток сообщений слишком велик: ");

// ---- Child scenarios: each ends the logger for good or needs a handler of its own.

#define SCENARIO_CHECK(cond)                                                                                 \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "scenario check failed at line %d: %s\n", __LINE__, #cond);                 \
            return 1;                                                                                        \
        }                                                                                                    \
    } while (false)

// The model's handler passes messages on to the one it replaced. This one swallows them, so they
// do not bury the failed check that the parent prints from standard error.
void quietHandler(QtMsgType, const QMessageLogContext&, const QString&) {}

// A plain list without a lock: the scenario that uses it raises its warning on the main thread.
QStringList recorded;
void recordingHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    recorded.append(message);
    // Raised inside the handler on the same thread: dropped, not logged.
    qWarning("inner warning");
}

// The log folder's path is a file: the logger refuses, the panel keeps working.
int scenarioRefused()
{
    auto model = std::make_unique<LogModel>();
    // Only the parent folder is made, which leaves the log folder's own name free for the blocking
    // file.
    QDir().mkpath(QFileInfo(model->logDirectory()).path());
    QFile blocker(model->logDirectory());
    SCENARIO_CHECK(blocker.open(QIODevice::WriteOnly) && blocker.write("not a folder") > 0);
    blocker.close();

    // Installed before start, since start puts the model's handler over the one it finds.
    qInstallMessageHandler(quietHandler);
    QSignalSpy status(model.get(), &LogModel::statusChanged);
    model->start();
    // The logger's own text becomes the status message, with the path it could not open.
    const QString prefix = QStringLiteral("[LOGGER] Cannot open log file ") + model->logDirectory();
    SCENARIO_CHECK(model->statusMessage().startsWith(prefix));
    SCENARIO_CHECK(status.count() == 1);

    // With the logger refused, the event reaches the panel with its level as given. Through a
    // running logger an unknown level would turn into "info", as write_levels shows.
    model->writeEvent(QStringLiteral("ERROR"), QStringLiteral("events"), QStringLiteral("upper case"));
    qWarning("still captured");
    model->drain();
    // Newest first: the warning, the event, the application's start row and, at the bottom, the
    // logger's refusal.
    SCENARIO_CHECK(model->count() == 4);
    SCENARIO_CHECK(column(*model, LogStore::LevelRole) == (QStringList{"warning", "ERROR", "info", "error"}));
    SCENARIO_CHECK(column(*model, LogStore::SourceRole) ==
                   (QStringList{"qt.default", "events", "application", "logger"}));
    SCENARIO_CHECK(messages(*model).at(3) == model->statusMessage());
    SCENARIO_CHECK(messages(*model).at(0).startsWith(QStringLiteral("still captured [")));
    // Only the exact level "error" counts: the logger's own error row.
    SCENARIO_CHECK(model->unreadCount() == 1);
    // The filters compare the level exactly, so "ERROR" passes none of these three.
    for (const char* filter : {"problems", "error", "debug"}) {
        model->setLevelFilter(QString::fromLatin1(filter));
        SCENARIO_CHECK(!column(*model, LogStore::LevelRole).contains(QStringLiteral("ERROR")));
    }
    // The blocking file is still a file: nothing removed it to make room for the folder.
    SCENARIO_CHECK(QFileInfo(model->logDirectory()).isFile());
    return 0;
}

// Recursion is stopped on the thread that raised it; the replaced handler is
// back after the model is gone.
int scenarioHandler()
{
    // Must come before start, because the model passes messages on to the handler it replaced and
    // restores that one when it goes.
    qInstallMessageHandler(recordingHandler);
    auto model = std::make_unique<LogModel>();
    model->start();
    qWarning("outer warning");
    SCENARIO_CHECK(settle(*model));
    // One entry: the warning raised inside the handler did not come round to it again.
    SCENARIO_CHECK(recorded == QStringList{QStringLiteral("outer warning")});
    const QStringList shown = messages(*model);
    // Two rows, the outer warning above the application's start row, so the inner warning is not
    // in the panel either.
    SCENARIO_CHECK(shown.size() == 2 && shown.first().startsWith(QStringLiteral("outer warning")));
    int inFiles = 0;
    for (const QByteArray& line : logLines(model->logDirectory())) {
        SCENARIO_CHECK(!line.contains("inner warning"));
        // The bracket after the text opens the source location, which the model adds to a captured
        // message.
        inFiles += line.contains("]::[qt.default]::outer warning [") ? 1 : 0;
    }
    SCENARIO_CHECK(inFiles == 1);

    model.reset();
    // qInstallMessageHandler returns the handler it replaces, so this reads which one was in place
    // after the model went.
    SCENARIO_CHECK(qInstallMessageHandler(quietHandler) == recordingHandler);
    return 0;
}

// The model goes while four threads still raise warnings. Lines that wait in
// the logger's queue at the shut-down make the logger's thread enter the
// handler (as a message does that was raised there just before the handler was
// replaced): nothing hangs, although the shut-down waits for that thread.
int scenarioDestroyWhileLogging()
{
    qInstallMessageHandler(quietHandler);
    auto model = std::make_unique<LogModel>();
    model->start();
    static QtMessageHandler installed = nullptr;
    // Qt tells the current handler only when another is installed, so it is swapped out and put
    // straight back. It is static because the lambda below has no capture.
    installed = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(installed);
    static std::atomic<bool> destroying{false};
    QObject listener;
    QObject::connect(
        kvr::logger::getInstance(), &kvr::logger::sgn_send_to_viewer, &listener,
        [](const QString&, const QString&, const QString&, const QString&, const QString& text) {
            // Answers only lines of the busy threads, and only once the shut-down has begun. The
            // echo does not start with "busy", so it cannot set off another echo.
            if (destroying.load() && text.startsWith(QLatin1String("busy")))
                installed(QtWarningMsg, QMessageLogContext(), QStringLiteral("echo from the logger thread"));
        },
        Qt::DirectConnection);
    // Both are captured by reference in the threads, so they are declared before the list that
    // owns the threads and outlive it.
    std::atomic<bool> stop{false};
    std::atomic<int> running{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([&stop, &running] {
            running.fetch_add(1);
            while (!stop.load())
                qWarning("busy");
        }));
        threads.back()->start();
    }
    // Waits until all four threads have started; otherwise the model could go before any of them
    // raises a warning.
    while (running.load() < 4)
        QThread::yieldCurrentThread();
    QThread::msleep(50);
    // Set before the reset, so that lines still waiting in the logger's queue at that moment are
    // answered.
    destroying.store(true);
    model.reset();
    // The threads go on for a while after the model is gone, so their warnings also meet the
    // handler that was put back.
    QThread::msleep(50);
    stop.store(true);
    // A thread that does not end fails the check. A hang in the reset itself is caught by
    // isolated, which kills the child after its time limit.
    for (auto& t : threads)
        SCENARIO_CHECK(t->wait(QDeadlineTimer(30000)));
    return 0;
}

// 8 threads x 10^4 warnings while the GUI thread drains on its timer.
int scenarioThreads()
{
    constexpr int threadCount = 8;
    constexpr int perThread = 10000;
    qInstallMessageHandler(quietHandler);
    LogModel model;
    model.start();
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < threadCount; ++t) {
        // t is captured by value, since the loop changes it while the thread is already running.
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < perThread; ++i)
                qCWarning(testCategory, "w%d:%d", t, i);
        }));
        threads.back()->start();
    }
    int largest = 0;
    for (auto& t : threads) {
        // Waits in short turns. Events must run in between, or the model's timer could not drain
        // and the panel would stay empty until the end.
        while (!t->wait(QDeadlineTimer(20))) {
            QCoreApplication::processEvents();
            largest = std::max(largest, model.count());
        }
    }
    SCENARIO_CHECK(settle(model));
    SCENARIO_CHECK(model.count() <= LogStore::capacity && largest <= LogStore::capacity);

    // One flag for each thread and number, so a lost line and a line written twice are told apart.
    std::vector<std::vector<bool>> seen(threadCount, std::vector<bool>(perThread, false));
    // The thread is a single digit, which is enough for 0 to 7. Requiring the bracket after the
    // number keeps "w1:12" from matching as part of a longer number.
    static const QRegularExpression re(
        QStringLiteral("^\\[WARNING\\]::.*::\\[qt.kvrd.test\\]::w(\\d):(\\d+) \\["));
    int found = 0;
    for (const QByteArray& line : logLines(model.logDirectory())) {
        const auto m = re.match(QString::fromUtf8(line));
        if (!m.hasMatch())
            continue;
        // vector<bool> packs its flags into bits, so an element is reached through a proxy and not
        // through a bool&.
        std::vector<bool>::reference slot =
            seen[size_t(m.captured(1).toInt())][size_t(m.captured(2).toInt())];
        // A flag already set means that the same warning is in the files twice.
        SCENARIO_CHECK(!slot);
        slot = true;
        ++found;
    }
    // All 80000 warnings are in the files. The bounds on queue and store apply to the panel alone.
    SCENARIO_CHECK(found == threadCount * perThread);

    int floodRows = 0;
    for (int row = 0; row < model.count(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (model.data(index, LogStore::MessageRole).toString().startsWith(floodPrefix)) {
            SCENARIO_CHECK(model.data(index, LogStore::SourceRole).toString() == QStringLiteral("logger"));
            ++floodRows;
        }
    }
    // Rows went missing from the panel, and at least one notice about it is still among the rows
    // the store has kept.
    SCENARIO_CHECK(floodRows >= 1);
    return 0;
}

// The exit code is the result: 0 for passed, 1 for a failed check, 2 for an unknown name. argv[2]
// exists because main checks the count first.
int runScenario(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QByteArray name = argv[2];
    if (name == "refused")
        return scenarioRefused();
    if (name == "handler")
        return scenarioHandler();
    if (name == "destroy_while_logging")
        return scenarioDestroyWhileLogging();
    if (name == "threads")
        return scenarioThreads();
    return 2;
}

} // namespace

// Stands in for the desktop's opener of "file" URLs.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // Found by its name through QDesktopServices::setUrlHandler, so it has to be a slot that takes
    // one QUrl.
    void open(const QUrl& url) { urls.append(url); }
};

// The tests share one started LogModel, because the logger behind it is one object for the whole
// process. Tests that count its rows clear it first, and those that set a filter put it back to
// "all". A test that needs the panel without the logger makes a LogModel that it does not start.
class tst_log_model : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        model_ = std::make_unique<LogModel>();
        model_->start();
        // The start line must be in the panel and in the file before the first test looks for it.
        QVERIFY(settle(*model_));
    }
    // Destroys the model while the application object in main still exists, not later with the
    // test object.
    void cleanupTestCase() { model_.reset(); }

    // Runs before the tests that clear the shared model, since it looks for the start row in the
    // panel. QtTest runs the slots in the order they are declared.
    void started_logger()
    {
        QCOMPARE(model_->logDirectory(),
                 QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                     QStringLiteral("/logs"));
        QCOMPARE(model_->statusMessage(), QString());
        const QString started = QString::fromUtf8("Журнал приложения запущен");
        QVERIFY(messages(*model_).contains(started));
        const QByteArrayList lines = logLines(model_->logDirectory());
        QVERIFY(!lines.isEmpty());
        // A line in a file is "[LEVEL]::", the date and time, then "::[source]::" and the text.
        QVERIFY(lines.first().startsWith("[INFO]::"));
        QVERIFY(lines.first().endsWith("::[application]::" + started.toUtf8()));
    }

    void store_append_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("batch");
        QTest::addColumn<int>("removed"); // rows taken from the oldest end, 0 for none
        QTest::addColumn<QString>("oldest");
        QTest::addColumn<QString>("newest");
        QTest::newRow("into empty") << 0 << 3 << 0 << "b0"
                                    << "b2";
        QTest::newRow("up to the bound") << 4800 << 200 << 0 << "a0"
                                         << "b199";
        // 4900 + 200 is 100 over the bound of 5000, so a0 to a99 go and a100 is the oldest left.
        QTest::newRow("past the bound") << 4900 << 200 << 100 << "a100"
                                        << "b199";
        QTest::newRow("full store") << 5000 << 1 << 1 << "a1"
                                    << "b0";
        // The batch alone is over the bound: all 10 old rows go, and of b0 to b5999 just the last
        // 5000 are taken, from b1000 on.
        QTest::newRow("batch over the bound") << 10 << 6000 << 10 << "b1000"
                                              << "b5999";
    }

    void store_append()
    {
        QFETCH(int, before);
        QFETCH(int, batch);
        QFETCH(int, removed);
        QFETCH(QString, oldest);
        QFETCH(QString, newest);
        LogStore store;
        store.append(entries(before, QStringLiteral("a")));
        // The spies are made after the first append, so they record the second one alone.
        QSignalSpy removals(&store, &QAbstractItemModel::rowsRemoved);
        QSignalSpy insertions(&store, &QAbstractItemModel::rowsInserted);
        store.append(entries(batch, QStringLiteral("b")));
        QCOMPARE(removals.count(), removed ? 1 : 0);
        if (removed) {
            // Arguments 1 and 2 are the first and last row removed. Rows go from the oldest end in
            // one step, not one by one.
            QCOMPARE(removals.first().at(1).toInt(), 0);
            QCOMPARE(removals.first().at(2).toInt(), removed - 1);
        }
        QCOMPARE(insertions.count(), 1);
        const int total = std::min(before + batch, LogStore::capacity);
        QCOMPARE(store.rowCount(), total);
        // The last inserted row shows that old rows are removed first: for 4900 + 200 it is 4999,
        // while an insert before the removal would give 5099.
        QCOMPARE(insertions.first().at(2).toInt(), total - 1);
        QCOMPARE(store.entry(0).message, oldest);
        QCOMPARE(store.entry(total - 1).message, newest);

        // An empty batch must emit nothing. Announcing it as an insert would give a last row
        // before the first, which QAbstractItemModel does not allow.
        QSignalSpy none(&store, &QAbstractItemModel::rowsInserted);
        store.append({});
        QCOMPARE(none.count(), 0);
    }

    void store_data_and_roles()
    {
        LogStore store;
        store.append({{"warning", "01.02.2003 04:05:06.007", "qt.default", "text"}});
        // The numbers are written out on purpose of comparison with the enum: 257 is Qt::UserRole
        // + 1, so a change in the order of the roles fails here.
        QCOMPARE(
            store.roleNames(),
            (QHash<int, QByteArray>{{257, "level"}, {258, "timestamp"}, {259, "source"}, {260, "message"}}));
        const QModelIndex first = store.index(0, 0);
        QCOMPARE(store.data(first, 257), QVariant(QStringLiteral("warning")));
        QCOMPARE(store.data(first, 258), QVariant(QStringLiteral("01.02.2003 04:05:06.007")));
        QCOMPARE(store.data(first, 259), QVariant(QStringLiteral("qt.default")));
        QCOMPARE(store.data(first, 260), QVariant(QStringLiteral("text")));
        QVERIFY(!store.data(first, Qt::DisplayRole).isValid());
        // A row past the end gives an invalid index, and that must lead to an invalid value, not
        // to a read outside the list.
        QVERIFY(!store.data(store.index(1, 0), 257).isValid());
        QVERIFY(!store.data(QModelIndex(), 257).isValid());
        // The store is a flat list: a row has no children.
        QCOMPARE(store.rowCount(first), 0);
    }

    // 6000 events before a drain: 5000 wait, 1000 were dropped in two steps.
    void flood_before_drain()
    {
        // Not started, so writeEvent puts rows straight into the panel's queue and no logger
        // thread takes part.
        LogModel model;
        for (int i = 0; i < 6000; ++i)
            model.writeEvent(QStringLiteral("info"), QStringLiteral("t"), QString::number(i));
        QSignalSpy counts(&model, &LogModel::countChanged);
        model.drain();
        // One drain takes 200 waiting rows and adds the notice about the dropped ones on top,
        // which makes 201.
        QCOMPARE(model.count(), 201);
        QVERIFY(counts.count() >= 1);
        const QModelIndex top = model.index(0, 0);
        QCOMPARE(model.data(top, LogStore::LevelRole).toString(), QStringLiteral("warning"));
        QCOMPARE(model.data(top, LogStore::SourceRole).toString(), QStringLiteral("logger"));
        QCOMPARE(model.data(top, LogStore::MessageRole).toString(),
                 QString::fromUtf8("Поток сообщений слишком велик: 1000 строк пропущено в панели. "
                                   "Проверьте файлы журнала."));
        // Events 0 to 999 were dropped, so the first batch is 1000 to 1199, shown in reverse below
        // the notice.
        QCOMPARE(messages(model).at(1), QStringLiteral("1199"));
        QCOMPARE(messages(model).last(), QStringLiteral("1000"));

        // The 4800 rows still waiting need 24 drains; the rest find the queue empty and must
        // change nothing.
        for (int i = 0; i < 30; ++i)
            model.drain();
        // 5001 rows passed through a store of 5000: the oldest went.
        QCOMPARE(model.count(), LogStore::capacity);
        const QStringList shown = messages(model);
        QCOMPARE(shown.first(), QStringLiteral("5999"));
        // With the notice there were 5001 rows, so the single oldest, event 1000, has left the
        // store.
        QCOMPARE(shown.last(), QStringLiteral("1001"));
        QCOMPARE(shown.filter(floodPrefix).size(), 1);
        // Neither "info" nor the "warning" level of the notice counts as unread.
        QCOMPARE(model.unreadCount(), 0);
    }

    void event_shape_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("shownMessage");
        QTest::addColumn<QString>("shownSource");
        const QString marker = QString::fromUtf8("… [полный текст в файле журнала]");
        // A CR LF pair becomes one line break, and every break is written as a backslash and an n,
        // the last one too, so an event stays on one line.
        QTest::newRow("two lines") << "Title: a\r\nb\n"
                                   << "events"
                                   << "Title: a\\nb\\n"
                                   << "events";
        QTest::newRow("longest message") << QString(16384, u'm') << "s" << QString(16384, u'm') << "s";
        // The limit of 16384 characters applies to the text. The marker comes after it, so the row
        // shown is longer than the limit.
        QTest::newRow("message cut") << QString(16385, u'm') << "s" << QString(16384, u'm') + marker << "s";
        QTest::newRow("longest source") << "x" << QString(256, u's') << "x" << QString(256, u's');
        // The source is cut at 256 characters, and no marker tells of it.
        QTest::newRow("source cut") << "x" << QString(300, u's') << "x" << QString(256, u's');
    }

    // Without the logger the event goes straight into the panel.
    void event_shape()
    {
        QFETCH(QString, message);
        QFETCH(QString, source);
        QFETCH(QString, shownMessage);
        QFETCH(QString, shownSource);
        LogModel model;
        model.writeEvent(QStringLiteral("Custom"), source, message);
        model.drain();
        QCOMPARE(model.count(), 1);
        const QModelIndex row = model.index(0, 0);
        QCOMPARE(model.data(row, LogStore::MessageRole).toString(), shownMessage);
        QCOMPARE(model.data(row, LogStore::SourceRole).toString(), shownSource);
        QCOMPARE(model.data(row, LogStore::LevelRole).toString(), QStringLiteral("Custom"));
        // Day, month, year and a time with milliseconds, the form of the logger's own lines. Here
        // the model makes the stamp, since no logger is involved.
        static const QRegularExpression stamp(
            QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
        QVERIFY(stamp.match(model.data(row, LogStore::TimestampRole).toString()).hasMatch());
    }

    void write_levels_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QByteArray>("fileLevel");
        QTest::addColumn<QString>("panelLevel");
        QTest::addColumn<int>("unread");
        // Just "error", "warning" and "debug" in exact lower case keep their level. The rest is
        // written as INFO, so "Error" comes back as "info" and does not raise the unread count.
        QTest::newRow("error") << "error" << QByteArray("ERROR") << "error" << 1;
        QTest::newRow("warning") << "warning" << QByteArray("WARNING") << "warning" << 0;
        QTest::newRow("debug") << "debug" << QByteArray("DEBUG") << "debug" << 0;
        QTest::newRow("info") << "info" << QByteArray("INFO") << "info" << 0;
        QTest::newRow("success") << "success" << QByteArray("INFO") << "info" << 0;
        QTest::newRow("progress") << "progress" << QByteArray("INFO") << "info" << 0;
        QTest::newRow("upper case") << "Error" << QByteArray("INFO") << "info" << 0;
    }

    // Through the logger into the file and back into the panel, as one line.
    void write_levels()
    {
        QFETCH(QString, level);
        QFETCH(QByteArray, fileLevel);
        QFETCH(QString, panelLevel);
        QFETCH(int, unread);
        model_->clear();
        const QString text = QStringLiteral("Notice %1: first\r\nsecond").arg(level);
        model_->writeEvent(level, QStringLiteral("events"), text);
        // The event goes through the logger's thread and back, so the row is there only after both
        // queues have been emptied.
        QVERIFY(settle(*model_));
        QCOMPARE(model_->count(), 1);
        const QModelIndex row = model_->index(0, 0);
        const QString shown = QStringLiteral("Notice %1: first\\nsecond").arg(level);
        QCOMPARE(model_->data(row, LogStore::MessageRole).toString(), shown);
        QCOMPARE(model_->data(row, LogStore::LevelRole).toString(), panelLevel);
        QCOMPARE(model_->data(row, LogStore::SourceRole).toString(), QStringLiteral("events"));
        QCOMPARE(model_->unreadCount(), unread);
        // The event was the last thing logged, so its line is the last one in the files.
        const QByteArray line = logLines(model_->logDirectory()).last();
        QVERIFY2(line.startsWith('[' + fileLevel + "]::"), line.constData());
        QVERIFY2(line.endsWith("::[events]::" + shown.toUtf8()), line.constData());
        // Leaves no unread error behind for the tests that follow.
        model_->markRead();
    }

    void qt_messages_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("otherThread");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("source");
        QTest::newRow("warning") << 0 << false << "warning"
                                 << "qt.default";
        QTest::newRow("critical") << 1 << false << "error"
                                  << "qt.default";
        QTest::newRow("info") << 2 << false << "info"
                              << "qt.default";
        QTest::newRow("category") << 3 << false << "warning"
                                  << "qt.kvrd.test";
        QTest::newRow("other thread") << 0 << true << "warning"
                                      << "qt.default";
    }

    void qt_messages()
    {
        QFETCH(int, kind);
        QFETCH(bool, otherThread);
        QFETCH(QString, level);
        QFETCH(QString, source);
        model_->clear();
        // kind is captured by value, so the same lambda can run on this thread or on another one.
        const auto raise = [kind] {
            switch (kind) {
            case 0:
                qWarning("captured text");
                break;
            case 1:
                qCritical("captured text");
                break;
            case 2:
                qInfo("captured text");
                break;
            default:
                qCWarning(testCategory, "captured text");
                break;
            }
        };
        // Besides keeping the text out of the report, ignoreMessage fails the test when the
        // message does not arrive. So it also shows that the model's handler passes messages on to
        // QtTest's handler.
        if (kind != 2)
            QTest::ignoreMessage(kind == 1 ? QtCriticalMsg : QtWarningMsg, "captured text");
        if (otherThread) {
            std::unique_ptr<QThread> thread(QThread::create(raise));
            thread->start();
            // The thread must have ended before settle, or its message could reach the logger
            // after the wait.
            QVERIFY(thread->wait(QDeadlineTimer(10000)));
        } else {
            raise();
        }
        QVERIFY(settle(*model_));
        QCOMPARE(model_->count(), 1);
        const QModelIndex row = model_->index(0, 0);
        QCOMPARE(model_->data(row, LogStore::LevelRole).toString(), level);
        QCOMPARE(model_->data(row, LogStore::SourceRole).toString(), source);
        const QString message = model_->data(row, LogStore::MessageRole).toString();
        // The file and line of the call end the message. Qt leaves them out of release builds
        // unless QT_MESSAGELOGCONTEXT is defined, so this test depends on how it is built.
        static const QRegularExpression re(
            QStringLiteral("^captured text \\[.*tst_log_model\\.cpp:\\d+\\]$"));
        QVERIFY2(re.match(message).hasMatch(), qPrintable(message));
        model_->markRead();
    }

    void filters_data()
    {
        QTest::addColumn<QString>("levelFilter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        // Newest first, the reverse of the order in which filters sends the lines.
        const QStringList all{"probe", "connected", "slow", "Write failed"};
        QTest::newRow("all") << "all"
                             << "" << all;
        QTest::newRow("problems") << "problems"
                                  << "" << QStringList{"slow", "Write failed"};
        QTest::newRow("error") << "error"
                               << "" << QStringList{"Write failed"};
        QTest::newRow("debug") << "debug"
                               << "" << QStringList{"probe"};
        // "warning" is a level but not a filter value. It shows all rows, just as an unknown value
        // does.
        QTest::newRow("warning is no filter") << "warning"
                                              << "" << all;
        QTest::newRow("unknown value") << "bogus"
                                       << "" << all;
        QTest::newRow("search in message, upper case") << "all"
                                                       << "WRITE" << QStringList{"Write failed"};
        QTest::newRow("search in source only") << "all"
                                               << "storage.UNIT" << QStringList{"slow"};
        QTest::newRow("search in timestamp only") << "all"
                                                  << "09.09.2009" << QStringList{"connected"};
        // The text spans the end of the date and the start of the time, so it matches only if the
        // two are searched as one string with a space between.
        QTest::newRow("date and time joined")
            << "all"
            << "2003 04:05:0" << QStringList{"probe", "slow", "Write failed"};
        // Both filters must hold. The rows from "net" are "info" and "debug", and neither is a
        // problem, so nothing is left.
        QTest::newRow("level and search") << "problems"
                                          << "net" << QStringList{};
        QTest::newRow("search and level") << "debug"
                                          << "NET" << QStringList{"probe"};
    }

    // Lines from the logger's viewer signal, filtered as the panel shows them.
    void filters()
    {
        QFETCH(QString, levelFilter);
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        model_->clear();
        viewerLine("ERROR", "01.02.2003", "04:05:06.007", "disk", "Write failed");
        viewerLine("WARNING", "01.02.2003", "04:05:07.000", "Storage.Unit", "slow");
        viewerLine("INFO", "09.09.2009", "10:11:12.013", "net", "connected");
        viewerLine("DEBUG", "01.02.2003", "04:05:08.000", "net", "probe");
        model_->drain();
        // The logger sends levels in upper case and the panel holds them in lower case.
        QCOMPARE(column(*model_, LogStore::LevelRole), (QStringList{"debug", "info", "warning", "error"}));

        QStringList order;
        // this is the context object of both connections, which lets the disconnect below remove
        // exactly these two.
        connect(model_.get(), &LogModel::filterChanged, this, [&order] { order.append("filter"); });
        connect(model_.get(), &LogModel::countChanged, this, [&order] { order.append("count"); });
        model_->setLevelFilter(levelFilter);
        model_->setSearchText(search);
        QCOMPARE(messages(*model_), shown);
        QCOMPARE(model_->count(), int(shown.size()));
        // A change ends with filterChanged and then countChanged.
        if (levelFilter != QLatin1String("all") || !search.isEmpty())
            QCOMPARE(order.mid(order.size() - 2), (QStringList{"filter", "count"}));

        // Setting the same values again must emit nothing.
        order.clear();
        model_->setLevelFilter(levelFilter);
        model_->setSearchText(search);
        QVERIFY(order.isEmpty());

        // The lambdas hold a reference to the local list, so they must be gone before the model
        // changes again and before the function ends.
        disconnect(model_.get(), nullptr, this, nullptr);
        model_->setLevelFilter(QStringLiteral("all"));
        model_->setSearchText(QString());
        model_->markRead();
    }

    void copy_row()
    {
        model_->clear();
        viewerLine("INFO", "01.02.2003", "04:05:06.007", "disk", "older");
        viewerLine("WARNING", "01.02.2003", "04:05:07.000", "net", "newer");
        model_->drain();
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("untouched"));
        // A row outside the list returns false and leaves the clipboard as it was, both below 0
        // and at the count itself.
        QVERIFY(!model_->copyRow(-1));
        QVERIFY(!model_->copyRow(model_->count()));
        QCOMPARE(clipboard->text(), QStringLiteral("untouched"));
        QVERIFY(model_->copyRow(0));
        // The fields are joined by tabs, with the level in upper case again. Row 0 is the newest
        // entry.
        QCOMPARE(clipboard->text(), QStringLiteral("01.02.2003 04:05:07.000\tWARNING\tnet\tnewer"));
        QVERIFY(model_->copyRow(1));
        QCOMPARE(clipboard->text(), QStringLiteral("01.02.2003 04:05:06.007\tINFO\tdisk\tolder"));
    }

    void save_visible_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("levelFilter");
        QTest::addColumn<QByteArray>("expected");
        // With nothing to show, the file still gets a single newline and is not left empty.
        QTest::newRow("empty panel") << 0 << "all" << QByteArray("\n");
        QTest::newRow("newest first") << 3 << "all"
                                      << QByteArray("01.02.2003 04:05:02.000\tERROR\tt\tm2\n"
                                                    "01.02.2003 04:05:01.000\tINFO\tt\tm1\n"
                                                    "01.02.2003 04:05:00.000\tERROR\tt\tm0\n");
        QTest::newRow("visible rows only") << 3 << "error"
                                           << QByteArray("01.02.2003 04:05:02.000\tERROR\tt\tm2\n"
                                                         "01.02.2003 04:05:00.000\tERROR\tt\tm0\n");
    }

    void save_visible()
    {
        QFETCH(int, rows);
        QFETCH(QString, levelFilter);
        QFETCH(QByteArray, expected);
        model_->clear();
        for (int i = 0; i < rows; ++i) {
            // Both byte arrays are named locals, so the pointers handed to viewerLine stay valid
            // during the call.
            const QByteArray time = "04:05:0" + QByteArray::number(i) + ".000";
            const QByteArray text = "m" + QByteArray::number(i);
            // Rows 0 and 2 are errors and row 1 is not, so the error filter leaves a gap in the
            // middle.
            viewerLine(i % 2 ? "INFO" : "ERROR", "01.02.2003", time.constData(), "t", text.constData());
        }
        model_->drain();
        model_->setLevelFilter(levelFilter);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("saved.txt"));
        QSignalSpy status(model_.get(), &LogModel::statusChanged);
        model_->saveVisible(QUrl::fromLocalFile(path));
        // The call returns while the save is still running, and its result arrives through the
        // event loop.
        QVERIFY(model_->exporting());
        QCOMPARE(model_->statusMessage(), QString::fromUtf8("Сохранение журнала…"));
        // A second save while one runs is ignored.
        model_->saveVisible(QUrl::fromLocalFile(dir.filePath(QStringLiteral("second.txt"))));
        // The second call changed no status, and below its file must not exist either.
        QCOMPARE(status.count(), 1);
        // Runs the event loop while it waits; without that the end of the save would not be seen.
        QTRY_VERIFY(!model_->exporting());
        QCOMPARE(status.count(), 2);
        QCOMPARE(model_->statusMessage(), QString::fromUtf8("Журнал сохранён"));
        QCOMPARE(readFile(path), expected);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("second.txt"))));
        model_->setLevelFilter(QStringLiteral("all"));
        model_->markRead();
    }

    void save_failures()
    {
        QTemporaryDir dir;
        QSignalSpy status(model_.get(), &LogModel::statusChanged);
        // A URL that is not a local file is ignored without any status.
        model_->saveVisible(QUrl(QStringLiteral("https://example.invalid/log.txt")));
        QCOMPARE(status.count(), 0);
        QVERIFY(!model_->exporting());

        const QString missing = dir.filePath(QStringLiteral("missing/log.txt"));
        model_->saveVisible(QUrl::fromLocalFile(missing));
        QTRY_VERIFY(!model_->exporting());
        const QString prefix = QString::fromUtf8("Не удалось сохранить журнал: ");
        QVERIFY2(model_->statusMessage().startsWith(prefix) && model_->statusMessage().size() > prefix.size(),
                 qPrintable(model_->statusMessage()));
        // The missing folder is not created to make the save work.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
        // No partial or temporary file is left behind either, and hidden ones are included in the
        // search.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{});
    }

    void unread_and_clear()
    {
        model_->clear();
        QSignalSpy unread(model_.get(), &LogModel::unreadCountChanged);
        viewerLine("ERROR", "01.02.2003", "04:05:06.007", "a", "one");
        viewerLine("WARNING", "01.02.2003", "04:05:06.007", "a", "two");
        viewerLine("ERROR", "01.02.2003", "04:05:06.007", "a", "three");
        model_->drain();
        // The second drain finds nothing and must not emit, which is why one signal is expected
        // below.
        model_->drain();
        // Three rows came in, but just the two errors count.
        QCOMPARE(model_->unreadCount(), 2);
        QCOMPARE(unread.count(), 1);
        viewerLine("INFO", "01.02.2003", "04:05:06.007", "a", "four");
        model_->drain();
        // A drain that brought rows emits the signal even though the count stays at 2.
        QCOMPARE(unread.count(), 2);
        QCOMPARE(model_->unreadCount(), 2);

        model_->markRead();
        QCOMPARE(model_->unreadCount(), 0);
        QCOMPARE(unread.count(), 3);
        // With nothing unread, markRead emits no signal.
        model_->markRead();
        QCOMPARE(unread.count(), 3);

        viewerLine("ERROR", "01.02.2003", "04:05:06.007", "a", "five");
        model_->drain();
        const qsizetype fileLines = logLines(model_->logDirectory()).size();
        QSignalSpy counts(model_.get(), &LogModel::countChanged);
        model_->clear();
        QCOMPARE(model_->count(), 0);
        QVERIFY(counts.count() >= 1);
        QCOMPARE(model_->unreadCount(), 0);
        // clear empties the panel and leaves the log files as they are.
        QCOMPARE(logLines(model_->logDirectory()).size(), fileLines);
    }

    void open_folder()
    {
        UrlCatcher catcher;
        // While this is set, openFolder reaches the catcher and no file manager starts.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        model_->openFolder();
        // Removed before the comparison, which returns from the function when it fails and would
        // leave the handler pointing at a destroyed object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(model_->logDirectory())});
    }

    void isolated_data()
    {
        QTest::addColumn<QString>("scenario");
        // The names must match those in runScenario; one unknown there ends with code 2 and fails.
        for (const char* name : {"refused", "handler", "destroy_while_logging", "threads"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void isolated()
    {
        QFETCH(QString, scenario);
        QTemporaryDir home;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With a home of its own and no XDG_DATA_HOME, the child's log folder lies in the
        // temporary folder. It starts without old log files, so the scenarios can count lines
        // exactly, and "refused" can put a file in the folder's place.
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        process.setProcessEnvironment(env);
        // Starts this same program again; the first argument sends main to the scenario.
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments({QStringLiteral("--scenario"), scenario});
        process.start();
        QVERIFY(process.waitForStarted(30000));
        const bool finished = process.waitForFinished(30000);
        // The child is killed and waited for, so it does not outlive the test and its error output
        // is complete.
        if (!finished) {
            process.kill();
            process.waitForFinished(10000);
        }
        // Read before the checks, because the second one uses it as its message: it names the
        // condition that failed.
        const QByteArray output = process.readAllStandardError();
        QVERIFY2(finished, "the scenario did not end in time");
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output.constData());
    }

private:
    std::unique_ptr<LogModel> model_;
};

// Written out in place of QTEST_MAIN, so that the scenario argument is seen before QtTest reads
// the command line, where it would be an unknown option.
int main(int argc, char** argv)
{
    // The scenario path makes its own application object, so it has to branch off before the one
    // below is created.
    if (argc >= 3 && qstrcmp(argv[1], "--scenario") == 0)
        return runScenario(argc, argv);
    QGuiApplication app(argc, argv);
    tst_log_model test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_log_model.moc"
