// SpectrumLineModel: the signals of sync against fixed and random lists, change
// detection by prepared-path identity, the report's model summary, and rows
// built in QML keeping their delegates.

#include "vovezero/charts/chart_types.h"
#include "vovezero/charts/prepared_spectrum_path.h"
#include "vovezero/charts/spectrum_line_model.h"
#include "vovezero/log/performance_diagnostics.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Every signal of the model as a short word: "r1" removal of row 1, "i0"
// insertion at 0, "m2>0" move from 2 to 0, "c1" change of row 1, "n" count.
struct Recorder
{
    // Kept in the order of emission; the tests join the words with spaces and compare the whole
    // string, so order matters as much as content.
    QStringList events;
    int countSignals = 0;
    // Totals per kind, compared at the end of the random test with the counters in the performance
    // report.
    int inserted = 0, removed = 0, moved = 0, changed = 0;

    // Only signals emitted after construction are seen, so tests that want the events of one sync
    // build the recorder after the first sync. The lambdas capture this without a context object:
    // the recorder must not be copied or moved, and must live as long as the model may still emit.
    explicit Recorder(SpectrumLineModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int last) {
                             // The model is expected to signal one row at a time. On a mismatch
                             // QCOMPARE fails the test and leaves only this lambda, so the event
                             // is not recorded either.
                             QCOMPARE(first, last);
                             events << QStringLiteral("r%1").arg(first);
                             ++removed;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) {
                             QCOMPARE(first, last);
                             events << QStringLiteral("i%1").arg(first);
                             ++inserted;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int from, int last, const QModelIndex&, int to) {
                             QCOMPARE(from, last);
                             // Qt gives the destination in the numbering before the move. For a
                             // move upwards that is also the final row: "m2>0" turns abc into cab.
                             events << QStringLiteral("m%1>%2").arg(from).arg(to);
                             ++moved;
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& a, const QModelIndex& b, const QList<int>& roles) {
                             QCOMPARE(a, b);
                             // A change must name exactly the one role that the model offers, not
                             // an empty list, which Qt reads as "every role changed".
                             QCOMPARE(roles, QList<int>{SpectrumLineModel::lineDataRole});
                             events << QStringLiteral("c%1").arg(a.row());
                             ++changed;
                         });
        QObject::connect(&model, &SpectrumLineModel::countChanged, [this] {
            events << QStringLiteral("n");
            ++countSignals;
        });
    }
};

// Wraps a path in the map shape that a row carries under "prepared". Copying the path into the
// variant keeps its identity: the test data relies on a row with the same path comparing as
// unchanged.
QVariantMap prepared(const PreparedSpectrumPath& path)
{
    return {{QStringLiteral("path"), QVariant::fromValue(path)},
            {QStringLiteral("count"), path.points.size()}};
}

// The points are the same on every call but the path is a new one, which lets the tests tell a
// comparison by identity from one by value.
PreparedSpectrumPath newPath()
{
    return PreparedSpectrumPath{{QPointF(0, 0.5), QPointF(1, 0.25)}};
}

// One row per character of keys; each key keeps one path for the whole test.
struct Lines
{
    // Without this store a key would get a fresh path in every call to rows(), and each row that
    // stays would add a "c" event to the expected lists.
    QHash<QChar, PreparedSpectrumPath> paths;

    QVariantList rows(const QString& keys)
    {
        QVariantList out;
        // Repeated characters give repeated rows on purpose; dropping duplicates is left to the
        // model under test.
        for (const QChar k : keys) {
            if (!paths.contains(k))
                paths.insert(k, newPath());
            out << QVariantMap{{QStringLiteral("key"), QString(k)},
                               {QStringLiteral("color"), QStringLiteral("#ff0000")},
                               {QStringLiteral("prepared"), prepared(paths.value(k))}};
        }
        return out;
    }
};

// Joins the keys in row order without a separator. This is unambiguous only for keys of one
// character; a row with an empty key would not show.
QString keysOf(const SpectrumLineModel& model)
{
    QString out;
    for (const QVariantMap& row : model.rows())
        out += SpectrumLineModel::keyOf(row);
    return out;
}

// The report holds one JSON object per line. A file that cannot be opened gives an empty list, and
// the empty piece after the last newline is skipped.
QList<QJsonObject> readReport(const QString& path)
{
    QList<QJsonObject> records;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            records << QJsonDocument::fromJson(line).object();
    return records;
}

