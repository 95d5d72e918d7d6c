// The record file of a result row or snapshot: the path table of the locator
// and the bridge's preview requests that use it.
#include "kvrd_bridge_test_support.h"

#include "../src/bridge/record_file_locator.h"
#include "preview_test_support.h"

using namespace bridge_test;

namespace {

// Only the keys a case needs are set, so a row without "recordPath" or "sourceKind" in its options
// tests their absence.
QJsonObject resultRow(const QString& pointId, const QJsonObject& recordOptions)
{
    return QJsonObject{{"pointUUID", pointId}, {"recordOptions", recordOptions}};
}

} // namespace

class tst_kvrd_bridge_files : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void locator_data();
    void locator();
    void previewsUseTheRecordFile();

private:
    QTemporaryDir m_dir;
    // Both folder paths end in a slash, because the tests append file names to them by plain
    // concatenation.
    QString m_project;
    QString m_other;
    // Drawn once when the test object is built, so the folders on disk and the ids in the table
    // come from the same UUID.
    const QUuid m_point = QUuid::createUuid();
};

// project/records/<braced point>/braced.wav, project/records/<plain point>/plain.wav,
// project/in/relative.wav, other/absolute.wav, and a folder named like a file.
void tst_kvrd_bridge_files::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_project = m_dir.filePath("project") + u'/';
    m_other = m_dir.filePath("other") + u'/';
    const QString plain = m_point.toString(QUuid::WithoutBraces);
    QVERIFY(writeBytes(m_project + "records/" + m_point.toString() + "/braced.wav", wavHeader()));
    QVERIFY(writeBytes(m_project + "records/" + plain + "/plain.wav", wavHeader()));
    // "both.wav" lies in the plain and in the braced folder; only such a file can show which of
    // the two is tried first.
    QVERIFY(writeBytes(m_project + "records/" + plain + "/both.wav", wavHeader()));
    QVERIFY(writeBytes(m_project + "records/" + m_point.toString() + "/both.wav", wavHeader()));
    QVERIFY(writeBytes(m_project + "in/relative.wav", wavHeader()));
    QVERIFY(writeBytes(m_other + "absolute.wav", wavHeader()));
    QVERIFY(QDir().mkpath(m_other + "folder.wav"));
}

// Qt Test calls this after initTestCase(), so m_other and m_dir are already filled in.
void tst_kvrd_bridge_files::locator_data()
{
    QTest::addColumn<QString>("pointId");
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("expected"); // relative to the temporary folder, or empty
    const QString braced = m_point.toString();
    const QString plain = m_point.toString(QUuid::WithoutBraces);
    const QString upper = plain.toUpper();
    QTest::newRow("absolute recordPath")
        << braced << QJsonObject{{"recordPath", m_other}, {"recordFileName", "absolute.wav"}}
        << "other/absolute.wav";
    QTest::newRow("recordPath without slash")
        << braced << QJsonObject{{"recordPath", m_dir.filePath("other")}, {"recordFileName", "absolute.wav"}}
        << "other/absolute.wav";
    QTest::newRow("relative recordPath")
        << braced << QJsonObject{{"recordPath", "in/"}, {"recordFileName", "relative.wav"}}
        << "project/in/relative.wav";
    // The comparison is on text, so a path that still held "./in/../in" would fail even though it
    // names the same file.
    QTest::newRow("relative recordPath, cleaned")
        << braced << QJsonObject{{"recordPath", "./in/../in"}, {"recordFileName", "relative.wav"}}
        << "project/in/relative.wav";
    // "braced.wav" is not in the other folder, so the search goes on from recordPath to the
    // records folder of the point.
    QTest::newRow("recordPath missing the file, braced folder")
        << braced << QJsonObject{{"recordPath", m_other}, {"recordFileName", "braced.wav"}}
        << QString("project/records/%1/braced.wav").arg(braced);
    // A path of spaces counts as no path; the file is then found by the point id alone.
    QTest::newRow("blank recordPath, plain folder")
        << plain << QJsonObject{{"recordPath", "  "}, {"recordFileName", "plain.wav"}}
        << QString("project/records/%1/plain.wav").arg(plain);
    QTest::newRow("plain id, braced folder") << plain << QJsonObject{{"recordFileName", "braced.wav"}}
                                             << QString("project/records/%1/braced.wav").arg(braced);
    QTest::newRow("upper-case id, braced folder") << upper << QJsonObject{{"recordFileName", "braced.wav"}}
                                                  << QString("project/records/%1/braced.wav").arg(braced);
    // The file exists in both folders, and the plain spelling of the id wins because the row gives
    // it that way.
    QTest::newRow("id as given comes first") << plain << QJsonObject{{"recordFileName", "both.wav"}}
                                             << QString("project/records/%1/both.wav").arg(plain);
    // The same path and name succeed in the first row; the source kind alone turns the answer into
    // an empty path.
    QTest::newRow("classifier-csv") << braced
                                    << QJsonObject{{"recordPath", m_other},
                                                   {"recordFileName", "absolute.wav"},
                                                   {"sourceKind", "classifier-csv"}}
                                    << "";
    QTest::newRow("other source kind")
        << braced
        << QJsonObject{{"recordPath", m_other}, {"recordFileName", "absolute.wav"}, {"sourceKind", "wav"}}
        << "other/absolute.wav";
    QTest::newRow("no file name") << braced << QJsonObject{{"recordPath", m_other}} << "";
    QTest::newRow("no point id") << "" << QJsonObject{{"recordFileName", "braced.wav"}} << "";
    // "pump" cannot be parsed as a UUID, so it yields no folder and the answer is empty.
    QTest::newRow("id that is no UUID") << "pump" << QJsonObject{{"recordFileName", "braced.wav"}} << "";
    QTest::newRow("a folder, not a file")
        << braced << QJsonObject{{"recordPath", m_other}, {"recordFileName", "folder.wav"}} << "";
    QTest::newRow("no such file") << braced << QJsonObject{{"recordFileName", "none.wav"}} << "";
}

