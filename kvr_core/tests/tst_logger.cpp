/*
 * Tests the logger, a process-wide object that writes lines to numbered files from a thread of its
 * own and passes them to a viewer by signals. A typical test starts it on a temporary folder,
 * posts lines, calls sync_logger() to wait for the logger thread, and then compares the files with
 * the events of a viewer_recorder. Nothing may be checked before that wait, since the log calls
 * return before the line is written. close() can be followed by a new start, and cleanup() uses it
 * between tests, but shutdown() is final for the process. Cases that need a logger never started
 * or shut down therefore run in a child process, which main() enters through the --scenario
 * argument.
 */
#include <kvr_core/logger.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using kvr::log_level;
using kvr::logger;

namespace {

// Compared for equality with what the logger reports, so a new wording there has to be repeated
// here.
const QString shutdown_text = QStringLiteral("[LOGGER] Logger has already been shut down.");
const QString wrong_thread_text = QStringLiteral(
    "[LOGGER] Logger must be shut down from the application thread before the application is destroyed.");

// Collects what the logger hands to a viewer (in the logger thread): "RESET"
// for sgn_reset_viewer, "level|date|time|tag|text" for every line.
class viewer_recorder
{
public:
    // Direct connections run the slots in the thread that emits, at the moment of the signal. Once
    // sync_logger() has returned, the events of earlier lines are therefore already in the list. A
    // recorder created before init() also sees the RESET of the start, one created after it does
    // not.
    viewer_recorder()
    {
        logger* l = logger::getInstance();
        line_connection = QObject::connect(
            l, &logger::sgn_send_to_viewer, l,
            [this](const QString& level, const QString& date, const QString& time, const QString& tag,
                   const QString& text) {
                add(QStringList{level, date, time, tag, text}.join(u'|'));
            },
            Qt::DirectConnection);
        reset_connection = QObject::connect(
            l, &logger::sgn_reset_viewer, l, [this] { add(QStringLiteral("RESET")); }, Qt::DirectConnection);
    }
    // The context of the connections is the logger, which lives longer than the recorder, so they
    // have to be cut by hand before the captured this becomes invalid.
    ~viewer_recorder()
    {
        QObject::disconnect(line_connection);
        QObject::disconnect(reset_connection);
    }
    // Returns a copy made under the lock, so the caller can look through it while the logger
    // thread goes on adding.
    QStringList events() const
    {
        const QMutexLocker lock(&mutex);
        return list;
    }
    void clear()
    {
        const QMutexLocker lock(&mutex);
        list.clear();
    }

private:
    void add(const QString& event)
    {
        const QMutexLocker lock(&mutex);
        list.append(event);
    }

    // Guards list, which the logger thread fills and the test thread reads. It is mutable because
    // the const events() has to lock it too.
    mutable QMutex mutex;
    QStringList list;
    QMetaObject::Connection line_connection;
    QMetaObject::Connection reset_connection;
};

// Returns once the logger thread has handled everything posted to it so far.
bool sync_logger()
{
    // The empty function is queued behind the work already posted and the caller blocks until it
    // has run. This must not be used after shutdown(): the logger object then belongs to the
    // application thread, and a blocking call to the caller's own thread deadlocks.
    return QMetaObject::invokeMethod(
        logger::getInstance(), [] {}, Qt::BlockingQueuedConnection);
}

// A file that cannot be opened gives the same empty result as an empty file, so callers that care
// about the difference check the folder listing.
QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines of a file without their line feeds.
QByteArrayList file_lines(const QString& path)
{
    // Splitting "a\nb\n" gives a, b and an empty piece, and the last one is dropped. An empty file
    // also splits into one empty piece, so it ends up with no lines. Only one piece is removed, so
    // a blank line at the end of a file still counts.
    QByteArrayList lines = read_file(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Returns false for a short write as well as for a failed open, so a test cannot go on with half a
// fixture.
bool write_file(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// The log files of a folder ordered by their number.
QStringList log_files(const QString& folder)
{
    // The number comes first in the pair and so decides the order. Sorting by name would put
    // log_10000 before log_9999.
    std::vector<std::pair<qulonglong, QString>> files;
    static const QRegularExpression re(QStringLiteral("^log_(\\d{4,})$"));
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        const auto m = re.match(name);
        if (m.hasMatch())
            files.emplace_back(m.captured(1).toULongLong(), folder + u'/' + name);
    }
    std::sort(files.begin(), files.end());
    QStringList paths;
    for (const auto& f : files)
        paths.append(f.second);
    return paths;
}

// A log line as the logger writes it, with a fixed date and time.
QByteArray fixture_line(const QString& level, const QString& tag, const QString& text)
{
    return (u'[' + level + QStringLiteral("]::[03.02.2026]::[14:05:09.007]::[") + tag +
            QStringLiteral("]::") + text)
        .toUtf8();
}

// The event a viewer_recorder stores when the line from fixture_line() with the same arguments is
// sent. The date and time have to be the same in both functions.
QString fixture_event(const QString& level, const QString& tag, const QString& text)
{
    return QStringList{level, QStringLiteral("03.02.2026"), QStringLiteral("14:05:09.007"), tag, text}.join(
        u'|');
}

// count lines of differing lengths, so that the backward reading splits
// lines at its chunk borders; the texts are "<name>-<index> ppp...".
QByteArray numbered_lines(const QString& name, int count, QStringList* events = nullptr)
{
    QByteArray data;
    for (int i = 0; i < count; ++i) {
        // The padding jumps between 0 and 299 letters: index 1 gets 37, index 8 gets 296, and
        // index 9 gets 333 % 300 = 33.
        const QString text = name + u'-' + QString::number(i) + u' ' + QString((i * 37) % 300, u'p');
        data += fixture_line(QStringLiteral("INFO"), QStringLiteral("T"), text) + '\n';
        if (events)
            events->append(fixture_event(QStringLiteral("INFO"), QStringLiteral("T"), text));
    }
    return data;
}

// ---- scenarios run in a process of their own ----

QMutex messages_mutex;
// Filled by the message handler, which Qt calls in whichever thread issues a message, so access
// goes through messages_mutex.
QStringList messages;

// While installed, this replaces Qt's own output, so the messages are collected and no longer
// printed.
void capture_messages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    const QMutexLocker lock(&messages_mutex);
    messages.append(message);
}

bool captured(const QString& message)
{
    const QMutexLocker lock(&messages_mutex);
    return messages.contains(message);
}

// QVERIFY needs a running test function, which a scenario does not have. This macro prints the
// failed condition to standard error, which isolated() shows, and returns 1, so it can be used
// only in functions returning int. The loop around it makes it a single statement, usable in an
// unbraced if or for.
#define SCENARIO_CHECK(cond)                                                                                 \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                    \
            return 1;                                                                                        \
        }                                                                                                    \
    } while (false)