// A live performance report in a folder of its own.
struct Report
{
    // The order of the members matters: path is computed from dir, so dir must come first, and
    // diagnostics comes last so that it is destroyed before the folder is removed.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("report.jsonl"));
    std::unique_ptr<PerformanceDiagnostics> diagnostics;

    Report()
    {
        // The variables are set only around the construction of the diagnostics and removed again,
        // so that later tests in this process do not find them. The expected log line has to be
        // announced before the object is made.
        qputenv("KVRD_PROFILE", "1");
        qputenv("KVRD_PROFILE_FILE", path.toUtf8());
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\[performance\\] Report: ")));
        diagnostics = std::make_unique<PerformanceDiagnostics>();
        qunsetenv("KVRD_PROFILE");
        qunsetenv("KVRD_PROFILE_FILE");
    }
    // Flushes first, so that the file holds what was measured so far. Returns the first summary of
    // the stage, or an empty object whose numbers read as 0, which makes the comparison with 300
    // updates fail.
    QJsonObject modelSummary(const QString& stage)
    {
        diagnostics->flush();
        for (const QJsonObject& r : readReport(path))
            if (r.value("type").toString() == "model_summary" && r.value("stage").toString() == stage)
                return r;
        return {};
    }
};

} // namespace

class TestSpectrumLineModel : public QObject
{
    Q_OBJECT

private slots:
    // Must run before the last test, whose QML imports Kvrd.Charts and uses its types by name.
    void initTestCase() { vovezero::charts::registerChartTypes(); }

    void defaultsAndModelInterface();
    void syncSignals_data();
    void syncSignals();
    void changeDetection_data();
    void changeDetection();
    void unusableElements();
    void randomSequencesAgainstReport();
    void qmlRowsKeepTheirDelegates();
};

void TestSpectrumLineModel::defaultsAndModelInterface()
{
    SpectrumLineModel model;
    // The tester follows the model's signals and checks them against the rules of
    // QAbstractItemModel; a breach becomes a failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.property("profileStage").toString(), QStringLiteral("models.lines.sync"));
    // 257 is Qt::UserRole + 1. The number is written out so that a shifted role fails here;
    // Qt::UserRole itself, 256, must give no data below.
    QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "lineData"}}));
    Lines lines;
    model.sync(lines.rows("ab"));
    QCOMPARE(model.property("count").toInt(), 2);
    const QModelIndex first = model.index(0, 0);
    QCOMPARE(model.data(first, 257).toMap().value("key").toString(), QStringLiteral("a"));
    QVERIFY(!model.data(first, 256).isValid());
    QVERIFY(!model.data(first, Qt::DisplayRole).isValid());
    // With two rows, index(2, 0) is out of range and so invalid; data() has to answer it with an
    // invalid variant.
    QVERIFY(!model.data(model.index(2, 0), 257).isValid());
    QVERIFY(!model.data(QModelIndex(), 257).isValid());
    // A flat list has no children, so a valid parent must report 0 rows while the root reports 2.
    QCOMPARE(model.rowCount(first), 0);
    QCOMPARE(model.rowCount(), 2);
}

void TestSpectrumLineModel::syncSignals_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("events");
    QTest::newRow("empty to empty") << ""
                                    << ""
                                    << "";
    // Removing from the end keeps the numbers of the remaining rows valid. The count is signalled
    // once after the three removals, not per row.
    QTest::newRow("clear removes from the last") << "abc"
                                                 << ""
                                                 << "r2 r1 r0 n";
    QTest::newRow("fill") << ""
                          << "ab"
                          << "i0 i1 n";
    // Rows are put in place from the top: abc becomes cab by m2>0, then cba by m2>1. No "n", as
    // the count stays 3.
    QTest::newRow("reverse") << "abc"
                             << "cba"
                             << "m2>0 m2>1";
    // Row a goes first, leaving b at row 0, then d is inserted at 1. The count is 2 before and
    // after, so countChanged stays silent although rows came and went.
    QTest::newRow("remove and insert, same count") << "ab"
                                                   << "bd"
                                                   << "r0 i1";
    QTest::newRow("unchanged") << "abc"
                               << "abc"
                               << "";
    // Only the first x and the first a count, so the target is "xa": x goes in at 0 and a is
    // already in its place.
    QTest::newRow("duplicates dropped") << "a"
                                        << "xaxa"
                                        << "i0 n";
    // Taking the first row to the end would be a single move, but the model only pulls rows up
    // into place: bacd, bcad, bcda.
    QTest::newRow("rotate left") << "abcd"
                                 << "bcda"
                                 << "m1>0 m2>1 m3>2";
    // Here pulling d up to row 0 puts the other three in place at once, so one move is enough.
    QTest::newRow("rotate right") << "abcd"
                                  << "dabc"
                                  << "m3>0";
    QTest::newRow("insert in the middle") << "ac"
                                          << "abc"
                                          << "i1 n";
    // Shows the order of the phases. c and a are removed from the bottom up, leaving bde; e moves
    // to row 0, giving ebd; x is inserted at 1, giving exbd. The count went from 5 to 4, so one
    // "n" ends the list.
    QTest::newRow("mixed") << "abcde"
                           << "exbd"
                           << "r2 r0 m2>0 i1 n";
}

