// The live metric capture into a new training CSV: the refusals of start, the
// file format, pacing by the live tick, the waiting states, the limits and the
// ways a capture ends with its rows kept.
#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/classifier_capture.h"
#include "vovezero/session/project_session.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// These texts are compared whole with status() or the error of a reply, so a reworded message in
// the capture has to be reworded here too.
const QString waitingPorts = QStringLiteral("Ожидание корректных данных всех выбранных портов.");
const QString paramsText = QStringLiteral("Проверьте параметры записи, интервал и ограничения.");
const QString namesText = QStringLiteral("Задайте уникальные имена и источник каждого параметра.");
// Anchored at the start only: the pattern covers the UTC stamp with milliseconds and the first
// separator, and the values behind it are compared separately with section().
const QRegularExpression rowPattern(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z;)"));

// The port is a QVariant and not an int so that the refusal rows can pass text, a fraction or a
// negative number through the same helper.
QVariantMap source(const QVariant& port, const QString& metric)
{
    return {{"port", port}, {"metric", metric}};
}

QVariantMap channel(int port, double value, bool valid = true)
{
    return {{"port", port},         {"value", value},       {"rms", value * 2},
            {"minimum", value - 1}, {"maximum", value + 1}, {"valid", valid}};
}

// A closing newline leaves one empty piece after the split, which is dropped, so a header and two
// rows count as 3. A file that cannot be opened and an empty file both give an empty list.
QStringList lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out = QString::fromUtf8(f.readAll()).split(u'\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// A capture of ports 1 ("value") and 2 ("rms") driven by a clock of our own.
struct Fixture
{
    // Declared before the capture and so destroyed after it: the folder is still there while the
    // capture goes away.
    QTemporaryDir dir;
    ClassifierCapture capture;
    qint64 now = 5000;

    Fixture()
    {
        // The lambda reads the field through this, so raising now moves the capture's time without
        // any real waiting. The fixture must stay at the address where it was built.
        capture.setClock([this] { return now; });
    }

    QString path(const char* name = "capture.csv") const { return dir.filePath(QString::fromLatin1(name)); }

    // Zero for maxPoints or maxSeconds sets no limit. The two sources read different metrics, so
    // the default tick gives the row values 1.5 and 0.1.
    QVariantMap start(int maxPoints = 0, int maxSeconds = 0, int intervalMs = 1000,
                      const char* name = "capture.csv")
    {
        return capture.start(path(name), {"a", "b"}, {source(1, "value"), source(2, "rms")}, maxPoints,
                             maxSeconds, intervalMs);
    }

    // One live tick 300 ms after the previous one.
    void tick(const QVariantList& channels = {channel(1, 1.5), channel(2, 0.05)}, bool fresh = true)
    {
        // The clock moves before the vector is handed over, so the first tick arrives at 5300 and
        // the spacing between two calls is exactly 300 ms.
        now += 300;
        capture.ingest(channels, fresh);
    }
};

} // namespace