// Lines logged before init() are dropped and not kept for later: nothing reaches the folder or the
// viewer, and the file created by init() is empty.
int scenario_before_init(int argc, char** argv, const QString& dir)
{
    QCoreApplication app(argc, argv);
    viewer_recorder viewer;
    logger::info(QStringLiteral("T"), QStringLiteral("early"));
    logger::warning(QStringLiteral("T"), QStringLiteral("early"));
    logger::error(QStringLiteral("T"), QStringLiteral("early"));
    logger::debug(QStringLiteral("T"), QStringLiteral("early"));
    // Lets events posted to this thread be delivered, so that a line merely delayed would show up
    // in the checks below.
    QCoreApplication::processEvents();
    SCENARIO_CHECK(QDir(dir).isEmpty());
    SCENARIO_CHECK(viewer.events().isEmpty());

    SCENARIO_CHECK(logger::init(dir, 1, logger::kilobytes, 10));
    SCENARIO_CHECK(sync_logger());
    SCENARIO_CHECK(QDir(dir).entryList(QDir::Files) == QStringList{QStringLiteral("log_0000")});
    SCENARIO_CHECK(QFileInfo(dir + QStringLiteral("/log_0000")).size() == 0);
    // Ten old lines were asked for, but there are none, so the viewer gets only the reset.
    SCENARIO_CHECK(viewer.events() == QStringList{QStringLiteral("RESET")});
    return 0;
}

// After the first shutdown() the other calls must return quietly without writing, blocking or
// crashing, and a new start must be refused with a reason.
int scenario_shutdown_twice(int argc, char** argv, const QString& dir)
{
    QCoreApplication app(argc, argv);
    SCENARIO_CHECK(logger::init(dir, 1, logger::megabytes, 10));
    logger::info(QStringLiteral("T"), QStringLiteral("one"));
    logger::shutdown();
    // shutdown() hands the logger object back to the application thread, since its own thread has
    // ended.
    SCENARIO_CHECK(logger::getInstance()->thread() == QThread::currentThread());
    logger::shutdown();
    logger::info(QStringLiteral("T"), QStringLiteral("two"));
    logger::getInstance()->log(log_level::info, QStringLiteral("T"), QStringLiteral("three"));
    logger::close();
    // The logger object now lives in this thread, so events are processed here instead of through
    // sync_logger(), which would deadlock.
    QCoreApplication::processEvents();

    // A value set beforehand shows that a failing initChecked() replaces the text and does not
    // append to it.
    QString error = QStringLiteral("stale");
    SCENARIO_CHECK(!logger::initChecked(dir, 1, logger::megabytes, 10, &error));
    SCENARIO_CHECK(error == shutdown_text);
    SCENARIO_CHECK(!logger::init(dir, 1, logger::megabytes, 10));

    const QByteArrayList lines = file_lines(dir + QStringLiteral("/log_0000"));
    // Only the line posted before the shutdown is there: the wait for the logger thread is part of
    // shutdown(), as no sync_logger() came in between.
    SCENARIO_CHECK(lines.size() == 1);
    SCENARIO_CHECK(lines.first().endsWith("]::[T]::one"));
    return 0;
}

// Shutdown as the application object's destruction routine: every line
// posted before it is written, and the logger cannot be started again.
int scenario_app_destruction(int argc, char** argv, const QString& dir)
{
    constexpr int count = 2000;
    {
        QCoreApplication app(argc, argv);
        // With a 10 MB limit the 2000 short lines, less than 100 KB together, stay in one file, so
        // log_0000 must hold them all.
        SCENARIO_CHECK(logger::init(dir, 10, logger::megabytes, 0));
        for (int i = 0; i < count; ++i)
            logger::info(QStringLiteral("T"), QString::number(i));
    }
    const QByteArrayList lines = file_lines(dir + QStringLiteral("/log_0000"));
    SCENARIO_CHECK(lines.size() == count);
    // Comparing by index proves the order as well as the number of lines. There was no
    // sync_logger() before the application object went, so the lines were written out during its
    // destruction.
    for (int i = 0; i < count; ++i)
        SCENARIO_CHECK(lines[i].endsWith("]::[T]::" + QByteArray::number(i)));

    QString error;
    SCENARIO_CHECK(!logger::initChecked(dir, 10, logger::megabytes, 0, &error));
    SCENARIO_CHECK(error == shutdown_text);
    return 0;
}