void TestSpectrumLineModel::syncSignals()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, events);
    SpectrumLineModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Lines lines;
    model.sync(lines.rows(before));
    QCOMPARE(keysOf(model), before);
    Recorder recorder(model);
    model.sync(lines.rows(after));
    QCOMPARE(recorder.events.join(' '), events);
    // Builds the target from the first occurrence of each key: "xaxa" becomes "xa".
    QString expected;
    for (const QChar k : after)
        if (!expected.contains(k))
            expected += k;
    QCOMPARE(keysOf(model), expected);
}

void TestSpectrumLineModel::changeDetection_data()
{
    QTest::addColumn<QVariantMap>("before");
    QTest::addColumn<QVariantMap>("after");
    QTest::addColumn<bool>("changed");
    // Shared by the rows made from base, so that a difference in the outcome comes from the one
    // member changed in each copy.
    const PreparedSpectrumPath path = newPath();
    const QVariantMap base{{"key", "a"}, {"color", "#ff0000"}, {"prepared", prepared(path)}};
    QVariantMap recoloured = base;
    recoloured["color"] = "#00ff00";
    QVariantMap fresh = base;
    fresh["prepared"] = prepared(newPath());
    // Same path, but another count and an added peak. Neither is compared, since only the path
    // stands for the prepared data.
    QVariantMap otherCount = base;
    otherCount["prepared"] =
        QVariantMap{{"path", QVariant::fromValue(path)}, {"count", 99}, {"peak", QPointF(1, 1)}};
    QVariantMap extraMember = base;
    extraMember["visible"] = true;
    // The number 1 and the text "1" give the same key, so the second sync must find the existing
    // row instead of removing and inserting one.
    QVariantMap intKey = base;
    intKey["key"] = 1;
    QVariantMap stringKey = base;
    stringKey["key"] = "1";
    const QVariantMap bare{{"key", "a"}, {"color", "#ff0000"}};
    QVariantMap foreignPath = bare;
    // A "path" that holds some other type is treated like a row without a prepared path, not as a
    // difference.
    foreignPath["prepared"] = QVariantMap{{"path", "not a path"}};
    QTest::newRow("same path object") << base << base << false;
    QTest::newRow("colour changed") << base << recoloured << true;
    QTest::newRow("fresh path, equal points") << base << fresh << true;
    QTest::newRow("other prepared members ignored") << base << otherCount << false;
    QTest::newRow("member added") << base << extraMember << true;
    QTest::newRow("key 1 and \"1\": one row, equal values") << intKey << stringKey << false;
    QTest::newRow("no prepared on both") << bare << bare << false;
    QTest::newRow("foreign path compares as none") << bare << foreignPath << false;
    QTest::newRow("prepared lost") << base << bare << true;
}

void TestSpectrumLineModel::changeDetection()
{
    QFETCH(QVariantMap, before);
    QFETCH(QVariantMap, after);
    QFETCH(bool, changed);
    SpectrumLineModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.sync({before});
    Recorder recorder(model);
    model.sync({after});
    QCOMPARE(recorder.events.join(' '), changed ? QStringLiteral("c0") : QString());
    // An unchanged row keeps the old map: with the other count of 99, the model still holds the
    // count of the first sync. Whoever reads such members from the model must not expect them to
    // be refreshed.
    QCOMPARE(model.rows().constFirst(), changed ? after : before);
}