// Each test makes its own folder and capture, so the tests share no file and can run singly or in
// another order. A slot ending in _data fills the table for the slot of the same name.
class TestClassifierCapture : public QObject
{
    Q_OBJECT

private slots:
    // Header names quoted with quotes doubled; rows with a UTC time stamp and 17
    // significant digits; every row on disk at once; the final status.
    void writesRows()
    {
        Fixture f;
        QSignalSpy changed(&f.capture, &ClassifierCapture::changed);
        // The path goes in as a file URL, while filePath() below has to give back the plain local
        // path.
        const QString file = QUrl::fromLocalFile(f.path()).toString();
        // The blanks around the first name are trimmed before it is quoted. The port 2.0 is a
        // double with a whole value and is accepted, in contrast to the 1.5 among the refusals.
        QCOMPARE(f.capture.start(file, {" Say \"hi\" ", "rms"}, {source(1, "value"), source(2.0, "rms")}, 0,
                                 0, 10),
                 (QVariantMap{{"success", true}}));
        QVERIFY(f.capture.recording());
        QCOMPARE(f.capture.filePath(), f.path());
        QCOMPARE(f.capture.status(), QStringLiteral("Ожидание нового полного вектора от прибора."));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(lines(f.path()), QStringList{"time;\"Say \"\"hi\"\"\";\"rms\""});

        // The channels come in reverse order, yet the columns follow the sources given to start().
        // The second entry for port 1 is ignored, so 99 must not appear. The rms of port 2 is 0.05
        // * 2, which 17 digits show as 0.10000000000000001.
        f.tick({channel(2, 0.05), channel(1, 1.5), channel(1, 99)});
        // The stamp in a row is real UTC time and not the fixture's clock, which only paces the
        // rows, so the second tick is bracketed by two readings of the system time. QDateTime
        // holds whole milliseconds, the same resolution as the text.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        f.tick({channel(1, -1234.5), channel(2, 1e21)});
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QCOMPARE(f.capture.count(), 2);
        QCOMPARE(f.capture.status(), QStringLiteral("Записано векторов: 2."));
        const QStringList rows = lines(f.path()); // read while recording: flushed
        QCOMPARE(rows.size(), 3);
        QVERIFY2(rowPattern.match(rows[1]).hasMatch(), qPrintable(rows[1]));
        QCOMPARE(rows[1].section(u';', 1), QStringLiteral("1.5;0.10000000000000001"));
        QCOMPARE(rows[2].section(u';', 1), QStringLiteral("-1234.5;2e+21"));
        const QDateTime stamp = QDateTime::fromString(rows[2].section(u';', 0, 0), Qt::ISODateWithMs);
        QCOMPARE(stamp.timeSpec(), Qt::UTC);
        QVERIFY2(before <= stamp && stamp <= after, qPrintable(stamp.toString(Qt::ISODateWithMs)));

        f.capture.stop();
        QVERIFY(!f.capture.recording());
        QCOMPARE(f.capture.status(), QStringLiteral("Запись завершена. Векторов: 2."));
        QCOMPARE(f.capture.count(), 2);
        QCOMPARE(f.capture.filePath(), f.path());
        // A second stop() and a tick after the end must be silent, so the count of signals is
        // taken here and has to be unchanged after both.
        const int emitted = int(changed.size());
        f.capture.stop();
        f.tick();
        QCOMPARE(changed.size(), emitted);
    }