// A shutdown from a foreign thread is refused with a message and changes nothing: logging goes on,
// and the application thread can still shut the logger down afterwards.
int scenario_wrong_thread(int argc, char** argv, const QString& dir)
{
    QCoreApplication app(argc, argv);
    // Has to be installed before the refused call, because shutdown() returns nothing and reports
    // the refusal only as a Qt message.
    qInstallMessageHandler(capture_messages);
    SCENARIO_CHECK(logger::init(dir, 1, logger::megabytes, 0));

    std::unique_ptr<QThread> other(QThread::create([] { logger::shutdown(); }));
    other->start();
    SCENARIO_CHECK(other->wait(QDeadlineTimer(30000)));
    SCENARIO_CHECK(captured(wrong_thread_text));

    logger::info(QStringLiteral("T"), QStringLiteral("still"));
    SCENARIO_CHECK(sync_logger());
    const QByteArrayList lines = file_lines(dir + QStringLiteral("/log_0000"));
    SCENARIO_CHECK(lines.size() == 1 && lines.first().endsWith("]::[T]::still"));

    logger::shutdown();
    SCENARIO_CHECK(!logger::init(dir, 1, logger::megabytes, 0));
    return 0;
}

// Without an application object the logger thread could not run its event
// loop: starting fails with a reason and leaves the logger not started.
int scenario_no_application(int, char**, const QString& dir)
{
    qInstallMessageHandler(capture_messages);
    QString error;
    SCENARIO_CHECK(!logger::initChecked(dir, 1, logger::megabytes, 0, &error));
    SCENARIO_CHECK(error ==
                   QStringLiteral("[LOGGER] Logger cannot be started without an application object."));
    logger::info(QStringLiteral("T"), QStringLiteral("x"));
    logger::close();
    logger::shutdown();
    SCENARIO_CHECK(QDir(dir).isEmpty());
    const QMutexLocker lock(&messages_mutex);
    SCENARIO_CHECK(messages.isEmpty());
    return 0;
}

// Runs one scenario in the child process. argv[2] is its name and argv[3] the folder, and main()
// has made sure that both exist. The result is the exit code: 0 for success, 1 for a failed check
// and 2 for an unknown name.
int run_scenario(char** argv)
{
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QString dir = QString::fromLocal8Bit(argv[3]);
    // The names have to match the list in isolated_data(), which is the only place they are
    // started from.
    const std::map<QString, int (*)(int, char**, const QString&)> scenarios{
        {QStringLiteral("before_init"), scenario_before_init},
        {QStringLiteral("shutdown_twice"), scenario_shutdown_twice},
        {QStringLiteral("app_destruction"), scenario_app_destruction},
        {QStringLiteral("wrong_thread"), scenario_wrong_thread},
        {QStringLiteral("no_application"), scenario_no_application},
    };
    const auto it = scenarios.find(name);
    if (it == scenarios.end()) {
        std::fprintf(stderr, "unknown scenario %s\n", argv[2]);
        return 2;
    }
    // Only the scenario's own arguments reach the application object.
    int app_argc = 1;
    // QCoreApplication keeps a reference to the argc it is given. A scenario passes its own
    // parameter, which lives until the scenario returns and so longer than the application object
    // inside it.
    return it->second(app_argc, argv, dir);
}

} // namespace

// The functions ending in _data supply the rows for the test of the same name. The tests share the
// one logger of the process, so each has to leave it closed and none may shut it down.
class tst_logger : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void line_format_data();
    void line_format();
    void choose_file_data();
    void choose_file();
    void rotation_at_limit();
    void size_limit_data();
    void size_limit();
    void init_failure();
    void close_drops_lines();
    void failed_rotation();
    void resend_data();
    void resend();
    void resend_round_trip();
    void per_thread_order();
    void isolated_data();
    void isolated();
};

// QTest calls this after every test function and data row, also after a failed one, so a test that
// returned early does not leave the logger running for the next.
void tst_logger::cleanup()
{
    logger::close();
}

// Selects how a row of line_format() reaches the logger. The rows store it as int, which needs no
// meta-type declaration of its own.
enum class call_kind
{
    info,
    warning,
    error,
    debug,
    direct_unknown_level,
    meta_call_defaults,
    meta_call_level,
};

// The expected tag and text have columns of their own because the rows with meta-calls leave
// arguments out and get the logger's defaults.
void tst_logger::line_format_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("written_tag");
    QTest::addColumn<QString>("written_text");

    const QString t = QStringLiteral("T");
    const QString x = QStringLiteral("X");
    QTest::newRow("info") << int(call_kind::info) << t << x << "INFO" << t << x;
    QTest::newRow("warning") << int(call_kind::warning) << t << x << "WARNING" << t << x;
    QTest::newRow("error") << int(call_kind::error) << t << x << "ERROR" << t << x;
    QTest::newRow("debug") << int(call_kind::debug) << t << x << "DEBUG" << t << x;
    // A value outside the enumeration is written with an empty level, so the line starts with
    // "[]", but the line is not lost.
    QTest::newRow("unknown level") << int(call_kind::direct_unknown_level) << t << x << "" << t << x;
    QTest::newRow("meta-call without arguments")
        << int(call_kind::meta_call_defaults) << QString() << QString() << "INFO"
        << "FLUSH"
        << "flush";
    QTest::newRow("queued meta-call with a level")
        << int(call_kind::meta_call_level) << "Q" << QString() << "ERROR"
        << "Q"
        << "flush";
    // A line feed in the text is written as it is, so one call can take up two lines of the file.
    // resend_data() shows what this means when the lines are read back.
    QTest::newRow("multi-line text") << int(call_kind::info) << t << "first\nsecond"
                                     << "INFO" << t << "first\nsecond";
    QTest::newRow("non-ASCII") << int(call_kind::warning) << QString::fromUtf8("Канал")
                               << QString::fromUtf8("Ошибка ✓") << "WARNING" << QString::fromUtf8("Канал")
                               << QString::fromUtf8("Ошибка ✓");
}