void tst_kvrd_bridge_files::locator()
{
    QFETCH(QString, pointId);
    QFETCH(QJsonObject, record);
    QFETCH(QString, expected);
    const QString found = RecordFileLocator::find(m_project, resultRow(pointId, record));
    // An empty expectation needs its own branch, since filePath("") would give the temporary
    // folder itself instead of an empty string.
    QCOMPARE(found, expected.isEmpty() ? QString() : m_dir.filePath(expected));
}

// The bridge resolves the file against its project and hands the path to the
// preview worker unchanged; without a project every path is empty.
void tst_kvrd_bridge_files::previewsUseTheRecordFile()
{
    Project project;
    QVERIFY(writeBytes(project.pointFolder(0) + "signal.wav", preview_test::floatWav(4096)));
    // No recordPath is given, so the file must be found through the folder of the point id.
    const QJsonObject row = resultRow(braced(project.points[0]), {{"recordFileName", "signal.wav"}});
    // QJsonObject copies by value: inserting the key again replaces the options in the copy, and
    // row keeps its own.
    QJsonObject csv = row;
    csv.insert("recordOptions",
               QJsonObject{{"recordFileName", "signal.wav"}, {"sourceKind", "classifier-csv"}});

    KvrdBridge bridge;
    BackgroundTasks tasks;
    bridge.setTaskQueue(&tasks);
    QSignalSpy signal(&bridge, &KvrdBridge::signalPreviewReady);
    QSignalSpy spectrum(&bridge, &KvrdBridge::spectrumPreviewReady);
    // QTRY_VERIFY leaves its function with a bare return, which a lambda with a result cannot do,
    // hence the inner void lambda. After a timeout the outer one returns an empty object, so the
    // caller's comparison fails too.
    const auto reply = [](QSignalSpy& spy, const QString& id) {
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(
                std::any_of(spy.begin(), spy.end(),
                            [&](const QList<QVariant>& args) { return args.first().toString() == id; }),
                10000);
        }();
        for (const QList<QVariant>& args : spy)
            if (args.first().toString() == id)
                return args.at(1).toJsonObject();
        return QJsonObject();
    };

    // Even without a project the request gets an id, and the error arrives through the signal like
    // any other reply.
    const QString detached = bridge.requestSignalPreview(row);
    QCOMPARE(reply(signal, detached).value("errorCode").toString(), QString("record_path_empty"));

    bridge.setProject(project.p.get());
    const QJsonObject options{{"channel", 0}, {"maxPoints", 256}};
    const QString found = bridge.requestSignalPreview(row, options);
    QVERIFY(found != detached);
    QVERIFY(reply(signal, found).value("ok").toBool());
    const QString spectral = bridge.requestSpectrumPreview(row, options);
    QVERIFY(reply(spectrum, spectral).value("ok").toBool());
    // The file and options are those of the successful request before it; only the source kind
    // differs.
    const QString skipped = bridge.requestSpectrumPreview(csv, options);
    QCOMPARE(reply(spectrum, skipped).value("errorCode").toString(), QString("record_path_empty"));

    // A request that has been answered can no longer be cancelled, and an unknown id gets the same
    // false.
    QVERIFY(!bridge.cancelPreview(found));
    QVERIFY(!bridge.cancelPreview("no such request"));

    // A preview that waits in the full pool is cancelled and never answered.
    QString waiting;
    {
        // The blocker lives only inside this block, so the cancellation happens while the preview
        // still waits.
        PoolBlocker blocker(tasks);
        waiting = bridge.requestSignalPreview(row, QJsonObject{{"channel", 0}, {"maxPoints", 128}});
        QVERIFY(bridge.cancelPreview(waiting));
    }
    const QString after = bridge.requestSignalPreview(row, QJsonObject{{"channel", 0}, {"maxPoints", 64}});
    QVERIFY(reply(signal, after).value("ok").toBool());
    // Waiting for the workers is not enough: their signals may still sit in the event queue. The
    // short qWait() delivers them, so a late answer to the cancelled request would be seen by the
    // loop below.
    tasks.threadPool()->waitForDone();
    QTest::qWait(20);
    for (const QList<QVariant>& args : signal)
        QVERIFY(args.first().toString() != waiting);
}

QTEST_MAIN(tst_kvrd_bridge_files)
#include "tst_kvrd_bridge_files.moc"