    void refusals_data()
    {
        QTest::addColumn<QVariantList>("names");
        QTest::addColumn<QVariantList>("sources");
        QTest::addColumn<int>("maxPoints");
        QTest::addColumn<int>("maxSeconds");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<QString>("error");
        // One valid name with one valid source is the base. Most rows below spoil a single
        // argument of it, so the expected error has one cause.
        const QVariantList one{"a"};
        const QVariantList src{source(0, "value")};
        QVariantList many, manySources;
        // The 129 names are unique and each has a valid source of its own, which leaves the count
        // as the only reason to refuse.
        for (int i = 0; i < 129; ++i) {
            many.append(QStringLiteral("p%1").arg(i));
            manySources.append(source(i, "value"));
        }
        QTest::newRow("no name") << QVariantList() << QVariantList() << 0 << 0 << 1000 << paramsText;
        QTest::newRow("129 names") << many << manySources << 0 << 0 << 1000 << paramsText;
        QTest::newRow("names and sources differ")
            << QVariantList{"a", "b"} << src << 0 << 0 << 1000 << paramsText;
        QTest::newRow("negative row limit") << one << src << -1 << 0 << 1000 << paramsText;
        QTest::newRow("negative time limit") << one << src << 0 << -1 << 1000 << paramsText;
        // The bounds are tested one step outside: 86400 seconds and the intervals 10 and 3600000
        // are accepted in acceptsBounds().
        QTest::newRow("time limit 86401") << one << src << 0 << 86401 << 1000 << paramsText;
        QTest::newRow("interval 9") << one << src << 0 << 0 << 9 << paramsText;
        QTest::newRow("interval 3600001") << one << src << 0 << 0 << 3600001 << paramsText;
        // The first header column is already called time, so a parameter may not take that name.
        // The comparison ignores case and the blanks around the name.
        QTest::newRow("Time") << QVariantList{" Time "} << src << 0 << 0 << 1000 << namesText;
        // The two sources are different and valid, so the refusal comes from the names alone,
        // which are equal once case is ignored.
        QTest::newRow("names differ in case")
            << QVariantList{"Rms", "rMS"} << QVariantList{src[0], source(1, "rms")} << 0 << 0 << 1000
            << namesText;
        QTest::newRow("blank name") << QVariantList{"  "} << src << 0 << 0 << 1000 << namesText;
        QTest::newRow("line feed") << QVariantList{"a\nb"} << src << 0 << 0 << 1000 << namesText;
        QTest::newRow("carriage return") << QVariantList{"a\rb"} << src << 0 << 0 << 1000 << namesText;
        QTest::newRow("negative port")
            << one << QVariantList{source(-1, "value")} << 0 << 0 << 1000 << namesText;
        QTest::newRow("port text") << one << QVariantList{source("x", "value")} << 0 << 0 << 1000
                                   << namesText;
        QTest::newRow("fractional port")
            << one << QVariantList{source(1.5, "value")} << 0 << 0 << 1000 << namesText;
        QTest::newRow("missing port")
            << one << QVariantList{QVariantMap{{"metric", "value"}}} << 0 << 0 << 1000 << namesText;
        // Metric names, unlike parameter names, are matched with case: "rms" is known and "RMS" is
        // not.
        QTest::newRow("metric case") << one << QVariantList{source(0, "RMS")} << 0 << 0 << 1000 << namesText;
        QTest::newRow("other metric")
            << one << QVariantList{source(0, "mean")} << 0 << 0 << 1000 << namesText;
    }

    // A refused start creates no file and emits nothing.
    void refusals()
    {
        QFETCH(QVariantList, names);
        QFETCH(QVariantList, sources);
        QFETCH(int, maxPoints);
        QFETCH(int, maxSeconds);
        QFETCH(int, intervalMs);
        QFETCH(QString, error);
        Fixture f;
        QSignalSpy changed(&f.capture, &ClassifierCapture::changed);
        // The whole reply is compared, so an additional key would fail as well as a different
        // text.
        QCOMPARE(f.capture.start(f.path(), names, sources, maxPoints, maxSeconds, intervalMs),
                 (QVariantMap{{"success", false}, {"error", error}}));
        QVERIFY(!QFileInfo::exists(f.path()));
        QVERIFY(!f.capture.recording());
        QCOMPARE(changed.size(), 0);
        // Refused arguments leave the status empty, while a header that cannot be written puts its
        // error there, as writeFailures() checks.
        QCOMPARE(f.capture.status(), QString());
    }

    // The limits at their bounds are accepted.
    void acceptsBounds()
    {
        Fixture f;
        QCOMPARE(f.start(0, 86400, 10).value("success"), true);
        // The stop is needed because a running capture refuses another start, and the next call
        // takes a new name because the first file now exists.
        f.capture.stop();
        QCOMPARE(f.start(0, 0, 3600000, "second.csv").value("success"), true);
        // The arguments are valid and the file is new, so only the capture still running on
        // second.csv can cause this refusal, and it must come before third.csv is created.
        QCOMPARE(f.start(0, 0, 1000, "third.csv"),
                 (QVariantMap{{"success", false}, {"error", QStringLiteral("Запись уже выполняется.")}}));
        QVERIFY(!QFileInfo::exists(f.path("third.csv")));
    }