void tst_logger::line_format()
{
    QFETCH(int, call);
    QFETCH(QString, tag);
    QFETCH(QString, text);
    QFETCH(QString, level);
    QFETCH(QString, written_tag);
    QFETCH(QString, written_text);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(logger::init(dir.path(), 1, logger::megabytes, 0));
    // Created after init(), so the reset of the start is not recorded and the one expected event
    // is the line itself.
    viewer_recorder viewer;
    // The date is taken before and after the call, and either is accepted, so the test also passes
    // when midnight falls in between.
    const QDate before = QDate::currentDate();
    logger* l = logger::getInstance();
    switch (call_kind(call)) {
    case call_kind::info:
        logger::info(tag, text);
        break;
    case call_kind::warning:
        logger::warning(tag, text);
        break;
    case call_kind::error:
        logger::error(tag, text);
        break;
    case call_kind::debug:
        logger::debug(tag, text);
        break;
    case call_kind::direct_unknown_level:
        // The cast makes a level that no enumerator has, as a caller with a damaged value might
        // pass.
        l->log(static_cast<log_level>(7), tag, text);
        break;
    case call_kind::meta_call_defaults:
        // Calling log by name with no arguments works because moc registers an extra version of a
        // method for its default arguments.
        QVERIFY(QMetaObject::invokeMethod(l, "log", Qt::QueuedConnection));
        break;
    case call_kind::meta_call_level:
        // A queued call copies its arguments into an event, so kvr::log_level must be known to
        // Qt's meta-type system. The text is left out and takes its default.
        QVERIFY(QMetaObject::invokeMethod(l, "log", Qt::QueuedConnection,
                                          Q_ARG(kvr::log_level, log_level::error), Q_ARG(QString, tag)));
        break;
    }
    QVERIFY(sync_logger());
    const QDate after = QDate::currentDate();

    const QStringList events = viewer.events();
    QCOMPARE(events.size(), 1);
    const QStringList parts = events.first().split(u'|');
    // Five parts are certain only because no row uses the separator | in its tag or text.
    QCOMPARE(parts.size(), 5);
    QCOMPARE(parts[0], level);
    QCOMPARE(parts[3], written_tag);
    QCOMPARE(parts[4], written_text);

    static const QRegularExpression date_re(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}$"));
    static const QRegularExpression time_re(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
    QVERIFY2(date_re.match(parts[1]).hasMatch(), qPrintable(parts[1]));
    QVERIFY2(time_re.match(parts[2]).hasMatch(), qPrintable(parts[2]));
    const QDate date = QDate::fromString(parts[1], QStringLiteral("dd.MM.yyyy"));
    QVERIFY(date == before || date == after);
    // The pattern alone would accept a time such as 99:99:99.999, so the parts are also parsed as
    // a real time.
    QVERIFY(QTime::fromString(parts[2], QStringLiteral("hh:mm:ss.zzz")).isValid());

    // Built from the date and time the viewer received, so a match proves that file and viewer got
    // the same time stamp. Comparing the whole file also shows that there is just one line feed at
    // the end and nothing else was written.
    const QByteArray expected =
        (u'[' + level + QStringLiteral("]::[") + parts[1] + QStringLiteral("]::[") + parts[2] +
         QStringLiteral("]::[") + written_tag + QStringLiteral("]::") + written_text + u'\n')
            .toUtf8();
    QCOMPARE(read_file(dir.filePath(QStringLiteral("log_0000"))), expected);
}

// files: "name=size" for a file of that many bytes, "name/" for a folder,
// "name@target" for a symbolic link.
void tst_logger::choose_file_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    QTest::newRow("empty folder") << QStringList{} << "log_0000"
                                  << "log_0000";
    // A number needs at least four digits to count, so log_12 is no log file and log_0012 is the
    // newest.
    QTest::newRow("3, 12 and a two-digit name")
        << QStringList{"log_0003=10", "log_0012=10", "log_12=10"} << "log_0012"
        << "log_0012";
    // A file of exactly 1024 bytes is already full, so writing starts in the next number.
    QTest::newRow("newest full at start") << QStringList{"log_0003=10", "log_0012=1024"} << "log_0013"
                                          << "log_0013";
    // 1000 bytes are below the limit, so the first line still goes in. It takes 49 bytes with its
    // line feed, which makes 1049, and the second line has to go to log_0013.
    QTest::newRow("newest filled by the first line")
        << QStringList{"log_0003=10", "log_0012=1000"} << "log_0012"
        << "log_0013";
    // By name log_9999 would come last, by number it is log_10000.
    QTest::newRow("five digits") << QStringList{"log_9999=10", "log_10000=10"} << "log_10000"
                                 << "log_10000";
    // The file with the oversized number is not rejected but ranks as 0, so log_0005 is still the
    // newest.
    QTest::newRow("number beyond 32 bits counts as 0")
        << QStringList{"log_0005=10", "log_99999999999=10"} << "log_0005"
        << "log_0005";
    // An extra suffix or another letter case rules a name out, so numbering starts at zero.
    QTest::newRow("no matching name")
        << QStringList{"log_12=10", "log_0001.txt=10", "LOG_0007=10"} << "log_0000"
        << "log_0000";
    QTest::newRow("folders and links are not log files")
        << QStringList{"log_0002=10", "log_0040/", "log_0050@log_0002"} << "log_0002"
        << "log_0002";
}