void TestSpectrumLineModel::unusableElements()
{
    SpectrumLineModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Rows without key and non-maps all have the key ""; the first wins.
    const QVariantMap keyless{{"color", "#123456"}};
    // Five elements end up as two rows: the first four share the key "" and only the keyless map
    // is kept, then comes "b".
    model.sync({keyless, 42, QStringLiteral("text"), QVariantMap{{"key", ""}}, QVariantMap{{"key", "b"}}});
    QCOMPARE(model.count(), 2);
    QCOMPARE(model.rows().at(0), keyless);
    QCOMPARE(SpectrumLineModel::keyOf(model.rows().at(0)), QString());
    // A non-map replacing the keyless row: one change to the empty map.
    Recorder recorder(model);
    // The 7 becomes an empty map with the key "", so it meets row 0 there. The colour is lost,
    // which makes it a change and not a removal with an insertion.
    model.sync({QVariant(7), QVariantMap{{"key", "b"}}});
    QCOMPARE(recorder.events.join(' '), QStringLiteral("c0"));
    QCOMPARE(model.rows().at(0), QVariantMap());
}

void TestSpectrumLineModel::randomSequencesAgainstReport()
{
    Report report;
    // The report has to be the current one before the first sync, or the model's work would not be
    // counted in it.
    QVERIFY(PerformanceDiagnostics::current() == report.diagnostics.get());
    SpectrumLineModel model;
    // The stage names the summary record that is looked up at the end; both strings must agree.
    model.setProperty("profileStage", QStringLiteral("models.tool_bases.sync"));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Recorder recorder(model);
    // A fixed seed repeats the same sequence in each run, so a failure can be reproduced.
    QRandomGenerator random(45);
    QHash<int, PreparedSpectrumPath> paths;
    int peak = 0;
    int expectedCountSignals = 0;
    for (int round = 0; round < 300; ++round) {
        // 0 to 11 elements, so empty lists occur too. With only ten numeric keys to draw from,
        // duplicates turn up in the longer lists.
        const int length = int(random.bounded(12));
        QVariantList input;
        QStringList expectedKeys;
        QList<QVariantMap> expectedRows;
        for (int n = 0; n < length; ++n) {
            const int kind = int(random.bounded(20));
            QVariantMap row;
            QVariant element;
            if (kind == 0) {
                element = n; // not a map: the empty map, key ""
            } else if (kind == 1) {
                row = {{"color", "#000000"}};
                element = row;
            } else {
                const int k = int(random.bounded(10));
                // A known key gets a fresh path about one time in six, which must count as a
                // change. Otherwise the path is reused, and the row changes only if its shade, 0
                // or 1, differs from the last one.
                if (!paths.contains(k) || random.bounded(6) == 0)
                    paths.insert(k, newPath());
                row = {{"key", k}, {"shade", int(random.bounded(2))}, {"prepared", prepared(paths.value(k))}};
                element = row;
            }
            // Taken from row, not element: for a non-map row is still empty, which is just what
            // the model is expected to store for it.
            const QString key = SpectrumLineModel::keyOf(row);
            input << element;
            // The simple reference for the model: the first element with a key wins and later ones
            // are dropped.
            if (!expectedKeys.contains(key)) {
                expectedKeys << key;
                expectedRows << row;
            }
        }
        const int before = model.count();
        model.sync(input);
        QCOMPARE(model.count(), expectedRows.size());
        // Compared with sameRow(), the rule by which the model decides whether a row changed,
        // because a row judged unchanged may keep its older map.
        for (int i = 0; i < expectedRows.size(); ++i)
            QVERIFY(SpectrumLineModel::sameRow(model.rows().at(i), expectedRows.at(i)));
        // Only the net difference over a sync counts. A round with two insertions and two removals
        // must not signal.
        if (model.count() != before)
            ++expectedCountSignals;
        peak = qMax(peak, model.count());
    }
    QCOMPARE(recorder.countSignals, expectedCountSignals);
    const QJsonObject summary = report.modelSummary(QStringLiteral("models.tool_bases.sync"));
    // Every call to sync() is an update, including rounds that change nothing.
    QCOMPARE(summary.value("updates").toInt(), 300);
    QCOMPARE(summary.value("inserted").toInt(), recorder.inserted);
    QCOMPARE(summary.value("removed").toInt(), recorder.removed);
    QCOMPARE(summary.value("moved").toInt(), recorder.moved);
    QCOMPARE(summary.value("changed").toInt(), recorder.changed);
    QCOMPARE(summary.value("peak_rows").toInt(), peak);
    // Guards against an empty proof: without events of each kind the equal totals above could all
    // be 0.
    QVERIFY(recorder.inserted > 0 && recorder.removed > 0 && recorder.moved > 0 && recorder.changed > 0);
    QVERIFY(summary.value("elapsed_ms").toDouble() >= 0);
}