    // An existing file, a symbolic link (dangling or not) and an empty path are
    // refused; nothing at the path changes.
    void neverOverwrites()
    {
        Fixture f;
        const QString existing = f.path("existing.csv");
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep\n");
        file.close();
        const QString link = f.path("link.csv");
        QVERIFY(QFile::link(existing, link));
        const QString dangling = f.path("dangling.csv");
        // QFileInfo::exists() follows links and reports false for this one, so an existence check
        // alone would let it pass, and opening it for writing would then create nowhere.csv.
        QVERIFY(QFile::link(f.path("nowhere.csv"), dangling));
        const QString prefix =
            QStringLiteral("Выберите новый CSV-файл. Существующие файлы не перезаписываются: ");
        for (const char* name : {"existing.csv", "link.csv", "dangling.csv"}) {
            const QVariantMap reply = f.start(0, 0, 1000, name);
            QCOMPARE(reply.value("success"), false);
            QVERIFY2(reply.value("error").toString().startsWith(prefix), name);
            // Some reason has to follow the fixed prefix. Its wording is left open and only its
            // presence is checked.
            QVERIFY(reply.value("error").toString().size() > prefix.size());
        }
        QCOMPARE(lines(existing), QStringList{"keep"});
        QVERIFY(!QFileInfo::exists(f.path("nowhere.csv")));
        QVERIFY(QFileInfo(dangling).isSymLink());
        QCOMPARE(f.capture.start(QString(), {"a"}, {source(0, "value")}, 0, 0, 1000)
                     .value("error")
                     .toString()
                     .left(prefix.size()),
                 prefix);
        QVERIFY(!f.capture.recording());
        QCOMPARE(f.capture.filePath(), QString());
    }

    // With 300 ms ticks a 1000 ms interval writes on every fourth tick; the
    // first complete vector is written at once. The spacing the capture
    // tells for an interval is the one it writes.
    void pacing_data()
    {
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<QList<bool>>("written");
        QTest::addColumn<int>("heldMs");
        // With a row written at tick 1, ticks 2 to 4 are 300, 600 and 900 ms later and too early
        // for 1000. Tick 5 comes after 1200 ms and is written, hence heldMs 1200.
        QTest::newRow("1000 ms") << 1000
                                 << QList<bool>{true, false, false, false, true, false, false, false, true}
                                 << 1200;
        QTest::newRow("300 ms") << 300 << QList<bool>{true, true, true, true} << 300;
        // One millisecond above the tick skips every second vector: 300 is less than 301, so the
        // row waits for 600.
        QTest::newRow("301 ms") << 301 << QList<bool>{true, false, true, false, true} << 600;
        // An interval shorter than the tick cannot be kept, as there is one vector per 300 ms; the
        // effective spacing is then the tick itself.
        QTest::newRow("100 ms") << 100 << QList<bool>{true, true, true} << 300;
        QTest::newRow("10 ms") << 10 << QList<bool>{true, true, true} << 300;
    }

    void pacing()
    {
        QFETCH(int, intervalMs);
        QFETCH(QList<bool>, written);
        QFETCH(int, heldMs);
        Fixture f;
        QVERIFY(f.start(0, 0, intervalMs).value("success").toBool());
        int expected = 0;
        for (const bool row : written) {
            f.tick();
            expected += row ? 1 : 0;
            // Checked after each tick, so a row written too early or too late fails at its own
            // tick and not only in the total.
            QCOMPARE(f.capture.count(), expected);
        }
        QCOMPARE(lines(f.path()).size(), expected + 1);
        QCOMPARE(f.capture.effectiveIntervalMs(intervalMs), heldMs);
        // The second written row gives the spacing in ticks: for 1000 ms it is at index 4, and 4 *
        // 300 = 1200. This also ties the fixture's 300 ms step to liveIntervalMs; if that constant
        // changes, tick() and the table must follow.
        QCOMPARE(int(written.indexOf(true, 1)) * RecorderController::liveIntervalMs, heldMs);
    }