void tst_logger::choose_file()
{
    QFETCH(QStringList, files);
    QFETCH(QString, first);
    QFETCH(QString, second);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The folder itself is missing and created by the logger.
    const QString folder = tmp.filePath(QStringLiteral("a/b"));
    // Only the row without files leaves the folder missing, and there the logger has to create
    // both levels, a and b.
    if (!files.isEmpty())
        QVERIFY(QDir().mkpath(folder));
    for (const QString& entry : files) {
        if (entry.endsWith(u'/')) {
            QVERIFY(QDir(folder).mkdir(entry.chopped(1)));
        } else if (entry.contains(u'@')) {
            const QStringList link = entry.split(u'@');
            // QFile::link() takes the existing file first and the new link second, the reverse of
            // the order in the entry.
            QVERIFY(QFile::link(folder + u'/' + link[1], folder + u'/' + link[0]));
        } else {
            const QStringList file = entry.split(u'=');
            // One byte less of filler plus the line feed gives exactly the stated size: 1024
            // becomes 1023 letters and a line feed. The line feed also makes the logger's first
            // line start on a line of its own.
            QVERIFY(write_file(folder + u'/' + file[0], QByteArray(file[1].toInt() - 1, 'x') + '\n'));
        }
    }

    QVERIFY(logger::init(folder, 1, logger::kilobytes, 0));
    logger::info(QStringLiteral("T"), QStringLiteral("first"));
    logger::info(QStringLiteral("T"), QStringLiteral("second"));
    QVERIFY(sync_logger());

    // Each line is in exactly one file, the expected one.
    for (const QString& text : {QStringLiteral("first"), QStringLiteral("second")}) {
        QStringList holders;
        // Links are left out, since log_0050 leads to log_0002 and its lines would be found twice.
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::NoSymLinks)) {
            for (const QByteArray& line : file_lines(folder + u'/' + name))
                if (line.endsWith("]::[T]::" + text.toUtf8()))
                    holders.append(name);
        }
        // Comparing the whole list of holders catches a missing line and a doubled one as well as
        // a wrong file.
        QCOMPARE(holders, QStringList{text == QLatin1String("first") ? first : second});
    }
}

// A file is closed to new lines once it has reached the limit, and a line is not split between
// files. Files may therefore exceed 1 KB by part of their last line.
void tst_logger::rotation_at_limit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(logger::init(dir.path(), 1, logger::kilobytes, 0));
    QByteArrayList texts;
    for (int i = 0; i < 60; ++i) {
        // The filler varies from 10 to 99 letters, so the limit is met at different places within
        // a line. Index 7 gives 91 % 90 + 10 = 11 letters. All 60 lines together take between 5
        // and 7 KB, enough for the four files required below.
        texts.append(QByteArray::number(i) + ' ' + QByteArray((i * 13) % 90 + 10, 'x'));
        logger::info(QStringLiteral("T"), QString::fromLatin1(texts.last()));
    }
    QVERIFY(sync_logger());

    const QStringList files = log_files(dir.path());
    QVERIFY(files.size() >= 4);
    QByteArrayList written;
    for (int i = 0; i < files.size(); ++i) {
        // Numbers must start at 0 and have no gaps: index 2 has to be log_0002.
        QCOMPARE(QFileInfo(files[i]).fileName(), QStringLiteral("log_%1").arg(i, 4, 10, QChar(u'0')));
        const QByteArrayList lines = file_lines(files[i]);
        // The size is taken from the file system and includes the line feeds, which is why the
        // check below adds 1 to the stripped last line.
        const qint64 size = QFileInfo(files[i]).size();
        if (i + 1 < files.size()) {
            // Full, and only because of its last line, which is whole.
            QVERIFY2(size >= 1024, qPrintable(files[i]));
            QVERIFY2(size - (lines.last().size() + 1) < 1024, qPrintable(files[i]));
        } else {
            QVERIFY(size < 1024);
        }
        for (const QByteArray& line : lines) {
            const qsizetype at = line.indexOf("]::[T]::");
            QVERIFY(at > 0);
            // The marker searched for is 8 characters long, so what follows it is the text alone.
            written.append(line.mid(at + 8));
        }
    }
    // Read across the files in order of their number, the texts must come out as they were logged,
    // none lost or repeated at a change of file.
    QCOMPARE(written, texts);
}

// The limit is kept within 32 bits: 4 gigabytes are 4294967296 bytes, one more than 0xFFFFFFFF,
// and are cut to that. Without the clamp 4 gigabytes would wrap to 0 and 5 gigabytes to 1, which
// is why both are listed.
void tst_logger::size_limit_data()
{
    QTest::addColumn<uint>("size");
    QTest::addColumn<int>("unit");
    QTest::addColumn<qint64>("bytes");

    QTest::newRow("1 kilobyte") << 1u << int(logger::kilobytes) << qint64(1024);
    QTest::newRow("10 megabytes") << 10u << int(logger::megabytes) << qint64(10 << 20);
    // The shift is done in 64 bits, because 3 << 30 is 3221225472 and does not fit an int.
    QTest::newRow("3 gigabytes") << 3u << int(logger::gigabytes) << (qint64(3) << 30);
    QTest::newRow("4 gigabytes clamped") << 4u << int(logger::gigabytes) << qint64(0xFFFFFFFF);
    QTest::newRow("largest size in megabytes clamped")
        << 0xFFFFFFFFu << int(logger::megabytes) << qint64(0xFFFFFFFF);
    QTest::newRow("5 gigabytes clamped") << 5u << int(logger::gigabytes) << qint64(0xFFFFFFFF);
    // A unit the logger does not know multiplies by 1. failed_rotation() uses this to get a limit
    // of 60 bytes.
    QTest::newRow("unit 0 is bytes") << 100u << 0 << qint64(100);
    QTest::newRow("unknown unit is bytes") << 100u << 7 << qint64(100);
}