void TestSpectrumLineModel::qmlRowsKeepTheirDelegates()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Kvrd.Charts 1.0
Item {
    id: root
    width: 200; height: 100
    property var data1: [{x: 1, y: 1}, {x: 2, y: 3}, {x: 3, y: 2}]
    property var data2: [{x: 1, y: 2}, {x: 2, y: 1}, {x: 3, y: 3}]
    property var rows: []
    property alias lines: model
    property alias repeater: repeater
    SpectrumPathCache { id: cache }
    SpectrumLineModel { id: model; profileStage: "models.comparison_lines.sync" }
    Repeater {
        id: repeater
        model: model
        delegate: SignalPolyline {
            required property var lineData
            width: 200; height: 100
            lineColor: lineData.color
            preparedPath: lineData.prepared.path
        }
    }
    function build() {
        rows = [
            {key: "a", color: "#ff0000", prepared: cache.prepare(data1, Qt.rect(0, 0, 4, 4), 64, false)},
            {key: 2, color: "#0000ff", prepared: cache.prepare(data2, Qt.rect(0, 0, 4, 4), 64, false)}]
        model.sync(rows)
    }
    function again() { model.sync(rows) }
    function recolour() { rows[1].color = "#00ff00"; model.sync(rows) }
}
)",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    // The alias "lines" exposes the model made inside the QML, so the C++ side can watch the very
    // object that feeds the Repeater.
    auto* model = qobject_cast<SpectrumLineModel*>(root->property("lines").value<QObject*>());
    QVERIFY(model);
    QCOMPARE(model->property("profileStage").toString(), QStringLiteral("models.comparison_lines.sync"));
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QObject* repeater = root->property("repeater").value<QObject*>();
    // Prepares both paths once through the cache and keeps them in "rows". The second key is a
    // number, as keys from QML need not be text.
    QMetaObject::invokeMethod(root.get(), "build");
    QCOMPARE(model->count(), 2);
    QQuickItem* first = nullptr;
    QQuickItem* second = nullptr;
    // QQuickRepeater is not a public C++ class, so itemAt() is called by name. The delegates exist
    // right after the sync, without a turn of the event loop.
    QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
    QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, second), Q_ARG(int, 1));
    QVERIFY(first && second);
    // Shows that a real path got through the model into the delegate, so the silence checked below
    // is not that of an empty line.
    QVERIFY(first->property("preparedPath").value<PreparedSpectrumPath>().points.size() >= 2);
    // The string form of the signal is needed, as the item is known here only as a QQuickItem.
    QSignalSpy pointsFirst(first, SIGNAL(pointsChanged()));
    QSignalSpy pointsSecond(second, SIGNAL(pointsChanged()));
    Recorder recorder(*model);
    // Hands over the same rows with the same paths twice. Converting them from JavaScript again
    // must keep the identity of the paths, or each call would give "c0 c1" and redraw both lines.
    QMetaObject::invokeMethod(root.get(), "again");
    QMetaObject::invokeMethod(root.get(), "again");
    QCOMPARE(recorder.events.join(' '), QString());
    QCOMPARE(pointsFirst.count(), 0);
    QCOMPARE(pointsSecond.count(), 0);
    // A colour change reaches its own row only.
    QMetaObject::invokeMethod(root.get(), "recolour");
    QCOMPARE(recorder.events.join(' '), QStringLiteral("c1"));
    QCOMPARE(pointsFirst.count(), 0);
    // The existing delegate takes the new colour through its lineData binding; the item pointer
    // fetched before the change is still the one in use.
    QCOMPARE(second->property("lineColor").value<QColor>(), QColor("#00ff00"));
    QQuickItem* stillFirst = nullptr;
    QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, stillFirst), Q_ARG(int, 0));
    // The same pointer as before proves that the row kept its delegate and was not rebuilt.
    QCOMPARE(stillFirst, first);
}

QTEST_MAIN(TestSpectrumLineModel)
#include "tst_spectrum_line_model.moc"