    // Stale data, a missing or invalid port and a value that is not a finite
    // number hold the capture waiting; the next complete vector is written.
    void waits_data()
    {
        QTest::addColumn<QVariantList>("channels");
        QTest::addColumn<bool>("fresh");
        QTest::addColumn<QString>("status");
        const QVariantList good{channel(1, 1), channel(2, 2)};
        QVariantMap text = channel(2, 2);
        // The fixture reads "rms" from port 2, so that key has to be spoiled; a bad "value" there
        // would go unnoticed.
        text["rms"] = "x";
        QVariantMap infinite = channel(2, 2);
        infinite["rms"] = qInf();
        // A channel without the flag is treated as invalid, not as valid by default.
        QVariantMap noValid = channel(2, 2);
        noValid.remove("valid");
        QTest::newRow("stale") << good << false
                               << QStringLiteral("Нет новых данных прибора; запись в ожидании.");
        QTest::newRow("missing port") << QVariantList{channel(1, 1)} << true << waitingPorts;
        QTest::newRow("no channels") << QVariantList() << true << waitingPorts;
        QTest::newRow("invalid port")
            << QVariantList{channel(1, 1), channel(2, 2, false)} << true << waitingPorts;
        QTest::newRow("no valid flag") << QVariantList{channel(1, 1), noValid} << true << waitingPorts;
        QTest::newRow("text value") << QVariantList{channel(1, 1), text} << true << waitingPorts;
        QTest::newRow("infinite value") << QVariantList{channel(1, 1), infinite} << true << waitingPorts;
        // The search for a port ends at its first channel. That one is invalid, so the valid entry
        // for the same port behind it does not help.
        QTest::newRow("first match counts")
            << QVariantList{channel(1, 1), channel(2, 2, false), channel(2, 2)} << true << waitingPorts;
    }

    void waits()
    {
        QFETCH(QVariantList, channels);
        QFETCH(bool, fresh);
        QFETCH(QString, status);
        Fixture f;
        QVERIFY(f.start(0, 0, 10).value("success").toBool());
        // Attached after start(), so the single signal counted below belongs to the change into
        // the waiting status.
        QSignalSpy changed(&f.capture, &ClassifierCapture::changed);
        f.tick(channels, fresh);
        QCOMPARE(f.capture.status(), status);
        QCOMPARE(f.capture.count(), 0);
        QCOMPARE(changed.size(), 1);
        QVERIFY(f.capture.recording());
        QCOMPARE(lines(f.path()).size(), 1);
        f.tick();
        QCOMPARE(f.capture.count(), 1);
    }

    void rowLimit()
    {
        Fixture f;
        QVERIFY(f.start(10, 0, 10).value("success").toBool());
        // Row 10 is still written and then ends the capture. Ticks 11 and 12 find it stopped and
        // add nothing, so the file holds the header and 10 rows.
        for (int i = 0; i < 12; ++i)
            f.tick();
        QVERIFY(!f.capture.recording());
        QCOMPARE(f.capture.count(), 10);
        QCOMPARE(f.capture.status(), QStringLiteral("Запись завершена. Векторов: 10."));
        QCOMPARE(lines(f.path()).size(), 11);
    }

    // The time limit is a single-shot timer of maxSeconds; it ends the capture
    // like stop().
    void timeLimit()
    {
        Fixture f;
        QVERIFY(f.start(0, 2, 10).value("success").toBool());
        f.tick();
        // The timer is found as a child object of the capture, so it has to keep that parent for
        // this test to reach it.
        auto* timer = f.capture.findChild<QTimer*>();
        QVERIFY(timer && timer->isActive() && timer->isSingleShot());
        QCOMPARE(timer->interval(), 2000);
        // Setting the interval of an active timer restarts it, so the limit expires almost at once
        // and not after 2 seconds. The fixture's clock plays no part in this limit.
        timer->setInterval(1);
        QTRY_VERIFY_WITH_TIMEOUT(!f.capture.recording(), 5000);
        QCOMPARE(f.capture.status(), QStringLiteral("Запись завершена. Векторов: 1."));
        QCOMPARE(lines(f.path()).size(), 2);

        // Stopped by hand, the timer does not fire later.
        QVERIFY(f.start(0, 1, 10, "second.csv").value("success").toBool());
        f.capture.stop();
        QVERIFY(!timer->isActive());
    }