void tst_logger::size_limit()
{
    QFETCH(uint, size);
    QFETCH(int, unit);
    QFETCH(qint64, bytes);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The logs go to a subfolder, so the large files made below are not taken for part of the log
    // folder.
    QVERIFY(logger::init(dir.filePath(QStringLiteral("logs")), size, logger::file_size_unit(unit), 0));

    // Sparse files just below and at the limit.
    const QString below = dir.filePath(QStringLiteral("below"));
    const QString at = dir.filePath(QStringLiteral("at"));
    QFile f1(below), f2(at);
    // resize() sets the length without writing the content, which makes sizes of several gigabytes
    // practical here.
    QVERIFY(f1.open(QIODevice::WriteOnly) && f1.resize(bytes - 1));
    QVERIFY(f2.open(QIODevice::WriteOnly) && f2.resize(bytes));
    // True means there is still room: the size has to be below the limit, and a file exactly at
    // the limit is full. A missing file counts as having room, since it can still be created.
    QVERIFY(logger::check_file_size(below));
    QVERIFY(!logger::check_file_size(at));
    QVERIFY(logger::check_file_size(dir.filePath(QStringLiteral("missing"))));

    // Two short lines stay in the first file.
    logger::info(QStringLiteral("T"), QStringLiteral("a"));
    // With the smallest limit, 100 bytes, the first line takes 45 bytes and the file is still open
    // to the second, which brings it to 90.
    logger::info(QStringLiteral("T"), QStringLiteral("b"));
    QVERIFY(sync_logger());
    QCOMPARE(log_files(dir.filePath(QStringLiteral("logs"))),
             QStringList{dir.filePath(QStringLiteral("logs/log_0000"))});
    QCOMPARE(file_lines(dir.filePath(QStringLiteral("logs/log_0000"))).size(), 2);
}

// A failed start gives a reason, leaves the logger dropping lines, and does not prevent a later
// start on another folder.
void tst_logger::init_failure()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A plain file stands where a folder is needed, so plain/logs cannot be created on any
    // platform or with any rights.
    QVERIFY(write_file(dir.filePath(QStringLiteral("plain")), "not a folder"));
    const QString folder = dir.filePath(QStringLiteral("plain/logs"));

    viewer_recorder viewer;
    QString error;
    QVERIFY(!logger::initChecked(folder, 1, logger::megabytes, 10, &error));
    // Only the beginning is compared, because the reason after it comes from the system and
    // differs between platforms. It must not be empty, though.
    const QString prefix =
        QStringLiteral("[LOGGER] Cannot open log file ") + folder + QStringLiteral("/log_0000: ");
    QVERIFY2(error.startsWith(prefix) && error.size() > prefix.size(), qPrintable(error));

    logger::info(QStringLiteral("T"), QStringLiteral("dropped"));
    QVERIFY(sync_logger());
    // The viewer is reset even though the start failed, and the line logged afterwards does not
    // reach it.
    QCOMPARE(viewer.events(), QStringList{QStringLiteral("RESET")});

    // A successful start has to clear the text, so that a caller reusing the variable does not see
    // an old error.
    error = QStringLiteral("stale");
    QVERIFY(logger::initChecked(dir.filePath(QStringLiteral("good")), 1, logger::megabytes, 10, &error));
    QCOMPARE(error, QString());
    logger::info(QStringLiteral("T"), QStringLiteral("kept"));
    QVERIFY(sync_logger());
    // One line in the file means that the one logged after the failed start was not kept and
    // written later.
    QCOMPARE(file_lines(dir.filePath(QStringLiteral("good/log_0000"))).size(), 1);
}

// close() resets the viewer, and lines are dropped until the next init(), which carries on in the
// same file.
void tst_logger::close_drops_lines()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(logger::init(dir.path(), 1, logger::megabytes, 10));
    logger::info(QStringLiteral("T"), QStringLiteral("a"));
    QVERIFY(sync_logger());

    // Created only now, so the events of the first start and of line a are not in the list.
    viewer_recorder viewer;
    logger::close();
    logger::info(QStringLiteral("T"), QStringLiteral("b"));
    QVERIFY(sync_logger());
    QCOMPARE(viewer.events(), QStringList{QStringLiteral("RESET")});

    viewer.clear();
    QVERIFY(logger::init(dir.path(), 1, logger::megabytes, 10));
    logger::info(QStringLiteral("T"), QStringLiteral("c"));
    QVERIFY(sync_logger());
    const QStringList events = viewer.events();
    // The second start resets the viewer, re-sends a from the file because up to ten old lines
    // were asked for, and then c arrives as a new line. b appears nowhere.
    QCOMPARE(events.size(), 3);
    QCOMPARE(events[0], QStringLiteral("RESET"));
    QVERIFY(events[1].endsWith(QStringLiteral("|T|a")));
    QVERIFY(events[2].endsWith(QStringLiteral("|T|c")));
    const QByteArrayList lines = file_lines(dir.filePath(QStringLiteral("log_0000")));
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].endsWith("::a") && lines[1].endsWith("::c"));
}

// The next file cannot be opened (a folder has its name): later lines still
// reach the viewer, are stored nowhere, and nothing else is touched.
void tst_logger::failed_rotation()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder takes the name of the next log file. The logger does not regard it as a log file
    // at start, so it begins with log_0000.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("log_0001")));
    // The limit is 60 bytes. Line one takes 47 bytes and leaves the file open, line two brings it
    // to 94, so three is the first to need the next file.
    QVERIFY(logger::init(dir.path(), 60, logger::file_size_unit(0), 0));
    viewer_recorder viewer;
    for (const char* text : {"one", "two", "three", "four"})
        logger::info(QStringLiteral("T"), QString::fromLatin1(text));
    QVERIFY(sync_logger());

    const QByteArrayList lines = file_lines(dir.filePath(QStringLiteral("log_0000")));
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].endsWith("::one") && lines[1].endsWith("::two"));
    // No log_0002 appears: the logger does not skip to another number when the next file cannot be
    // opened.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("log_0000"), QStringLiteral("log_0001")}));
    // Four events and no RESET: the viewer is not told about the failed change of file and keeps
    // receiving lines.
    QCOMPARE(viewer.events().size(), 4);
    QVERIFY(viewer.events().last().endsWith(QStringLiteral("|T|four")));
}

