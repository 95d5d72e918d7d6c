// The performance report: switching, the file, the record format, stage
// statistics and their limits, event-delivery timing, and the frame-phase rules
// of a window's FrameState driven with chosen times.
#include "vovezero/log/frame_state.h"
#include "vovezero/log/performance_application.h"
#include "vovezero/log/performance_diagnostics.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>
#include <memory>

using FrameState = PerformanceDiagnostics::FrameState;

namespace {

// The report's records; every line must be one compact object with sorted keys.
QList<QJsonObject> readReport(const QString& path)
{
    // A file that cannot be opened gives an empty list, so a missing report looks the same here as
    // one without records.
    QList<QJsonObject> records;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return records;
    // Read as raw bytes so that the last one can be checked: a record cut off in mid-line ends the
    // run. qFatal is used because the QTest macros return without a value and so do not fit a
    // function that returns a list.
    const QByteArray data = f.readAll();
    if (!data.isEmpty() && !data.endsWith('\n'))
        qFatal("report does not end in a line feed");
    // The final line feed leaves an empty piece after the split, which is skipped.
    for (const QByteArray& line : data.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        // QJsonObject keeps its keys sorted, so writing the parsed object back gives the one
        // accepted form. A line {"b":1,"a":2} would come back as {"a":2,"b":1} and fail, as would
        // a line with spaces between its tokens.
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (!doc.isObject() || doc.toJson(QJsonDocument::Compact) != line)
            qFatal("not a compact sorted JSON object: %s", line.constData());
        records.append(doc.object());
    }
    return records;
}

// Keeps the order of the report. An empty stage matches each record of the type, including those
// without a "stage" key.
QList<QJsonObject> ofType(const QList<QJsonObject>& records, const QString& type, const QString& stage = {})
{
    QList<QJsonObject> found;
    for (const QJsonObject& r : records)
        if (r.value("type").toString() == type && (stage.isEmpty() || r.value("stage").toString() == stage))
            found.append(r);
    return found;
}

// A report in its own folder, for one test.
struct Report
{
    // The order of these members matters: path is built from dir, and destruction runs backwards,
    // so diagnostics ends before its folder is removed.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("report.jsonl"));
    std::unique_ptr<PerformanceDiagnostics> diagnostics;

    // The switch and the path must be in the environment before the object is made. Each Report
    // uses a new folder because a path that already holds a file is refused. The expected message
    // is part of the test: QTest reports a failure if it does not arrive.
    Report()
    {
        qputenv("KVRD_PROFILE", "1");
        qputenv("KVRD_PROFILE_FILE", path.toUtf8());
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\[performance\\] Report: ")));
        diagnostics = std::make_unique<PerformanceDiagnostics>();
    }
    // Returns the whole file, not just what this flush wrote. Tests that call it twice see the
    // records of the first call again and have to count with that in mind.
    QList<QJsonObject> flushed()
    {
        diagnostics->flush();
        return readReport(path);
    }
};

// Shared ownership is what drainWindow() takes, and it lets the render thread in
// frame_state_threads() hold the state too. The clock matters only to tests that call now(); the
// others pass their own times.
std::shared_ptr<FrameState> newState(bool visible = true)
{
    QElapsedTimer clock;
    clock.start();
    return std::make_shared<FrameState>(clock, 1, visible);
}

// One whole frame with its phases at the given offsets from `at`.
void frame(FrameState& s, double at, double length)
{
    // With at = 100 the synchronization runs from 101 to 102, rendering from 103 to 106 and the
    // submission from 106 to 107. The swap stays at +7 whatever the length, so a length of 5 or 1
    // ends the frame before its swap time. The cycle is still valid, as it runs from `at` to `at +
    // length`.
    s.beforeFrameBegin(at);
    s.beforeSynchronizing(at + 1);
    s.afterSynchronizing(at + 2);
    s.beforeRendering(at + 3);
    s.beforeRenderPassRecording(at + 4);
    s.afterRenderPassRecording(at + 5);
    s.afterRendering(at + 6);
    s.frameSwapped(at + 7);
    s.afterFrameEnd(at + length);
}

// Takes the lock itself, so tests that already hold it read s.stages directly. value() gives a
// default entry for an unknown stage without inserting it, which leaves the stages.size() checks
// undisturbed.
qint64 stageCount(FrameState& s, const QString& stage)
{
    const QMutexLocker lock(&s.lock);
    return s.stages.value(stage).count;
}

// A receiver whose mouse press runs a nested event loop, in which another
// mouse event and a timer are delivered.
class NestedReceiver : public QObject
{
    Q_OBJECT

public:
    // Not owned; must be set before the press is sent, since the posted release goes to it.
    QObject* other = nullptr;
    int nestedDeliveries = 0;