    // The session ends the capture when the device goes away; the rows stay.
    void deviceLost()
    {
        QTemporaryDir dir;
        ProjectSession session;
        ClassifierCapture* capture = session.classifierCapture();
        RecorderController::State state;
        state.connected = true;
        // The device is connected before the capture starts, so that the states set later are seen
        // as changes from a connected one. Vectors arrive here through the session's recorder and
        // not by a direct ingest().
        session.recorder()->setTestState(state);
        const QString path = dir.filePath("live.csv");
        QVERIFY(capture->start(path, {"v"}, {source(3, "maximum")}, 0, 0, 10).value("success").toBool());
        session.recorder()->setTestLive({channel(3, 7)}, true);
        QCOMPARE(capture->count(), 1);
        session.recorder()->setTestLive({channel(3, 7)}, false);
        QCOMPARE(capture->status(), QStringLiteral("Нет новых данных прибора; запись в ожидании."));
        // Not connected but still connecting is a pause: the capture has to survive it. Only the
        // default state set afterwards ends the recording.
        state.connected = false;
        state.connecting = true;
        session.recorder()->setTestState(state);
        QVERIFY(capture->recording());
        session.recorder()->setTestState({});
        QVERIFY(!capture->recording());
        QCOMPARE(capture->status(), QStringLiteral("Прибор отключён. Записанные векторы сохранены."));
        const QStringList rows = lines(path);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].section(u';', 1), QStringLiteral("8"));
    }

    // Writes refused by the file size limit, in a child: a header that cannot
    // be written refuses the start; a row that cannot be written ends the
    // capture with the file's error, keeping the rows before it.
    void writeFailures()
    {
        Fixture f;
        // The size limit holds for a whole process, so it is lowered in a child that shares the
        // folder by path. The parent can then inspect the files without being limited itself.
        const pid_t pid = fork();
        if (pid == 0) {
            // By default this signal kills a process that writes past the limit. Ignored, the
            // write fails with an error, which is the case the capture has to handle.
            signal(SIGXFSZ, SIG_IGN);
            // Only the soft limit is 0. The hard one stays unlimited, so the soft limit can be
            // raised again below.
            rlimit r{0, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &r);
            const QVariantMap refused = f.start(0, 0, 10, "header.csv");
            if (refused.value("error") != QStringLiteral("Не удалось записать заголовок CSV.") ||
                f.capture.status() != refused.value("error") || f.capture.recording())
                _exit(1);
            r.rlim_cur = RLIM_INFINITY;
            setrlimit(RLIMIT_FSIZE, &r);
            if (!f.start(0, 0, 10).value("success").toBool())
                _exit(2);
            f.tick();
            // With the limit at the present size of the file, not one more byte fits: the next row
            // fails and the first stays whole.
            r.rlim_cur = rlim_t(QFileInfo(f.path()).size());
            setrlimit(RLIMIT_FSIZE, &r);
            f.tick();
            // The fixed prefix is 19 characters long, so a length above 20 means that an error
            // text follows it.
            const bool ok = !f.capture.recording() && f.capture.count() == 1 &&
                            f.capture.status().startsWith(QStringLiteral("Ошибка записи CSV: ")) &&
                            f.capture.status().size() > 20;
            _exit(ok ? 0 : 3);
        }
        // If fork() fails there is no child to wait for, and the status stays -1, which WIFEXITED
        // does not take for a normal exit.
        int status = -1;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(lines(f.path()).size(), 2);
        // QFileInfo gives size 0 for an empty file and for a missing one, so the check holds
        // whether or not the refused start leaves a file behind.
        QCOMPARE(QFileInfo(f.path("header.csv")).size(), 0);
    }
};

// The macro supplies the application object that the timer in timeLimit() needs for its events.
QTEST_MAIN(TestClassifierCapture)
#include "tst_classifier_capture.moc"