// The column wanted is the number of old lines given to init(). The newest ones are chosen, across
// files if needed, but they are sent oldest first.
void tst_logger::resend_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArrayList>("contents");
    QTest::addColumn<int>("wanted");
    QTest::addColumn<QStringList>("expected");

    QStringList a, b;
    const QByteArray file_a = numbered_lines(QStringLiteral("a"), 60, &a);
    const QByteArray file_b = numbered_lines(QStringLiteral("b"), 60, &b);
    const QStringList two{"log_0000", "log_0001"};
    // All 60 lines of the newer file leave 40 for the older one, so its first 20 are skipped.
    QTest::newRow("100 of two files of 60") << two << QByteArrayList{file_a, file_b} << 100 << a.mid(20) + b;
    QTest::newRow("fewer than the newest holds") << two << QByteArrayList{file_a, file_b} << 10 << b.mid(50);
    QTest::newRow("more than there are") << two << QByteArrayList{file_a, file_b} << 500 << a + b;
    QTest::newRow("re-sending off") << two << QByteArrayList{file_a, file_b} << 0 << QStringList{};

    QStringList c, d;
    const QByteArray file_c = numbered_lines(QStringLiteral("c"), 5, &c);
    const QByteArray file_d = numbered_lines(QStringLiteral("d"), 5, &d);
    // The five lines of log_10000 count as newer, and the remaining three are the last of
    // log_9999. Ordered by name the files would change places.
    QTest::newRow("files ordered by number")
        << QStringList{"log_9999", "log_10000"} << QByteArrayList{file_c, file_d} << 8 << c.mid(2) + d;
    QTest::newRow("two-digit name ignored")
        << QStringList{"log_12", "log_0001"} << QByteArrayList{file_c, file_d} << 10 << d;

    // A line of this length cannot be found in a single read, so it has to be put together from
    // several pieces and still come out whole and in its place.
    const QString long_text(20000, u'L');
    QTest::newRow("line longer than a chunk")
        << QStringList{"log_0000"}
        << QByteArrayList{fixture_line("INFO", "T", "one") + '\n' + fixture_line("INFO", "T", long_text) +
                          '\n' + fixture_line("INFO", "T", "three") + '\n'}
        << 3
        << QStringList{fixture_event("INFO", "T", "one"), fixture_event("INFO", "T", long_text),
                       fixture_event("INFO", "T", "three")};
    // Blank lines and lines with only a carriage return do not use up the wanted number: with 2
    // wanted, the search passes over both and still reaches one. The carriage return at the end of
    // a line is not sent.
    QTest::newRow("CRLF, empty and lone CR lines")
        << QStringList{"log_0000"}
        << QByteArrayList{fixture_line("INFO", "T", "zero") + "\n" + fixture_line("INFO", "T", "one") +
                          "\r\n\n\r\n" + fixture_line("WARNING", "T", "two") + "\r\n"}
        << 2 << QStringList{fixture_event("INFO", "T", "one"), fixture_event("WARNING", "T", "two")};
    // The tag ends at the first "]::", not at the first bracket and not at the last "]::". So a]b
    // stays whole as a tag and x]::y as a text, and an empty level is accepted.
    QTest::newRow("brackets in tag and text")
        << QStringList{"log_0000"}
        << QByteArrayList{fixture_line("INFO", "a]b", "x") + '\n' + fixture_line("ERROR", "T", "x]::y") +
                          '\n' + fixture_line("", "T", "z") + '\n'}
        << 3
        << QStringList{fixture_event("INFO", "a]b", "x"), fixture_event("ERROR", "T", "x]::y"),
                       fixture_event("", "T", "z")};
    // Three lines are counted from the end: third, second and first. second has no line header and
    // is not sent, so only two events arrive, and zero is out of reach.
    QTest::newRow("continuation lines count, not sent")
        << QStringList{"log_0000"}
        << QByteArrayList{fixture_line("INFO", "T", "zero") + '\n' + fixture_line("INFO", "T", "first") +
                          "\nsecond\n" + fixture_line("INFO", "T", "third") + '\n'}
        << 3 << QStringList{fixture_event("INFO", "T", "first"), fixture_event("INFO", "T", "third")};
    // What is left of a file after its last line feed is a line too, for example when a program
    // ended in the middle of writing.
    QTest::newRow("last line without line feed")
        << QStringList{"log_0000"}
        << QByteArrayList{fixture_line("INFO", "T", "one") + '\n' + fixture_line("INFO", "T", "two")} << 5
        << QStringList{fixture_event("INFO", "T", "one"), fixture_event("INFO", "T", "two")};
}

void tst_logger::resend()
{
    QFETCH(QStringList, names);
    QFETCH(QByteArrayList, contents);
    QFETCH(int, wanted);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (qsizetype i = 0; i < names.size(); ++i)
        QVERIFY(write_file(dir.filePath(names[i]), contents[i]));

    // Created before init(), since the old lines are sent during the start.
    viewer_recorder viewer;
    // With a limit of 10 MB the prepared files are far from full, so the limit plays no part in
    // the result.
    QVERIFY(logger::init(dir.path(), 10, logger::megabytes, unsigned(wanted)));
    QVERIFY(sync_logger());
    QCOMPARE(viewer.events(), QStringList{QStringLiteral("RESET")} + expected);
}