    // Does not return until the timer has quit the nested loop, so the press lasts at least the 20
    // ms of the sleep and is over the 16 ms limit.
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress)
            return QObject::event(event);
        QEventLoop loop;
        QCoreApplication::postEvent(other, new QEvent(QEvent::MouseButtonRelease));
        // The captured references stay valid because exec() below returns only after this callback
        // has called quit(). The loop is also the context object, so the callback cannot outlive
        // it.
        QTimer::singleShot(5, &loop, [&loop, this] {
            ++nestedDeliveries;
            // Makes the timer's own delivery long as well: if nested deliveries were timed, it
            // would show up as a slow event of its own.
            QThread::msleep(20);
            loop.quit();
        });
        loop.exec();
        return true;
    }
};

} // namespace

// The tests share the process environment and the one current() instance, so each lets its
// PerformanceDiagnostics end before the next test makes another.
class tst_performance_diagnostics : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, also after a failure, so no row inherits
    // the switch or the path from the one before.
    void cleanup()
    {
        qunsetenv("KVRD_PROFILE");
        qunsetenv("KVRD_PROFILE_FILE");
    }

    void off_data()
    {
        QTest::addColumn<QByteArray>("value");
        // A null QByteArray means that the variable is left unset, while the "empty" row sets it
        // to an empty string. isNull() below tells them apart; isEmpty() would not. On Windows
        // qputenv() with an empty value removes the variable, so there the two rows do the same.
        QTest::newRow("unset") << QByteArray();
        QTest::newRow("zero") << QByteArray("0");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("text") << QByteArray("on");
    }

    void off()
    {
        QFETCH(QByteArray, value);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.jsonl"));
        if (!value.isNull())
            qputenv("KVRD_PROFILE", value);
        // Set although profiling is off, to show that a path alone does not switch the report on.
        qputenv("KVRD_PROFILE_FILE", path.toUtf8());
        PerformanceDiagnostics d;
        QVERIFY(!d.isEnabled());
        QVERIFY(!d.property("enabled").toBool());
        // -1 is the start time given while off. end() ignores it, so callers can pass the result
        // of begin() on without asking whether profiling is enabled.
        QCOMPARE(d.begin(), -1.0);
        QCOMPARE(PerformanceDiagnostics::current(), nullptr);
        // Each of these calls must be harmless while off and leave nothing behind, neither the
        // report nor any other entry in the folder.
        d.record(QStringLiteral("x"), 20);
        d.mark(QStringLiteral("x"));
        d.probe();
        d.flush();
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }

    // KVRD_PROFILE_FILE stays unset here, so the path is chosen by the diagnostics.
    void default_path()
    {
        qputenv("KVRD_PROFILE", "1");
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\[performance\\] Report: /")));
        auto d = std::make_unique<PerformanceDiagnostics>();
        QVERIFY(d->isEnabled());
        QCOMPARE(PerformanceDiagnostics::current(), d.get());
        const QFileInfo info(d->reportPath());
        QCOMPARE(info.absolutePath(), QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                                          QStringLiteral("/performance"));
        // The name is built of eight, six and three digits and the process id, so two processes
        // running at the same time do not share a file name.
        const QRegularExpression name(
            QStringLiteral("^\\d{8}-\\d{6}-\\d{3}-%1\\.jsonl$").arg(QCoreApplication::applicationPid()));
        QVERIFY2(name.match(info.fileName()).hasMatch(), qPrintable(info.fileName()));

        // Copied first, since the object is gone after reset(). There is no flush here: the
        // session record has to be in the file once the object has been destroyed.
        const QString path = d->reportPath();
        d.reset();
        QCOMPARE(PerformanceDiagnostics::current(), nullptr);
        const QList<QJsonObject> records = readReport(path);
        QVERIFY(!records.isEmpty());
        const QJsonObject session = records.first();
        // The comparison is exact, so a key added to or removed from the session record has to be
        // changed here too. keys() returns them in ascending order, and the list must follow that.
        QCOMPARE(
            session.keys(),
            (QStringList{"app_version", "frame_timing", "menu_timing", "pid", "prefer_software", "qt_version",
                         "queued_timing", "quick_backend", "render_phase_timing", "requested_backend",
                         "schema_version", "thread_cpu_timing", "timing", "type", "utc"}));
        QCOMPARE(session.value("type").toString(), QStringLiteral("session"));
        QCOMPARE(session.value("schema_version").toInt(), 3);
        // A literal, so a new application version has to be entered here as well.
        QCOMPARE(session.value("app_version").toString(), QStringLiteral("1.4.1.19"));
        QCOMPARE(session.value("pid").toInteger(), QCoreApplication::applicationPid());
        QCOMPARE(session.value("qt_version").toString(), QString::fromLatin1(qVersion()));
        QCOMPARE(session.value("timing").toString(),
                 QStringLiteral("wall-clock ms; nested stages overlap; GPU time not measured"));
        QVERIFY(
            session.value("thread_cpu_timing").toString().startsWith("*_thread_cpu: Windows GetThreadTimes"));
        QVERIFY(QDateTime::fromString(session.value("utc").toString(), Qt::ISODateWithMs).isValid());
        // Needed beside the parse above, because a time without a zone would also parse, as local
        // time.
        QVERIFY(session.value("utc").toString().endsWith(u'Z'));
    }

    void given_path_creates_folders()
    {
        QTemporaryDir dir;
        // Neither "a" nor "b" exists yet; both have to be created on the way to the report.
        const QString path = dir.filePath(QStringLiteral("a/b/report.jsonl"));
        // Another number than 1 switches the report on as well, while off_data() shows that 0 and
        // plain text do not.
        qputenv("KVRD_PROFILE", "2");
        qputenv("KVRD_PROFILE_FILE", path.toUtf8());
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("[performance] Report: ") + path));
        PerformanceDiagnostics d;
        QVERIFY(d.isEnabled());
        QCOMPARE(d.reportPath(), path);
        // The file is there as soon as the object is made, before any flush.
        QVERIFY(QFileInfo::exists(path));
    }

    void refused_data()
    {
        QTest::addColumn<bool>("parentIsFile");
        QTest::addColumn<QString>("warning");
        QTest::newRow("existing file") << false << "[performance] Cannot create report:";
        QTest::newRow("folder is a file") << true << "[performance] Cannot create output directory:";
    }

    void refused()
    {
        QFETCH(bool, parentIsFile);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("existing"));
        // The explicit length keeps the zero byte inside the content: 10 bytes of JSON, a line
        // feed, "bytes", the zero and "end" make 20. Without it the array would stop at the zero.
        const QByteArray content("{\"keep\":1}\nbytes\0end", 20);
        {
            // The inner scope closes the file, so its content is on disk before the diagnostics
            // meet it.
            QFile f(existing);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        }
        // With parentIsFile the report's folder would be the regular file itself, so creating that
        // folder must fail. Otherwise the report path is the existing file.
        const QString path = parentIsFile ? existing + QStringLiteral("/report.jsonl") : existing;
        qputenv("KVRD_PROFILE", "1");
        qputenv("KVRD_PROFILE_FILE", path.toUtf8());
        // The path is escaped because its dots and other signs would act as a pattern. Only the
        // start is anchored, so the message may go on after the path.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(warning + u' ' + path)));
        PerformanceDiagnostics d;
        // After a refusal the object behaves as if switched off, and the file in the way keeps its
        // bytes.
        QVERIFY(!d.isEnabled());
        QCOMPARE(d.begin(), -1.0);
        QCOMPARE(PerformanceDiagnostics::current(), nullptr);
        QFile f(existing);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }

    void thresholds_data()
    {
        QTest::addColumn<double>("milliseconds");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("over16");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // The limit is strict: 16.0 is counted but is not slow, 16.001 is both. Negative, NaN and
        // infinite durations are dropped before they are counted, so they cannot spoil a total or
        // a mean.
        QTest::newRow("zero") << 0.0 << 1 << 0;
        QTest::newRow("exactly 16") << 16.0 << 1 << 0;
        QTest::newRow("16.001") << 16.001 << 1 << 1;
        QTest::newRow("negative") << -1.0 << 0 << 0;
        QTest::newRow("NaN") << nan << 0 << 0;
        QTest::newRow("infinite") << inf << 0 << 0;
    }

    void thresholds()
    {
        QFETCH(double, milliseconds);
        QFETCH(int, count);
        QFETCH(int, over16);
        Report report;
        report.diagnostics->record(QStringLiteral("stage"), milliseconds);
        const QList<QJsonObject> records = report.flushed();
        const QList<QJsonObject> summaries = ofType(records, "summary", "stage");
        // A stage without valid samples has no summary at all, rather than one with a count of 0.
        QCOMPARE(summaries.size(), count ? 1 : 0);
        const QList<QJsonObject> slow = ofType(records, "slow_stage", "stage");
        // over16 serves twice: as the expected "over_16ms" and as the number of slow records,
        // since one sample gives at most one.
        QCOMPARE(slow.size(), over16);
        if (count) {
            QCOMPARE(summaries.first().value("count").toInt(), count);
            QCOMPARE(summaries.first().value("over_16ms").toInt(), over16);
        }
        if (over16) {
            const QJsonObject s = slow.first();
            QCOMPARE(s.value("duration_ms").toDouble(), milliseconds);
            // record() is given only a duration, so the start is worked out backwards from the
            // time of the record. A record at 40 ms with a duration of 16.001 started at 23.999.
            QCOMPARE(s.value("started_ms").toDouble(), s.value("elapsed_ms").toDouble() - milliseconds);
        }
    }

    void begin_and_end()
    {
        Report report;
        PerformanceDiagnostics& d = *report.diagnostics;
        // A start of -1 or NaN must leave no trace. The same holds for recordModel(), which would
        // otherwise write both a stage summary and a model summary.
        d.end(QStringLiteral("none"), -1);
        d.end(QStringLiteral("none"), std::numeric_limits<double>::quiet_NaN());
        d.recordModel(QStringLiteral("none"), -1, 1, 1, 1, 1, 1);
        const double started = d.begin();
        QVERIFY(started >= 0);
        d.end(QStringLiteral("timed"), started);
        const QList<QJsonObject> records = report.flushed();
        QVERIFY(ofType(records, "summary", "none").isEmpty());
        QVERIFY(ofType(records, "model_summary", "none").isEmpty());
        QCOMPARE(ofType(records, "summary", "timed").size(), 1);
    }

    // Summaries cover one flush interval: mean = total / count of that interval.
    void summary_per_interval()
    {
        Report report;
        PerformanceDiagnostics& d = *report.diagnostics;
        // The sum is 60.75 and the mean 20.25; 20.5 and 30.25 are over 16 and 10 is not, which
        // gives 2. These values are exact in binary, so no rounding enters the total.
        for (double ms : {10.0, 20.5, 30.25})
            d.record(QStringLiteral("s"), ms);
        d.flush();
        // Falls into the second interval. Had the first flush not reset the statistics, the count
        // would be 4 instead of 1.
        d.record(QStringLiteral("s"), 4);
        const QList<QJsonObject> summaries = ofType(report.flushed(), "summary", "s");
        QCOMPARE(summaries.size(), 2);
        const QJsonObject first = summaries.first();
        QCOMPARE(first.value("count").toInt(), 3);
        QCOMPARE(first.value("total_ms").toDouble(), 60.75);
        QCOMPARE(first.value("mean_ms").toDouble(), 60.75 / 3);
        QCOMPARE(first.value("max_ms").toDouble(), 30.25);
        QCOMPARE(first.value("over_16ms").toInt(), 2);
        QCOMPARE(summaries.last().value("count").toInt(), 1);
        QCOMPARE(summaries.last().value("mean_ms").toDouble(), 4.0);
    }

    void limits()
    {
        Report report;
        PerformanceDiagnostics& d = *report.diagnostics;
        // Of these 300 slow records 256 are written and 44 are only counted as dropped. The
        // summary still covers all 300, as its statistics do not depend on the kept records.
        for (int i = 0; i < 300; ++i)
            d.record(QStringLiteral("slow"), 17);
        // 127 names, which with "slow" fill the 128 stages allowed in one interval. At 1 ms they
        // add no slow records.
        for (int i = 1; i < 128; ++i)
            d.record(QStringLiteral("name%1").arg(i, 3, 10, QChar(u'0')), 1);
        // The 129th name finds no room and is left out, without pushing out an earlier stage.
        d.record(QStringLiteral("late"), 1);
        QList<QJsonObject> records = report.flushed();
        QCOMPARE(ofType(records, "summary").size(), 128);
        QVERIFY(ofType(records, "summary", "late").isEmpty());
        QCOMPARE(ofType(records, "summary", "slow").first().value("count").toInt(), 300);
        QCOMPARE(ofType(records, "slow_stage").size(), 256);
        const QList<QJsonObject> dropped = ofType(records, "dropped_slow_events");
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped.first().value("count").toInt(), 44);
        // The key is absent for drops of the general list; window_drain() shows the same record
        // type carrying the window's id.
        QVERIFY(!dropped.first().contains("window_id"));
        // Summaries in ascending stage order.
        QStringList stages;
        for (const QJsonObject& s : ofType(records, "summary"))
            stages.append(s.value("stage").toString());
        QStringList sorted = stages;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(stages, sorted);

        // The limits apply to one interval, so after the flush the same name is accepted.
        d.record(QStringLiteral("late"), 1);
        records = report.flushed();
        QCOMPARE(ofType(records, "summary", "late").size(), 1);
        // This is still the record of the first flush, read again. The second interval dropped
        // nothing and must not write another.
        QCOMPARE(ofType(records, "dropped_slow_events").size(), 1);
    }

    void written_records()
    {
        Report report;
        PerformanceDiagnostics& d = *report.diagnostics;
        d.mark(QStringLiteral("open project"));
        d.recordBatching(QStringLiteral("chart"), 10, 3, 1);
        // The two updates are added up: inserted 5 + 1 = 6, removed 1, moved 2, changed 3. The
        // last argument is the row count, of which the larger is kept, so 30 after 40 leaves the
        // peak at 40.
        d.recordModel(QStringLiteral("rows"), d.begin(), 5, 1, 2, 3, 40);
        d.recordModel(QStringLiteral("rows"), d.begin(), 1, 0, 0, 0, 30);
        d.probe();
        const QList<QJsonObject> records = report.flushed();
        // value(0) gives an empty object if the record is missing, so the next comparison fails
        // normally where first() would assert on an empty list.
        const QJsonObject action = ofType(records, "action").value(0);
        QCOMPARE(action.keys(), (QStringList{"elapsed_ms", "name", "type"}));
        QCOMPARE(action.value("name").toString(), QStringLiteral("open project"));
        const QJsonObject batch = ofType(records, "geometry_batch").value(0);
        QCOMPARE(batch.keys(),
                 (QStringList{"batches", "elapsed_ms", "elements", "layer", "texture_pages", "type"}));
        QCOMPARE(batch.value("elements").toInt(), 10);
        QCOMPARE(batch.value("texture_pages").toInt(), 1);
        const QJsonObject model = ofType(records, "model_summary", "rows").value(0);
        QCOMPARE(model.value("updates").toInt(), 2);
        QCOMPARE(model.value("inserted").toInt(), 6);
        QCOMPARE(model.value("removed").toInt(), 1);
        QCOMPARE(model.value("moved").toInt(), 2);
        QCOMPARE(model.value("changed").toInt(), 3);
        QCOMPARE(model.value("peak_rows").toInt(), 40);
        // Each recordModel() call is also a timed stage of the same name, hence two samples.
        QCOMPARE(ofType(records, "summary", "rows").value(0).value("count").toInt(), 2);
        QCOMPARE(ofType(records, "summary", "gui.timer_lateness").value(0).value("count").toInt(), 1);
    }

    // Only the outermost delivery is timed: the nested loop's deliveries are not.
    void nested_event_loop_timed_once()
    {
        Report report;
        QObject other;
        NestedReceiver receiver;
        receiver.other = &other;
        // Ends the first interval, so the statistics for the press start from zero.
        report.diagnostics->flush();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // sendEvent() delivers at once and through the application object, which main() makes a
        // PerformanceApplication.
        QCoreApplication::sendEvent(&receiver, &press);
        // Proves that the nested timer really fired. Without this, the missing timer stage below
        // would prove nothing.
        QCOMPARE(receiver.nestedDeliveries, 1);
        const QList<QJsonObject> records = report.flushed();
        const QList<QJsonObject> mouse = ofType(records, "summary", "gui.event.mouse");
        QCOMPARE(mouse.size(), 1);
        // The release posted inside the press is a mouse event too, so a timed nested delivery
        // would make this 2.
        QCOMPARE(mouse.first().value("count").toInt(), 1);
        QVERIFY(mouse.first().value("max_ms").toDouble() >= 20);
        QVERIFY(ofType(records, "summary", "gui.event.timer").isEmpty());
        const QList<QJsonObject> slow = ofType(records, "slow_gui_event");
        QCOMPARE(slow.size(), 1);
        // The numeric value of QEvent::MouseButtonPress, so the record belongs to the outer
        // delivery.
        QCOMPARE(slow.first().value("event_type").toInt(), 2);
        QCOMPARE(slow.first().value("receiver_class").toString(), QStringLiteral("NestedReceiver"));
        QCOMPARE(slow.first().value("duration_ms").toDouble(),
                 slow.first().value("elapsed_ms").toDouble() - slow.first().value("started_ms").toDouble());
        // One slow delivery leaves two records: a "slow_gui_event" with type and receiver, and the
        // ordinary "slow_stage".
        QCOMPARE(ofType(records, "slow_stage", "gui.event.mouse").size(), 1);
    }

    void event_stages_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("stage");
        QTest::newRow("timer") << int(QEvent::Timer) << "gui.event.timer";
        QTest::newRow("move") << int(QEvent::MouseMove) << "gui.event.mouse";
        QTest::newRow("wheel") << int(QEvent::Wheel) << "gui.event.wheel";
        QTest::newRow("meta call") << int(QEvent::MetaCall) << "gui.event.metacall";
        QTest::newRow("update") << int(QEvent::UpdateRequest) << "gui.event.update";
        // A key press stands for the event types that have no stage of their own.
        QTest::newRow("other") << int(QEvent::KeyPress) << "gui.event.other";
    }

    void event_stages()
    {
        QFETCH(int, type);
        QFETCH(QString, stage);
        Report report;
        report.diagnostics->flush();
        // begin() gives the current time, so a start 30 ms earlier makes the delivery slow without
        // any waiting.
        report.diagnostics->recordEvent(type, "Receiver", report.diagnostics->begin() - 30);
        const QList<QJsonObject> records = report.flushed();
        QCOMPARE(ofType(records, "summary", stage).size(), 1);
        const QJsonObject slow = ofType(records, "slow_gui_event").value(0);
        QCOMPARE(slow.value("stage").toString(), stage);
        QCOMPARE(slow.value("event_type").toInt(), type);
    }

    // A 20 ms frame: one "frame.render_cycle" slow stage and one slow frame.
    void slow_frame()
    {
        auto s = newState();
        // The cycle runs from 100 to 120. The other stages take 1 ms each, apart from rendering
        // with 3 ms (103 to 106), so only the cycle is over 16.
        frame(*s, 100, 20);
        const QMutexLocker lock(&s->lock);
        for (const char* stage :
             {"frame.sync", "frame.render_prepare", "frame.pass_record", "frame.render_cpu",
              "frame.render_finalize", "frame.submit_wait", "frame.render_cycle"})
            QVERIFY2(s->stages.value(QLatin1String(stage)).count == 1, stage);
        // No further stage may appear: this first submission has no interval before it, and no
        // update, animation or action was announced.
        QCOMPARE(s->stages.size(), 7);
        QCOMPARE(s->stages.value("frame.render_cycle").over16, 1);
        // The stage record comes first and the frame record second; the indexes below rely on that
        // order.
        QCOMPARE(s->slowRecords.size(), 2);
        const QJsonObject stage = s->slowRecords.at(0).toObject();
        const QJsonObject slow = s->slowRecords.at(1).toObject();
        QCOMPARE(stage.value("type").toString(), QStringLiteral("slow_stage"));
        QCOMPARE(stage.value("stage").toString(), QStringLiteral("frame.render_cycle"));
        QCOMPARE(stage.value("frame_id").toInteger(), 1);
        QCOMPARE(slow.value("type").toString(), QStringLiteral("slow_frame"));
        QCOMPARE(slow.value("frame_id").toInteger(), 1);
        QCOMPARE(slow.value("window_id").toInt(), 1);
        QCOMPARE(slow.value("started_ms").toDouble(), 100.0);
        QCOMPARE(slow.value("duration_ms").toDouble(), 20.0);
        // Derived from the offsets in frame(): rendering 106 - 103, submission 107 - 106,
        // preparation 104 - 103, recording 105 - 104 and finalizing 106 - 105.
        QCOMPARE(slow.value("render_ms").toDouble(), 3.0);
        QCOMPARE(slow.value("submit_ms").toDouble(), 1.0);
        QCOMPARE(slow.value("prepare_ms").toDouble(), 1.0);
        QCOMPARE(slow.value("pass_record_ms").toDouble(), 1.0);
        QCOMPARE(slow.value("finalize_ms").toDouble(), 1.0);
        // No CPU time is known for these frames, and -1 cannot be mistaken for a measured one as 0
        // could.
        for (const char* key : {"thread_cpu_ms", "render_thread_cpu_ms", "submit_thread_cpu_ms"})
            QCOMPARE(slow.value(QLatin1String(key)).toDouble(), -1.0);
    }

    void missing_starts()
    {
        auto s = newState();
        // Each of these handlers ends a phase that never began. Signals can first be seen in the
        // middle of a frame, and such an end must not be measured from an unset start.
        s->afterSynchronizing(5);
        s->beforeRenderPassRecording(6);
        s->afterRendering(7);
        s->afterFrameEnd(8);
        {
            const QMutexLocker lock(&s->lock);
            QVERIFY(s->stages.isEmpty());
            // add() is called with the lock held. An end before its start and a negative start are
            // both refused, and neither may create an empty stage.
            s->add(QStringLiteral("x"), 10, 9);
            s->add(QStringLiteral("x"), -1, 9);
            QVERIFY(s->stages.isEmpty());
        }
        // The first submission has no present interval; the next one does.
        frame(*s, 10, 5);
        QCOMPARE(stageCount(*s, "frame.present_interval"), 0);
        QCOMPARE(stageCount(*s, "frame.render_cycle"), 1);
        // The swaps lie at 17 and 27, which gives the first interval.
        frame(*s, 20, 5);
        QCOMPARE(stageCount(*s, "frame.present_interval"), 1);
    }

    // Idle time between frames counts as over 16 ms but is no slow stage; a
    // window hidden and shown again has no present interval across that time.
    void present_interval()
    {
        auto s = newState();
        frame(*s, 0, 8);
        // The swaps at 7 and 507 make one interval of 500 ms, while both cycles last only 8 ms.
        // That is why no slow record may exist here.
        frame(*s, 500, 8);
        {
            const QMutexLocker lock(&s->lock);
            QCOMPARE(s->stages.value("frame.present_interval").count, 1);
            QCOMPARE(s->stages.value("frame.present_interval").over16, 1);
            QCOMPARE(s->stages.value("frame.present_interval").maxMs, 500.0);
            QVERIFY(s->slowRecords.isEmpty());
        }
        // Hiding and showing make the window forget its last submission. Otherwise the swap at
        // 1007 would be measured against the one at 507 and report 500 ms in which the window was
        // partly hidden.
        s->windowEvent(QEvent::Hide, 600);
        s->windowEvent(QEvent::Show, 900);
        frame(*s, 1000, 8);
        QCOMPARE(stageCount(*s, "frame.present_interval"), 1);
        // The swap at 1017 follows the one at 1007, so counting has resumed with an interval of 10
        // ms.
        frame(*s, 1010, 8);
        QCOMPARE(stageCount(*s, "frame.present_interval"), 2);
    }

    void update_to_submit_data()
    {
        QTest::addColumn<double>("updateAt");
        QTest::addColumn<double>("animatedAt");
        QTest::addColumn<int>("samples");
        // An update counts for the frame only if it is not later than the animation step: 2 and 3
        // against 3 give a sample, 4 does not.
        QTest::newRow("update before animation") << 2.0 << 3.0 << 1;
        QTest::newRow("same time") << 3.0 << 3.0 << 1;
        QTest::newRow("update after animation") << 4.0 << 3.0 << 0;
    }

    void update_to_submit()
    {
        QFETCH(double, updateAt);
        QFETCH(double, animatedAt);
        QFETCH(int, samples);
        auto s = newState();
        s->windowEvent(QEvent::UpdateRequest, updateAt);
        s->afterAnimating(animatedAt);
        frame(*s, 10, 10);
        QCOMPARE(stageCount(*s, "frame.update_to_submit"), samples);
        // Does not depend on the update, so it is 1 in all three rows.
        QCOMPARE(stageCount(*s, "frame.gui_to_submit"), 1);
        // Consumed: the next frame has neither.
        frame(*s, 30, 10);
        QCOMPARE(stageCount(*s, "frame.update_to_submit"), samples);
        QCOMPARE(stageCount(*s, "frame.gui_to_submit"), 1);
    }

    void action_to_submit()
    {
        // An action armed while the window is hidden is ignored, and the frame that follows must
        // not be credited to it.
        auto s = newState(false);
        s->armAction(1);
        frame(*s, 10, 10);
        QCOMPARE(stageCount(*s, "frame.action_to_submit"), 0);

        s->windowEvent(QEvent::Show, 20);
        s->armAction(30);
        // The first unanswered action keeps its time. The swap at 47 gives 47 - 30 = 17; had this
        // call replaced it, the result would be 12.
        s->armAction(35);
        frame(*s, 40, 10);
        // The action was used up by the frame before, so this one adds no second sample.
        frame(*s, 60, 10);
        const QMutexLocker lock(&s->lock);
        const PerformanceDiagnostics::Statistics st = s->stages.value("frame.action_to_submit");
        QCOMPARE(st.count, 1);
        QCOMPARE(st.totalMs, 47.0 - 30.0);
    }

    // The 128 slowest records stay, in arrival order, each replacing the fastest.
    void keep_slowest()
    {
        auto s = newState();
        // keepSlow() and the fields are used directly, so the lock is held for the whole test.
        const QMutexLocker lock(&s->lock);
        const auto rec = [](double ms) {
            return QJsonObject{{"duration_ms", ms}};
        };
        // Fills the list to its limit with durations from 100 to 227, except for 18 at positions 5
        // and 9.
        for (int i = 0; i < 128; ++i)
            s->keepSlow(rec(i == 5 || i == 9 ? 18 : 100 + i));
        // 50 takes the place of the first 18, at position 5. 17 is faster than everything kept and
        // is itself dropped. 60 then replaces the remaining 18 at position 9. Each of the three
        // calls loses one record, hence 3 dropped.
        s->keepSlow(rec(50));
        s->keepSlow(rec(17));
        s->keepSlow(rec(60));
        QCOMPARE(s->slowRecords.size(), 128);
        QCOMPARE(s->droppedSlowRecords, 3);
        QCOMPARE(s->slowRecords.at(5).toObject().value("duration_ms").toDouble(), 50.0);
        QCOMPARE(s->slowRecords.at(9).toObject().value("duration_ms").toDouble(), 60.0);
        QCOMPARE(s->slowRecords.at(0).toObject().value("duration_ms").toDouble(), 100.0);
    }

    // 100 slow frames bring 200 records: 128 written, 72 dropped for the window.
    void window_drain()
    {
        Report report;
        QElapsedTimer clock;
        clock.start();
        auto s = std::make_shared<FrameState>(clock, 7, true);
        // The lengths run from 17 to 116 ms, so each frame is slow and leaves two records of equal
        // duration.
        for (int i = 0; i < 100; ++i)
            frame(*s, i * 100.0, 17 + i);
        report.diagnostics->drainWindow(s);
        // The first drain has emptied the state, so this one must add nothing; otherwise the
        // counts below would not hold.
        report.diagnostics->drainWindow(s);
        const QList<QJsonObject> records = report.flushed();
        QList<QJsonObject> windowSummaries;
        for (const QJsonObject& r : ofType(records, "summary"))
            if (r.contains("window_id") && r.value("window_id").toInt() != 3)
                windowSummaries.append(r);
        // The seven stages of a frame and "frame.present_interval", which exists from the second
        // swap on.
        QCOMPARE(windowSummaries.size(), 8);
        for (const QJsonObject& r : windowSummaries)
            QCOMPARE(r.value("window_id").toInt(), 7);
        const QJsonObject cycle = ofType(records, "summary", "frame.render_cycle").value(0);
        QCOMPARE(cycle.value("count").toInt(), 100);
        QCOMPARE(cycle.value("mean_ms").toDouble(), cycle.value("total_ms").toDouble() / 100);
        const int kept = int(ofType(records, "slow_stage").size() + ofType(records, "slow_frame").size());
        QCOMPARE(kept, 128);
        double fastestKept = 1e9;
        for (const QJsonObject& r : ofType(records, "slow_frame") + ofType(records, "slow_stage"))
            fastestKept = std::min(fastestKept, r.value("duration_ms").toDouble());
        // 128 records are the pairs of the 64 slowest frames, numbers 36 to 99, so the fastest one
        // kept lasted 17 + 36 = 53 ms.
        QCOMPARE(fastestKept, 17.0 + 36);
        const QList<QJsonObject> dropped = ofType(records, "dropped_slow_events");
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped.first().value("count").toInt(), 72);
        QCOMPARE(dropped.first().value("window_id").toInt(), 7);
        QVERIFY(s->take().stages.isEmpty());
    }

    // Offscreen windows render no frames; their signals are emitted by hand.
    void watched_windows()
    {
        // Made before the diagnostics, to show that windows which already exist are found as well.
        auto first = std::make_unique<QQuickWindow>();
        auto second = std::make_unique<QQuickWindow>();
        Report report;
        PerformanceDiagnostics& d = *report.diagnostics;
        // The existing windows are picked up in a turn of the event loop, so without this the
        // flush would list none.
        QCoreApplication::processEvents();
        d.flush();
        QList<QJsonObject> windows = ofType(readReport(report.path), "window");
        QCOMPARE(windows.size(), 2);
        QCOMPARE(windows.at(0).value("window_id").toInt(), 1);
        QCOMPARE(windows.at(1).value("window_id").toInt(), 2);
        QCOMPARE(windows.at(0).value("class").toString(), QStringLiteral("QQuickWindow"));

        // Made after the diagnostics and never given a turn of the event loop: show() alone must
        // get it watched, before the signals below are emitted.
        QQuickWindow dialog;
        dialog.show();
        // Arms the action for visible windows. Only the dialog has been shown, so only its swap
        // below may give an action sample.
        d.mark(QStringLiteral("act"));
        emit dialog.beforeFrameBegin();
        emit dialog.beforeSynchronizing();
        emit dialog.frameSwapped();
        emit dialog.afterFrameEnd();
        windows = ofType(report.flushed(), "window");
        QCOMPARE(windows.size(), 3);
        QCOMPARE(windows.at(2).value("window_id").toInt(), 3);

        // Watched at the first turn in the order of allWindows(), so its id is 1 or 2.
        emit second->beforeFrameBegin();
        emit second->afterFrameEnd();
        // The window's statistics must outlive it: they have to reach the report although it is
        // destroyed before the flush.
        second.reset();
        d.record(QStringLiteral("after"), 1);
        const QList<QJsonObject> records = report.flushed();
        // -1 means not found. The dialog, with id 3, has a cycle summary too and is left out of
        // the search.
        qsizetype windowSummary = -1, after = -1;
        for (qsizetype i = 0; i < records.size(); ++i) {
            const QJsonObject& r = records.at(i);
            if (r.value("stage").toString() == QLatin1String("frame.render_cycle") &&
                r.contains("window_id") && r.value("window_id").toInt() != 3)
                windowSummary = i;
            if (r.value("stage").toString() == QLatin1String("after"))
                after = i;
        }
        // The summary of the destroyed window has to stand before the general summary written by
        // the last flush.
        QVERIFY(windowSummary >= 0 && after > windowSummary);
        QCOMPARE(ofType(records, "summary", "frame.action_to_submit").size(), 1);
    }

    // Render-thread handlers against GUI-thread arming, events and drains.
    void frame_state_threads()
    {
        auto s = newState();
        constexpr int frames = 2000;
        // The lambda holds its own shared pointer, so the state lives as long as the thread's
        // function does.
        std::unique_ptr<QThread> render(QThread::create([s] {
            for (int i = 0; i < frames; ++i)
                frame(*s, s->now(), 1);
        }));
        render->start();
        qint64 cycles = 0;
        while (!render->isFinished()) {
            s->armAction(s->now());
            s->windowEvent(QEvent::UpdateRequest, s->now());
            s->afterAnimating(s->now());
            // take() hands over the statistics and leaves the state empty, so the parts have to
            // add up. A sample lost or taken twice between the threads would change the sum.
            cycles += s->take().stages.value("frame.render_cycle").count;
        }
        // The limit turns a deadlock between the last handlers into a failure instead of a hang.
        QVERIFY(render->wait(QDeadlineTimer(30000)));
        // Collects the frames finished after the last take() in the loop; the thread has ended, so
        // nothing can follow.
        cycles += s->take().stages.value("frame.render_cycle").count;
        QCOMPARE(cycles, frames);
    }
};

int main(int argc, char** argv)
{
    // Stands in place of a plain Qt application object, since the tests need its event delivery.
    // It must exist before any window is made and outlive the tests.
    PerformanceApplication app(argc, argv);
    tst_performance_diagnostics test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_performance_diagnostics.moc"