// Lines written by the logger come back whole on request, with a trailing
// carriage return removed and continuation lines left out.
void tst_logger::resend_round_trip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(logger::init(dir.path(), 10, logger::megabytes, 100));
    viewer_recorder viewer;
    logger::info(QStringLiteral("a]b"), QStringLiteral("tag with a bracket"));
    logger::warning(QStringLiteral("T"), QStringLiteral("ends in CR\r"));
    logger::error(QStringLiteral("T"), QStringLiteral("first\nsecond"));
    logger::debug(QString::fromUtf8("Канал"), QString::fromUtf8("текст"));
    QVERIFY(sync_logger());
    // Live events carry the text as it was logged, with the carriage return and the second line.
    // This makes them the base for what reading the file back should give.
    const QStringList written = viewer.events();
    QCOMPARE(written.size(), 4);

    viewer.clear();
    logger::getInstance()->slt_get_last_string();
    QVERIFY(sync_logger());
    QStringList expected = written;
    // Changes just the two entries that lose something on the way back: the warning its carriage
    // return, the error the part after the line feed. The tag with a bracket and the non-ASCII
    // line must be unchanged.
    expected[1].chop(1);
    expected[2].chop(QStringLiteral("\nsecond").size());
    QCOMPARE(viewer.events(), QStringList{QStringLiteral("RESET")} + expected);
}

// Lines from one thread keep their order, whatever their level, in the files and at the viewer.
// Nothing is expected about the order between threads.
void tst_logger::per_thread_order()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A small limit, so that files rotate while the threads write.
    QVERIFY(logger::init(dir.path(), 4, logger::kilobytes, 0));
    viewer_recorder viewer;

    constexpr int thread_count = 4;
    constexpr int per_thread = 300;
    // No thread gets more than a few lines ahead of the slowest, so that the
    // writes interleave however the threads are scheduled.
    constexpr int lead = 4;
    // Counts the lines each thread has logged so far. Both this and slowest are captured by
    // reference, so they must outlive the threads.
    std::array<std::atomic<int>, thread_count> written{};
    const auto slowest = [&written] {
        int least = per_thread;
        for (const std::atomic<int>& w : written)
            least = std::min(least, w.load());
        return least;
    };
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back(QThread::create([t, &written, &slowest] {
            const QString tag = QStringLiteral("w%1").arg(t);
            // The level changes from line to line, so the order is also checked across the four
            // functions.
            void (*const calls[])(const QString&, const QString&) = {logger::info, logger::warning,
                                                                     logger::error, logger::debug};
            for (int i = 0; i < per_thread; ++i) {
                while (i > slowest() + lead)
                    QThread::yieldCurrentThread();
                calls[i % 4](tag, QString::number(i));
                written[std::size_t(t)].store(i + 1);
            }
        }));
    }
    for (auto& t : threads)
        t->start();
    for (auto& t : threads)
        QVERIFY(t->wait(QDeadlineTimer(60000)));
    // The threads have only posted their lines when they end, so the logger thread still has to
    // catch up.
    QVERIFY(sync_logger());

    std::map<QString, QStringList> from_files, from_viewer;
    static const QRegularExpression re(
        QStringLiteral("^\\[[A-Z]+\\]::\\[[^\\]]*\\]::\\[[^\\]]*\\]::\\[(w\\d)\\]::(\\d+)$"));
    const QStringList files = log_files(dir.path());
    // Makes sure that the order was tested across a change of file. 1200 lines of at least 46
    // bytes are more than 55,000 bytes, against a limit of 4096.
    QVERIFY(files.size() > 1);
    for (const QString& file : files) {
        for (const QByteArray& line : file_lines(file)) {
            const auto m = re.match(QString::fromUtf8(line));
            // Lines mixed into one another by two threads would not fit the pattern, so this check
            // also shows that lines are written whole.
            QVERIFY2(m.hasMatch(), line.constData());
            from_files[m.captured(1)].append(m.captured(2));
        }
    }
    for (const QString& event : viewer.events()) {
        const QStringList parts = event.split(u'|');
        from_viewer[parts[3]].append(parts[4]);
    }
    QStringList numbers;
    for (int i = 0; i < per_thread; ++i)
        numbers.append(QString::number(i));
    QCOMPARE(int(from_files.size()), thread_count);
    for (const auto& [tag, seen] : from_files) {
        // Equality with the full list 0 to 299 excludes lost, repeated and reordered lines in one
        // step.
        QCOMPARE(seen, numbers);
        QCOMPARE(from_viewer[tag], numbers);
    }
}

// The row name is also the scenario name sent to the child, so it must be a key of the table in
// run_scenario().
void tst_logger::isolated_data()
{
    QTest::addColumn<QString>("scenario");
    for (const char* name :
         {"before_init", "shutdown_twice", "app_destruction", "wrong_thread", "no_application"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Scenarios that depend on a logger never started, or that shut it down for
// good, each run in a fresh copy of this program.
void tst_logger::isolated()
{
    QFETCH(QString, scenario);
    // The folder is made and removed by this process, and the child only gets its path, so it is
    // cleaned up even if the child crashes.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    QProcess process;
    // The child is this same test program. The --scenario argument makes main() run one scenario
    // instead of the tests, so it does not start children of its own.
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments({QStringLiteral("--scenario"), scenario, dir.path()});
    process.start();
    QVERIFY(process.waitForStarted(30000));
    const bool finished = process.waitForFinished(90000);
    // A child that hangs is ended here, and the second wait lets it finish before its QProcess is
    // destroyed.
    if (!finished) {
        process.kill();
        process.waitForFinished(10000);
    }
    // Read before the checks, so that their failure message can show which condition failed in the
    // child.
    const QByteArray output = process.readAllStandardError();
    QVERIFY2(finished, output.constData());
    // The exit code means something only after a normal exit, so both are checked and a crash is
    // not taken for success.
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output.constData());
}

// The scenario has to be chosen before any application object exists, since the child creates its
// own or, in one case, must have none. Requiring four arguments guarantees that the name and the
// folder can be read; otherwise the arguments go to QTest.
int main(int argc, char** argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--scenario") == 0)
        return run_scenario(argv);
    QCoreApplication app(argc, argv);
    tst_logger test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logger.moc"
