// The result bridge over the object tree of a loaded project: node checks,
// record lists with their snapshots and file probes, metric samples, tags, the
// synchronous point reads on the state connection, details, root nodes and
// the deletion of a diagnostic tag.
#include "kvrd_bridge_test_support.h"

#include <QSet>
#include <QThreadPool>

using namespace bridge_test;

namespace {

// Waits for the one reply of a request on the given signal.
QJsonObject await(KvrdBridge& bridge, void (KvrdBridge::*signal)(QString, QJsonObject), const QString& id)
{
    QJsonObject reply;
    bool answered = false;
    // The connection ends with this object on return, so a later signal cannot run the lambda on
    // locals that are gone.
    QObject context;
    // The connection is made after the request returned its id. A reply therefore has to come
    // through the event loop; one emitted inside the request itself would be missed and end in the
    // timeout.
    QObject::connect(&bridge, signal, &context, [&](const QString& got, const QJsonObject& response) {
        if (got == id) {
            reply = response;
            answered = true;
        }
    });
    [&] {
        // The macro returns from the inner lambda on a timeout. The test is then marked as failed
        // and the caller gets an empty object.
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
    }();
    return reply;
}

QJsonObject records(KvrdBridge& bridge, QObject* node, const QString& tag, int count)
{
    const QString id = bridge.requestRecords(node, tag, count);
    // An empty id means that no request was started; waiting for it would only run into the ten
    // second timeout.
    if (id.isEmpty())
        return {};
    return await(bridge, &KvrdBridge::recordsReady, id);
}

// The default count is a JSON null, not undefined: a call without the argument sends "count":
// null. Passing QJsonValue::Undefined leaves the key out.
QJsonObject pointOptions(const Project& project, int point, const QString& tag, const QJsonValue& count = {})
{
    QJsonObject options{
        {"pointUUID", braced(project.points[point])}, {"objectUUID", braced(project.pump)}, {"tag", tag}};
    if (!count.isUndefined())
        options.insert("count", count);
    return options;
}

// Many rows of point 0 in one transaction, one second apart.
bool insertRows(const Project& project, int n, const QString& tag)
{
    // A connection name of its own keeps addDatabase() from replacing a connection that is already
    // in use.
    const QString name = QStringLiteral("bulk-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        // The handle and the query live in this inner block, because removeDatabase() needs them
        // gone before it drops the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(project.databasePath());
        ok = db.open() && db.transaction();
        QSqlQuery query(db);
        ok = ok &&
             query.prepare("INSERT INTO pointResults (objectUUID, pointUUID, recordUUID, tag, resultJSON, "
                           "debugJSON, recordDate) VALUES (?, ?, ?, ?, '{}', '{}', ?)");
        // The first failed insert stops the loop and skips the commit, so the database holds
        // either n new rows or none of them.
        for (int i = 0; ok && i < n; ++i) {
            // Values are bound by position, so their order must follow the column list; the two
            // JSON columns are literals and take no value.
            query.addBindValue(braced(project.pump));
            query.addBindValue(braced(project.points[0]));
            query.addBindValue(QUuid::createUuid().toString());
            query.addBindValue(tag);
            // Row i is i seconds past midnight, so the last inserted row is the newest. With n =
            // 5001 that is i = 5000, or 01:23:20.
            query.addBindValue(QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(i));
            ok = query.exec();
        }
        ok = ok && db.commit();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// n recordings of point 0 without files, one minute apart; their UUIDs newest first.
QList<QUuid> addRecordings(const Project& project, int n)
{
    QList<kvrd::data::recordModels::records_item*> list;
    QList<QUuid> newestFirst;
    for (int i = 0; i < n; ++i) {
        auto* record = new kvrd::data::recordModels::records_item;
        record->recordFileName = QStringLiteral("r%1.wav").arg(i);
        record->recordPath = project.pointFolder(0);
        record->timestamp = at(1).addSecs(60 * i);
        // The loop goes from old to new, so each UUID is put in front. For n = 3 the files are r0,
        // r1, r2 and the result names r2, r1, r0.
        newestFirst.prepend(record->uuid);
        list.append(record);
    }
    project.point(0)->recordsModel->replaceRecords(&list);
    return newestFirst;
}

// Sorting makes the comparison independent of the reply's order. Duplicates are kept, so a tag
// reported twice would still fail.
QStringList sortedStrings(const QJsonArray& array)
{
    QStringList out;
    for (const QJsonValue& v : array)
        out << v.toString();
    out.sort();
    return out;
}

} // namespace

// Each test builds its own bridge and, except for pointReadCounts(), its own project, so a test
// may change rows, nodes or files without affecting the next one.
class tst_kvrd_bridge_nodes : public QObject
{
    Q_OBJECT

private slots:
    void attachment();
    void activateNode();
    void routeRootNodes();
    void nodeReads();
    void snapshotCounts_data();
    void snapshotCounts();
    void snapshotForm();
    void recordFileProbe_data();
    void recordFileProbe();
    void rewrittenFileKeepsItsVerdict();
    void longListChangedWhileCopied_data();
    void longListChangedWhileCopied();
    void metricSample();
    void resultTags();
    void pointReadCounts_data();
    void pointReadCounts();
    void pointRowForm();
    void stateConnectionFailure();
    void selectLastResults();
    void secondPointFailureIsTheReply();
    void details();
    void deleteDiagnosticTag_data();
    void deleteDiagnosticTag();
    void failedDeletionRollsBackBoth();
    // The bulk project outlives single data rows, so it is released here, after the last test, and
    // not in the test that fills it.
    void cleanupTestCase() { m_bulk.reset(); }

private:
    // 5001 rows of point 0, shared by the rows of the count table.
    std::unique_ptr<Project> m_bulk;
};

void tst_kvrd_bridge_nodes::attachment()
{
    Project project;
    KvrdBridge bridge;
    QSignalSpy item(&bridge, &KvrdBridge::item_changed);
    QSignalSpy changed(&bridge, &KvrdBridge::projectChanged);
    bridge.setProject(project.p.get());
    // Attaching a project makes its first root, the station, the active node without a call of
    // setNode().
    QCOMPARE(bridge.node(), project.stationNode());
    QCOMPARE(bridge.property("node").value<QObject*>(), project.stationNode());
    QCOMPARE(bridge.property("storage").value<QObject*>(), project.p->localStorage);
    bridge.setNode(project.stationNode());
    // The one signal comes from setProject(); setting the node that is already active adds none.
    QCOMPARE(item.size(), 1);
    bridge.setNode(project.pumpNode());
    QCOMPARE(item.size(), 2);

    // An emptied tree leaves no active node.
    Project bare;
    // The rows are removed before the project is attached, so the bridge finds no root to choose.
    // Its storage is still that of the project.
    bare.p->mainModel->removeRows(0, bare.p->mainModel->rowCount());
    bridge.setProject(bare.p.get());
    QCOMPARE(bridge.node(), nullptr);
    QCOMPARE(bridge.storage(), bare.p->localStorage);
    bridge.setProject(nullptr);
    QCOMPARE(bridge.node(), nullptr);
    QCOMPARE(bridge.storage(), nullptr);
    QCOMPARE(changed.size(), 3);
    // Signals so far: the first project, the pump node, the bare project and the detached project.
    // The last one is sent although the node was already null, so a project change is announced as
    // a node change in any case.
    QCOMPARE(item.size(), 4);
}

void tst_kvrd_bridge_nodes::activateNode()
{
    Project project;
    Project other;
    KvrdBridge bridge;
    QObject plain;
    // Without a project even a real node is refused, as there is no tree it could belong to.
    QVERIFY(!bridge.activateNode(project.pumpNode()));
    bridge.setProject(project.p.get());
    // The spies start after setProject(), whose own node signal would otherwise spoil the zero
    // counts below.
    QSignalSpy item(&bridge, &KvrdBridge::item_changed);
    QSignalSpy activation(&bridge, &KvrdBridge::nodeActivationRequested);
    // A node of the right kind is not enough: it must belong to the tree of the attached project.
    QVERIFY(!bridge.activateNode(other.pumpNode()));
    QVERIFY(!bridge.activateNode(&plain));
    QVERIFY(!bridge.activateNode(nullptr));
    // A refusal has no side effects: no signal is sent and the station stays active.
    QCOMPARE(item.size(), 0);
    QCOMPARE(activation.size(), 0);
    QCOMPARE(bridge.node(), project.stationNode());

    QVERIFY(bridge.activateNode(project.pointNode(1)));
    QCOMPARE(bridge.node(), project.pointNode(1));
    QCOMPARE(item.size(), 1);
    QCOMPARE(activation.size(), 1);
    QCOMPARE(activation.first().first().value<QObject*>(), project.pointNode(1));
    // The same node again still asks for activation, without a node change.
    QVERIFY(bridge.activateNode(project.pointNode(1)));
    QCOMPARE(item.size(), 1);
    QCOMPARE(activation.size(), 2);
}

void tst_kvrd_bridge_nodes::routeRootNodes()
{
    Project project;
    KvrdBridge bridge;
    QVERIFY(bridge.routeRootNodes().isEmpty());
    bridge.setProject(project.p.get());
    const QObjectList roots = bridge.routeRootNodes();
    QCOMPARE(roots.size(), 4);
    // The roots are compared by index, so their order is part of what callers can rely on.
    QCOMPARE(roots[0], project.stationNode());
    QCOMPARE(roots[1], project.emptyNode());
    QCOMPARE(roots[3], project.looseNode());
}

// Which points a node reads: the point alone, every point below an object or
// group, none for a group without points or a point without a parent node.
void tst_kvrd_bridge_nodes::nodeReads()
{
    Project project;
    KvrdBridge bridge;
    bridge.setProject(project.p.get());
    project.addResult(0, "T1", at(1));
    project.addResult(1, "T1", at(2));
    project.addResult(1, "T2", at(3));
    // A row stored for the loose point under the object's identity.
    project.addResult(2, "T1", at(4));
    project.addRecording(2, "loose.wav", at(5));

    const QJsonObject point = records(bridge, project.pointNode(1), "T1", 10);
    QVERIFY(point.value("ok").toBool());
    // Point 1 has one row for each of two tags. The rows are filtered by the requested tag,
    // whereas the tag list names both.
    QCOMPARE(results(point).size(), 1);
    QCOMPARE(results(point).first().toObject().value("pointUUID").toString(), braced(project.points[1]));
    QCOMPARE(sortedStrings(data(point).value("tags").toArray()), QStringList({"T1", "T2"}));

    // Object and group nodes give the tags of all their points.
    for (QObject* node :
         {static_cast<QObject*>(project.pumpNode()), static_cast<QObject*>(project.stationNode())}) {
        const QJsonObject reply = records(bridge, node, "T1", 10);
        QVERIFY(reply.value("ok").toBool());
        // T1 is stored at both points but must appear once, since the sorted list still shows
        // duplicates.
        QCOMPARE(sortedStrings(data(reply).value("tags").toArray()), QStringList({"T1", "T2"}));
    }

    const QJsonObject empty = records(bridge, project.emptyNode(), "T1", 10);
    // Having nothing to read is a success with empty lists, not an error.
    QVERIFY(empty.value("ok").toBool());
    QVERIFY(data(empty).value("tags").toArray().isEmpty());

    // No pairs, no point options and no snapshots for a point without a parent.
    const QJsonObject loose = records(bridge, project.looseNode(), "T1", 10);
    QVERIFY(loose.value("ok").toBool());
    // The loose point does have a stored T1 row and a recording, so an empty result shows that
    // neither source was used.
    QVERIFY(results(loose).isEmpty());
    QVERIFY(data(loose).value("tags").toArray().isEmpty());

    // A point node that the points model does not know gets no snapshots.
    const QJsonObject ghost = records(bridge, project.ghostNode(), "T1", 10);
    QVERIFY(ghost.value("ok").toBool());
    QVERIFY(results(ghost).isEmpty());
}

void tst_kvrd_bridge_nodes::snapshotCounts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");
    // Counts below one are raised to one, so a request cannot ask for an empty list.
    QTest::newRow("0 gives one") << 0 << 1;
    QTest::newRow("negative gives one") << -7 << 1;
    QTest::newRow("2 of 4") << 2 << 2;
    QTest::newRow("all") << 10 << 4;
    // Only four recordings exist, so a count beyond them returns those four.
    QTest::newRow("above the limit") << 9999 << 4;
}

// The newest recordings first, cut at the count.
void tst_kvrd_bridge_nodes::snapshotCounts()
{
    QFETCH(int, count);
    QFETCH(int, expected);
    Project project;
    KvrdBridge bridge;
    bridge.setProject(project.p.get());
    QList<QUuid> newestFirst;
    // The days are added out of order, so a list in insertion order, plain or reversed, would not
    // pass.
    for (int day : {3, 1, 4, 2})
        newestFirst.append(project.addRecording(0, QStringLiteral("r%1.wav").arg(day), at(day)));
    // The UUIDs were appended for days 3, 1, 4, 2. Indexes 2, 0, 3, 1 therefore give days 4, 3, 2,
    // 1; a count of 2 must return days 4 and 3.
    newestFirst = {newestFirst[2], newestFirst[0], newestFirst[3], newestFirst[1]};

    // No results are stored in this project, so the rows can only be snapshots of the recordings.
    const QJsonArray rows = results(records(bridge, project.pointNode(0), "T1", count));
    QCOMPARE(rows.size(), expected);
    for (int i = 0; i < expected; ++i)
        QCOMPARE(rows[i].toObject().value("recordUUID").toString(), braced(newestFirst[i]));
}

void tst_kvrd_bridge_nodes::snapshotForm()
{
    Project project;
    KvrdBridge bridge;
    bridge.setProject(project.p.get());
    const QUuid record = project.addRecording(0, "a.wav", at(7, 8));
    const QJsonArray rows = results(records(bridge, project.pointNode(0), "T1", 5));
    QCOMPARE(rows.size(), 1);
    const QJsonObject snapshot = rows.first().toObject();
    // The fourteen values checked below cover the whole object. The size check matters because a
    // missing key would also read as "" or false and pass some of these comparisons.
    QCOMPARE(snapshot.size(), 14);
    QCOMPARE(snapshot.value("resultJSON"), QJsonValue(QJsonObject()));
    QCOMPARE(snapshot.value("debugJSON"), QJsonValue(QJsonObject()));
    QCOMPARE(snapshot.value("objectUUID").toString(), braced(project.pump));
    QCOMPARE(snapshot.value("pointUUID").toString(), braced(project.points[0]));
    QCOMPARE(snapshot.value("recordUUID").toString(), braced(record));
    // The request asked for T1, but a snapshot is no calculated result and carries neither a tag
    // nor a calculation date.
    QCOMPARE(snapshot.value("tag").toString(), QString());
    QCOMPARE(snapshot.value("recordDate").toString(), at(7, 8).toString(Qt::ISODate));
    QCOMPARE(snapshot.value("calcDate").toString(), QString());
    // Rows from the database have an id above zero, so -1 tells a snapshot from a stored result.
    QCOMPARE(snapshot.value("resultID").toInt(), -1);
    QCOMPARE(snapshot.value("rawRecord").toBool(), true);
    QCOMPARE(snapshot.value("detailsDeferred").toBool(), false);
    QCOMPARE(snapshot.value("pointOptions").toObject(), project.point(0)->getOptions());
    QCOMPARE(snapshot.value("objectOptions").toObject(), project.pumpNode()->getOptions());
    QJsonObject recordOptions = project.point(0)->recordsModel->getRecordByUUID(record)->getOptions();
    // The reply adds the two findings of the file probe to the record's own options and leaves the
    // rest unchanged.
    recordOptions.insert("fileExists", true);
    recordOptions.insert("fileReadable", true);
    QCOMPARE(snapshot.value("recordOptions").toObject(), recordOptions);
}

void tst_kvrd_bridge_nodes::recordFileProbe_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("readable");
    QTest::newRow("RIFF WAVE") << wavHeader() << true << true;
    // Twelve bytes are the shortest header that passes: four for the container tag, four for the
    // size and four for "WAVE". The row with 11 bytes lies just below that limit.
    QTest::newRow("RIFX WAVE") << wavHeader(12, "WAVE", "RIFX") << true << true;
    QTest::newRow("RF64 WAVE") << wavHeader(64, "WAVE", "RF64") << true << true;
    QTest::newRow("11 bytes") << wavHeader(11) << true << false;
    // QByteArray("") is empty but not null and gives a file of zero bytes; the null QByteArray()
    // in the last row stands for no file.
    QTest::newRow("empty file") << QByteArray("") << true << false;
    // The container tag alone does not make a file readable; the form type after the size has to
    // be "WAVE".
    QTest::newRow("RIFF AVI") << wavHeader(44, "AVI ") << true << false;
    QTest::newRow("riff lower case") << wavHeader(44, "WAVE", "riff") << true << false;
    QTest::newRow("no file") << QByteArray() << false << false;
}

void tst_kvrd_bridge_nodes::recordFileProbe()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QFETCH(bool, readable);
    Project project;
    KvrdBridge bridge;
    bridge.setProject(project.p.get());
    project.addRecording(0, "probe.wav", at(1), bytes);
    const QJsonArray rows = results(records(bridge, project.pointNode(0), "T1", 5));
    // The recording is listed whatever the probe finds; a missing or unreadable file changes only
    // the two flags.
    QCOMPARE(rows.size(), 1);
    const QJsonObject options = rows.first().toObject().value("recordOptions").toObject();
    QCOMPARE(options.value("fileExists").toBool(), exists);
    QCOMPARE(options.value("fileReadable").toBool(), readable);
}

void tst_kvrd_bridge_nodes::rewrittenFileKeepsItsVerdict()
{
    Project project;
    KvrdBridge bridge;
    bridge.setProject(project.p.get());
    project.addRecording(0, "kept.wav", at(1));
    const QString path = project.pointFolder(0) + "kept.wav";
    const auto readable = [&] {
        // The memory caches are cleared before each read, so the rows are built anew. A verdict
        // that still holds afterwards must have been remembered apart from those caches.
        bridge.clearMemoryCaches();
        const QJsonArray rows = results(records(bridge, project.pointNode(0), "T1", 5));
        return rows.first().toObject().value("recordOptions").toObject().value("fileReadable").toBool();
    };
    QVERIFY(readable());
    // The time has to be read before the file is written again, as writing changes it.
    const QDateTime modified = QFileInfo(path).lastModified();

    // Same size and time: the remembered verdict holds, the file is not read.
    QVERIFY(writeBytes(path, wavHeader(44, "AVI ")));
    {
        // setFileTime() works only on an open file. ReadWrite opens it without truncating, so the
        // new content stays in place.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    QVERIFY(readable());

    // Another time: probed again.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // A step of five seconds is seen even where the file system stores times coarsely. The
        // size is still the same, so the time alone causes the new probe.
        QVERIFY(file.setFileTime(modified.addSecs(5), QFileDevice::FileModificationTime));
    }
    // Now the header is read again, and its form type "AVI " is refused.
    QVERIFY(!readable());
}

void tst_kvrd_bridge_nodes::longListChangedWhileCopied_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("none") << "none";
    QTest::newRow("copied recording edited") << "edited";
    QTest::newRow("recording added") << "added";
    QTest::newRow("request superseded") << "superseded";
    QTest::newRow("project closed") << "closed";
}

// A list longer than one slice of the copy, changed between the request and
// the end of its copy: the answer is the list as it stands at the end, and a
// superseded or closed request is answered "cancelled", before the newer one.
void tst_kvrd_bridge_nodes::longListChangedWhileCopied()
{
    QFETCH(QString, change);
    constexpr int n = 600;
    Project project;
    KvrdBridge bridge;
    bridge.setProject(project.p.get());
    QList<QUuid> newestFirst = addRecordings(project, n);
    auto* model = project.point(0)->recordsModel;
    // Replies are kept in order of arrival, because the test checks their sequence as well as
    // their content.
    QList<QPair<QString, QJsonObject>> replies;
    connect(&bridge, &KvrdBridge::recordsReady, this, [&](const QString& id, const QJsonObject& reply) {
        replies.append({id, reply});
    });

    // The count is above the 600 recordings, so it does not shorten the list.
    const QString first = bridge.requestRecords(project.pointNode(0), "T1", 5000);
    QVERIFY(!first.isEmpty());
    // The id whose reply ends the wait. Only the superseded case replaces it with that of a second
    // request.
    QString last = first;
    if (change == "edited") {
        // The comment is written straight into the record, so markChanged() has to follow to tell
        // the model about it.
        model->getRecordByUUID(newestFirst.first())->playerComment = QStringLiteral("edited");
        model->markChanged();
    } else if (change == "added") {
        // Recording i lies 60 * i seconds after the start, the last at i = 599. This one gets 60 *
        // 600 and is therefore the newest and first in the list. It has no file, like the others.
        newestFirst.prepend(project.addRecording(0, "new.wav", at(1).addSecs(60 * n), QByteArray()));
    } else if (change == "superseded") {
        last = bridge.requestRecords(project.pointNode(0), "T1", 5000);
    } else if (change == "closed") {
        bridge.setProject(nullptr);
    }
    // The emptiness test must come first, as last() on an empty list is not allowed.
    QTRY_VERIFY_WITH_TIMEOUT(!replies.isEmpty() && replies.last().first == last, 10000);
    // Waits a little longer with the event loop running, so a surplus reply would show in the
    // count below.
    QTest::qWait(20);

    const bool cancelled = change == "superseded" || change == "closed";
    QCOMPARE(replies.size(), change == "superseded" ? 2 : 1);
    if (cancelled) {
        // The older request must be answered first; a caller can then drop it before the result of
        // the newer one arrives.
        QCOMPARE(replies.first().first, first);
        QCOMPARE(replies.first().second.value("errorCode").toString(), QStringLiteral("cancelled"));
    }
    // Closing the project leaves just the cancelled reply, which has no rows to compare.
    if (change == "closed")
        return;
    const QJsonArray rows = results(replies.last().second);
    QCOMPARE(rows.size(), newestFirst.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        QCOMPARE(row.value("recordUUID").toString(), braced(newestFirst[i]));
        // The expected options are read from the model after the change, so a row copied before
        // the edit and not renewed would differ.
        QJsonObject expected = model->getRecordByUUID(newestFirst[i])->getOptions();
        expected.insert("fileExists", false);
        expected.insert("fileReadable", false);
        QCOMPARE(row.value("recordOptions").toObject(), expected);
    }
    // The loop compares the row with the model's own options and would also pass if both lacked
    // the comment. This checks the edited text itself.
    if (change == "edited")
        QCOMPARE(rows.first().toObject().value("recordOptions").toObject().value("playerComment").toString(),
                 QStringLiteral("edited"));
}

void tst_kvrd_bridge_nodes::metricSample()
{
    Project project;
    KvrdBridge bridge;
    bridge.setProject(project.p.get());
    project.addResult(0, " T1 ", at(1), R"({"rms":1.5})");
    project.addResult(1, " T1 ", at(2), R"({"rms":2.5})");
    // A blank tag starts no request, which the caller sees from the empty id.
    QCOMPARE(bridge.requestMetricSample(project.pumpNode(), "   "), QString());
    const QString id = bridge.requestMetricSample(project.pumpNode(), " T1 ");
    QVERIFY(!id.isEmpty());
    const QJsonObject reply = await(bridge, &KvrdBridge::metricSampleReady, id);
    QVERIFY(reply.value("ok").toBool());
    // The spaces belong to the tag: it is matched and returned as stored, unlike in
    // deleteDiagnosticTag(), which trims its argument.
    QCOMPARE(data(reply).value("tag").toString(), QString(" T1 "));
    const QJsonObject sample = data(reply).value("masterValueSample").toObject();
    QCOMPARE(sample.value("tag").toString(), QString(" T1 "));
    // Both points of the pump have a sample, and the test leaves open which one is chosen.
    QVERIFY(sample.value("resultJSON").toObject().contains("rms"));

    // A point node reads its own sample.
    const QString pointId = bridge.requestMetricSample(project.pointNode(1), " T1 ");
    const QJsonObject point = await(bridge, &KvrdBridge::metricSampleReady, pointId);
    // The other point holds 1.5, so 2.5 shows that the sample comes from the requested point.
    QCOMPARE(data(point)
                 .value("masterValueSample")
                 .toObject()
                 .value("resultJSON")
                 .toObject()
                 .value("rms")
                 .toDouble(),
             2.5);
}

void tst_kvrd_bridge_nodes::resultTags()
{
    Project project;
    Project other;
    KvrdBridge bridge;
    // Without a project the answer is an empty list, even for a valid node.
    QVERIFY(bridge.selectResultTags(project.pumpNode()).isEmpty());
    bridge.setProject(project.p.get());
    project.addResult(0, "T1", at(1));
    project.addResult(1, "T2", at(2));
    QCOMPARE(sortedStrings(bridge.selectResultTags(project.pumpNode())), QStringList({"T1", "T2"}));
    QCOMPARE(sortedStrings(bridge.selectResultTags(project.pointNode(1))), QStringList({"T2"}));
    // Without a node object, the active node (the station).
    QObject plain;
    QCOMPARE(sortedStrings(bridge.selectResultTags(&plain)), QStringList({"T1", "T2"}));
    QCOMPARE(sortedStrings(bridge.selectResultTags()), QStringList({"T1", "T2"}));
    // A node of another project does not fall back to the active node, unlike the plain object
    // above; that would return the tags of a different node than the one asked for.
    QVERIFY(bridge.selectResultTags(other.pumpNode()).isEmpty());
    QVERIFY(bridge.selectResultTags(project.emptyNode()).isEmpty());
    // With neither an argument nor an active node there is nothing left to read from.
    bridge.setNode(nullptr);
    QVERIFY(bridge.selectResultTags().isEmpty());
}

void tst_kvrd_bridge_nodes::pointReadCounts_data()
{
    QTest::addColumn<bool>("compact");
    // The count is a QJsonValue and not an int, so that a row can also say that the key is absent.
    QTest::addColumn<QJsonValue>("count");
    QTest::addColumn<int>("expected");
    QTest::newRow("compact, count 0") << true << QJsonValue(0) << 1;
    QTest::newRow("compact, count 3") << true << QJsonValue(3) << 3;
    // The project holds 5001 rows, one more than the limit, so a read without the limit would
    // return 5001 and fail.
    QTest::newRow("compact, count 9999") << true << QJsonValue(9999) << 5000;
    QTest::newRow("compact, no count") << true << QJsonValue(QJsonValue::Undefined) << 5000;
    // Without a count the full read stops at 100 rows, whereas the compact one goes up to its
    // limit of 5000.
    QTest::newRow("full, no count") << false << QJsonValue(QJsonValue::Undefined) << 100;
    QTest::newRow("full, count -2") << false << QJsonValue(-2) << 1;
    QTest::newRow("full, count 250") << false << QJsonValue(250) << 250;
}

void tst_kvrd_bridge_nodes::pointReadCounts()
{
    QFETCH(bool, compact);
    QFETCH(QJsonValue, count);
    QFETCH(int, expected);
    // Built by whichever row runs first, so a single row can also be run alone. Later rows only
    // read from the project and can share it.
    if (!m_bulk) {
        m_bulk = std::make_unique<Project>();
        QVERIFY(insertRows(*m_bulk, 5001, "T1"));
    }
    Project* project = m_bulk.get();
    KvrdBridge bridge;
    bridge.setProject(project->p.get());
    const QJsonObject options = pointOptions(*project, 0, "T1", count);
    QJsonArray rows;
    if (compact) {
        // The compact read wraps its rows in a reply with "ok" and "data"; the full read returns
        // the bare array and so has no error code.
        const QJsonObject reply = bridge.selectPointStateResults(options);
        QVERIFY(reply.value("ok").toBool());
        QCOMPARE(data(reply).value("count").toInt(), expected);
        rows = results(reply);
    } else {
        rows = bridge.selectLastPointResults(options);
    }
    QCOMPARE(rows.size(), expected);
    // Newest first.
    const QJsonObject first = rows.first().toObject();
    // A compact row carries three keys, a full one the same number as a snapshot.
    QCOMPARE(first.size(), compact ? 3 : 14);
    if (!compact)
        QCOMPARE(first.value("recordDate").toString(),
                 QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(5000).toString(Qt::ISODate));
}

void tst_kvrd_bridge_nodes::pointRowForm()
{
    Project project;
    KvrdBridge bridge;
    // The same missing project is an error object in one read and just an empty array in the
    // other.
    QCOMPARE(bridge.selectPointStateResults({}).value("errorCode").toString(),
             QString("storage_unavailable"));
    QVERIFY(bridge.selectLastPointResults({}).isEmpty());
    bridge.setProject(project.p.get());
    const QUuid record = QUuid::createUuid();
    // The milliseconds are there to be lost: the reply gives dates in whole seconds, so
    // 07:08:09.456 reads as 07:08:09.
    project.addResult(0, "T1", QDateTime(QDate(2025, 3, 1), QTime(7, 8, 9, 456)), R"({"v":"вибро"})", record);
    // Plain SQL stores values that are not JSON objects: broken text, an array and a bare string.
    // The date in February puts this row after the one of March.
    QVERIFY(project.exec(
        {"INSERT INTO pointResults (objectUUID, pointUUID, recordUUID, tag, resultJSON, debugJSON, "
         "recordOptions, recordDate, calcDate) VALUES ('" +
         braced(project.pump) + "', '" + braced(project.points[0]) +
         "', 'r2', 'T1', 'not json', '[1]', '\"text\"', '2025-02-01T00:00:00', 'someday')"}));

    const QJsonArray rows = bridge.selectLastPointResults(pointOptions(project, 0, "T1"));
    QCOMPARE(rows.size(), 2);
    const QJsonObject row = rows[0].toObject();
    QCOMPARE(row.size(), 14);
    QCOMPARE(row.value("resultJSON").toObject(), QJsonObject({{"v", "вибро"}}));
    // The three option columns have different keys, so a mix-up between them would be noticed.
    QCOMPARE(row.value("pointOptions").toObject(), QJsonObject({{"p", 1}}));
    QCOMPARE(row.value("recordOptions").toObject(), QJsonObject({{"r", 1}}));
    QCOMPARE(row.value("objectOptions").toObject(), QJsonObject({{"o", 1}}));
    QCOMPARE(row.value("objectUUID").toString(), braced(project.pump));
    QCOMPARE(row.value("recordUUID").toString(), braced(record));
    QCOMPARE(row.value("tag").toString(), QString("T1"));
    QCOMPARE(row.value("recordDate").toString(), QString("2025-03-01T07:08:09"));
    QCOMPARE(row.value("calcDate").toString(), QString("2025-03-01T07:09:09"));
    QVERIFY(row.value("resultID").toInt() > 0);
    // The length counts UTF-8 bytes, not characters: the five Cyrillic letters take two bytes
    // each, which gives 18 bytes for 13 characters.
    QCOMPARE(row.value("resultLength").toInt(), QByteArray(R"({"v":"вибро"})").size());
    QCOMPARE(row.value("debugLength").toInt(), 2);

    // Text that is no JSON object reads as an empty object, a bad date as "".
    const QJsonObject bad = rows[1].toObject();
    QCOMPARE(bad.value("resultJSON").toObject(), QJsonObject());
    QCOMPARE(bad.value("debugJSON").toObject(), QJsonObject());
    QCOMPARE(bad.value("recordOptions").toObject(), QJsonObject());
    QCOMPARE(bad.value("calcDate").toString(), QString());
    // The length is that of the stored text, the 8 characters of "not json", although the value
    // itself reads as an empty object.
    QCOMPARE(bad.value("resultLength").toInt(), 8);

    // Values are bound: a quoted tag matches only itself.
    QVERIFY(bridge.selectLastPointResults(pointOptions(project, 0, "x' OR '1'='1")).isEmpty());
    QVERIFY(bridge.selectLastPointResults(pointOptions(project, 1, "T1")).isEmpty());
}

void tst_kvrd_bridge_nodes::stateConnectionFailure()
{
    Project project;
    KvrdBridge bridge;
    bridge.setProject(project.p.get());
    // Empty options are a valid read without matches; here they serve to open the connection.
    QVERIFY(bridge.selectPointStateResults({}).value("ok").toBool());
    const QStringList first = stateConnections();
    QCOMPARE(first.size(), 1);
    QVERIFY(bridge.selectPointStateResults({}).value("ok").toBool());
    // The same name after a second read means that the connection was kept and not opened again.
    QCOMPARE(stateConnections(), first);

    // A database that cannot be opened read-only: the connection is dropped
    // and the next read tries again.
    bridge.setProject(nullptr);
    // No database exists under this project name, and opening read-only does not create one, so
    // the open must fail.
    project.p->projectName = QStringLiteral("missing");
    bridge.setProject(project.p.get());
    const QJsonObject failed = bridge.selectPointStateResults({});
    QCOMPARE(failed.value("ok").toBool(), false);
    QCOMPARE(failed.value("errorCode").toString(), QString("storage_read_failed"));
    QVERIFY(!failed.value("errorMessage").toString().isEmpty());
    QVERIFY(stateConnections().isEmpty());
    // Only the name is put back, without another setProject(). The next read therefore has to work
    // out the path anew instead of repeating the old failure.
    project.p->projectName = QStringLiteral("plant");
    QVERIFY(bridge.selectPointStateResults({}).value("ok").toBool());
    QCOMPARE(stateConnections().size(), 1);
    // A different name shows a fresh connection rather than the one from before the failure.
    QVERIFY(stateConnections() != first);
}

void tst_kvrd_bridge_nodes::selectLastResults()
{
    Project project;
    KvrdBridge bridge;
    QCOMPARE(bridge.selectLastResults().value("errorCode").toString(), QString("storage_unavailable"));
    QCOMPARE(bridge.selectLastResults().value("errorMessage").toString(),
             QString("Хранилище проекта недоступно"));
    bridge.setProject(project.p.get());
    project.addResult(0, "T1", at(1));
    project.addResult(0, "T1", at(3));
    project.addResult(1, "T1", at(2));
    project.addResult(1, "T2", at(4));

    // The project is attached by now, so the missing node gets its own error code and message.
    bridge.setNode(nullptr);
    QCOMPARE(bridge.selectLastResults().value("errorCode").toString(), QString("node_not_selected"));
    QCOMPARE(bridge.selectLastResults().value("errorMessage").toString(), QString("Узел проекта не выбран"));
    // The loose point has no parent node, so there is no object whose results could be looked up.
    bridge.setNode(project.looseNode());
    QCOMPARE(bridge.selectLastResults().value("errorCode").toString(), QString("object_not_found"));
    QCOMPARE(bridge.selectLastResults().value("errorMessage").toString(),
             QString("Родительский объект точки не найден"));

    bridge.setNode(project.pointNode(0));
    // Point 0 has T1 rows of days 1 and 3; with a count of 1 only the newer one is left.
    const QJsonObject point = bridge.selectLastResults({{"tag", "T1"}, {"count", 1}});
    QCOMPARE(data(point).value("count").toInt(), 1);
    QCOMPARE(results(point).first().toObject().value("recordDate").toString(), at(3).toString(Qt::ISODate));

    // The caller's point and object keys are replaced; each point has its own limit.
    bridge.setNode(project.stationNode());
    const QJsonObject group = bridge.selectLastResults(
        {{"tag", "T1"}, {"count", 2}, {"pointUUID", "elsewhere"}, {"objectUUID", "elsewhere"}});
    QVERIFY(group.value("ok").toBool());
    // Point 0 gives two rows and point 1 its single T1 row. A limit on the whole reply would have
    // stopped at two.
    QCOMPARE(data(group).value("count").toInt(), 3);
    QStringList order;
    for (const QJsonValue& row : results(group))
        order << row.toObject().value("recordDate").toString();
    // The rows stay grouped by point, newest first within each: days 3 and 1, then day 2. A merge
    // by date would give 3, 2, 1.
    QCOMPARE(order, QStringList({at(3).toString(Qt::ISODate), at(1).toString(Qt::ISODate),
                                 at(2).toString(Qt::ISODate)}));

    bridge.setNode(project.emptyNode());
    const QJsonObject empty = bridge.selectLastResults({{"tag", "T1"}});
    // A node without points is a valid choice with zero rows, unlike the point without a parent.
    QVERIFY(empty.value("ok").toBool());
    QCOMPARE(data(empty).value("count").toInt(), 0);

    // Object results come from the project's database object.
    project.p->localStorage->insertObjectResult(braced(project.pump), "T1", R"({"state":2})", "{}", at(5));
    const QJsonArray objects =
        bridge.selectLastObjectResults({{"objectUUID", braced(project.pump)}, {"tag", "T1"}});
    QCOMPARE(objects.size(), 1);
    bridge.setProject(nullptr);
    QVERIFY(bridge.selectLastObjectResults({{"objectUUID", braced(project.pump)}, {"tag", "T1"}}).isEmpty());
}

// The second point's rows lie on pages that cannot be read: the object's
// reply is that failure, not the first point's rows.
void tst_kvrd_bridge_nodes::secondPointFailureIsTheReply()
{
    Project project;
    project.addResult(0, "T1", at(1));
    // The 40000 characters do not fit into one page of 4096 bytes, so SQLite spreads this result
    // over a chain of overflow pages.
    project.addResult(1, "T1", at(2), QStringLiteral("{\"v\":\"%1\"}").arg(QString(40000, u'x')));
    // The checkpoint moves the pages into the database file and empties the write-ahead log.
    // Otherwise intact copies could be read from the log and the damage below would have no
    // effect.
    QVERIFY(project.exec({"PRAGMA wal_checkpoint(TRUNCATE)"}));
    {
        // The last pages are the overflow pages of the second point's result.
        QFile file(project.databasePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(file.size() - 4 * 4096));
        // An overflow page begins with the number of the next one, so these bytes point far beyond
        // the end of the file. Closing the file with the block gets them out before the bridge
        // reads.
        QVERIFY(file.write(QByteArray(4 * 4096, '\xff')) == 4 * 4096);
    }
    KvrdBridge bridge;
    bridge.setProject(project.p.get());
    // Point 0 can still be read, which shows that the damage is limited to the rows of point 1.
    QVERIFY(bridge.selectPointStateResults(pointOptions(project, 0, "T1")).value("ok").toBool());
    const QJsonObject second = bridge.selectPointStateResults(pointOptions(project, 1, "T1"));
    QCOMPARE(second.value("errorCode").toString(), QString("storage_read_failed"));

    bridge.setNode(project.pumpNode());
    const QJsonObject reply = bridge.selectLastResults({{"tag", "T1"}});
    QCOMPARE(reply.value("ok").toBool(), false);
    QCOMPARE(reply.value("errorCode").toString(), QString("storage_read_failed"));
    // The rows already read from the first point are dropped, so a caller cannot take half an
    // object for a whole one.
    QVERIFY(!reply.contains("data"));
}

void tst_kvrd_bridge_nodes::details()
{
    Project project;
    KvrdBridge bridge;
    const QJsonObject reference{{"objectUUID", braced(project.pump)},
                                {"pointUUID", braced(project.points[0])},
                                {"recordUUID", braced(QUuid::createUuid())},
                                {"tag", "T1"}};
    QCOMPARE(bridge.loadRecordDetails(reference).value("errorCode").toString(),
             QString("storage_unavailable"));
    QCOMPARE(bridge.loadComparisonDetails(reference).value("errorCode").toString(),
             QString("storage_unavailable"));
    // A missing project is reported here as a plot that is not selected, unlike in the two calls
    // above.
    QCOMPARE(bridge.loadPlotDetails(reference, 0).value("errorCode").toString(), QString("invalid_plot"));
    QCOMPARE(bridge.loadPlotDetails(reference, 0).value("errorMessage").toString(),
             QString("График не выбран."));

    bridge.setProject(project.p.get());
    const QString debug = R"({"plots":[{"title":"A","series":[{"data":[1,2,3]}]}]})";
    // Inserted directly and not through addResult(), because the row needs a known record UUID and
    // a debug text with a plot in it.
    project.p->localStorage->insertPointResult(braced(project.pump), braced(project.points[0]),
                                               reference.value("recordUUID").toString(), "T1", R"({"v":1})",
                                               debug, "{}", "{}", "{}", at(1), at(1));
    project.addResult(0, "T1", at(2));
    const QJsonArray stored = bridge.selectLastPointResults(pointOptions(project, 0, "T1"));
    QCOMPARE(stored.size(), 2);
    // Results come newest first, so the row of day 2 is at index 0 and the one with the plot at
    // index 1.
    QJsonObject row = stored[1].toObject();
    QCOMPARE(row.value("recordUUID"), reference.value("recordUUID"));

    const QJsonObject detail = bridge.loadRecordDetails(row);
    QVERIFY(detail.value("ok").toBool());
    // Both stored rows share object, point and tag, so exactly one match means that the rest of
    // the reference was used too.
    QCOMPARE(results(detail).size(), 1);
    QCOMPARE(results(detail).first().toObject().value("resultID"), row.value("resultID"));
    QVERIFY(bridge.loadComparisonDetails(row).value("ok").toBool());
    const QJsonObject plot = bridge.loadPlotDetails(row, 0);
    QVERIFY(plot.value("ok").toBool());
    QCOMPARE(data(plot).value("plotIndex").toInt(), 0);
    // A negative index is refused even though the project is attached and the row has a plot.
    QCOMPARE(bridge.loadPlotDetails(row, -1).value("errorCode").toString(), QString("invalid_plot"));

    // The asynchronous road answers what the synchronous one does.
    const QString id = bridge.requestRecordDetails(row);
    // The whole replies are compared, so a key that only one of the two calls sets would fail.
    QCOMPARE(await(bridge, &KvrdBridge::recordDetailsReady, id), detail);
    const QString plotId = bridge.requestPlotDetails(row, 0);
    QCOMPARE(await(bridge, &KvrdBridge::plotDetailsReady, plotId), plot);
}

void tst_kvrd_bridge_nodes::deleteDiagnosticTag_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<QString>("answeredTag");
    // These two columns give the number of rows deleted from each table, not the number left.
    QTest::addColumn<int>("pointRows");
    QTest::addColumn<int>("objectRows");
    QTest::newRow("tag") << "T1"
                         << ""
                         << "T1" << 2 << 1;
    // The tag is trimmed before use, and the reply names the trimmed form.
    QTest::newRow("padded tag") << "  T1\t"
                                << ""
                                << "T1" << 2 << 1;
    // Deleting a tag that matches nothing is a success with zero counts.
    QTest::newRow("tag without rows") << "T9"
                                      << ""
                                      << "T9" << 0 << 0;
    // The text would match every row if it were pasted into the statement. Zero deleted rows show
    // that it is compared as a value.
    QTest::newRow("quoted tag") << "x' OR '1'='1"
                                << ""
                                << "x' OR '1'='1" << 0 << 0;
    QTest::newRow("blank") << " \t "
                           << "invalid_tag"
                           << "" << 0 << 0;
    QTest::newRow("empty") << ""
                           << "invalid_tag"
                           << "" << 0 << 0;
}

void tst_kvrd_bridge_nodes::deleteDiagnosticTag()
{
    QFETCH(QString, tag);
    QFETCH(QString, errorCode);
    QFETCH(QString, answeredTag);
    QFETCH(int, pointRows);
    QFETCH(int, objectRows);
    Project project;
    KvrdBridge bridge;
    // The tag is valid here, yet without a project the answer is the same code as for a blank one.
    QCOMPARE(bridge.deleteDiagnosticTag("T1").value("errorCode").toString(), QString("invalid_tag"));
    bridge.setProject(project.p.get());
    project.addResult(0, "T1", at(1));
    project.addResult(1, "T1", at(2));
    project.addResult(1, "T2", at(3));
    project.p->localStorage->insertObjectResult(braced(project.pump), "T1", "{}", "{}", at(4));
    project.p->localStorage->insertObjectResult(braced(project.pump), "T2", "{}", "{}", at(4));
    // Opens the state connection, so there is one for the deletion to close.
    QVERIFY(bridge.selectPointStateResults({}).value("ok").toBool());
    const QStringList before = stateConnections();

    const QJsonObject reply = bridge.deleteDiagnosticTag(tag);
    if (!errorCode.isEmpty()) {
        // Comparing the complete object also rules out additional keys in the error reply.
        QCOMPARE(reply, QJsonObject({{"ok", false},
                                     {"errorCode", errorCode},
                                     {"errorMessage", "Не выбран тег диагностики."}}));
        QCOMPARE(project.count("SELECT count(*) FROM pointResults"), 3);
        return;
    }
    QCOMPARE(reply, QJsonObject({{"ok", true},
                                 {"data", QJsonObject{{"tag", answeredTag},
                                                      {"pointResults", pointRows},
                                                      {"objectResults", objectRows}}}}));
    // The project starts with three point rows and two object rows. Deleting T1 takes two and one
    // of them, which leaves one in each table; a tag without rows leaves three and two.
    QCOMPARE(project.count("SELECT count(*) FROM pointResults"), 3 - pointRows);
    QCOMPARE(project.count("SELECT count(*) FROM objectResults"), 2 - objectRows);
    QCOMPARE(project.count("SELECT count(*) FROM pointResults WHERE tag = 'T2'"), 1);
    // The deletion works on a connection of its own with this name prefix, which must be gone once
    // the call returns.
    QVERIFY(QSqlDatabase::connectionNames().filter("vovezero-delete-").isEmpty());

    // The state connection was closed first; the next read opens a new one.
    QVERIFY(stateConnections().isEmpty());
    QVERIFY(bridge.selectPointStateResults({}).value("ok").toBool());
    QCOMPARE(stateConnections().size(), 1);
    QVERIFY(stateConnections() != before);
}

void tst_kvrd_bridge_nodes::failedDeletionRollsBackBoth()
{
    Project project;
    KvrdBridge bridge;
    bridge.setProject(project.p.get());
    project.addResult(0, "T1", at(1));
    project.p->localStorage->insertObjectResult(braced(project.pump), "T1", "{}", "{}", at(4));
    // The trigger makes only the deletion from objectResults fail, so the one from pointResults
    // can succeed before or without it.
    QVERIFY(project.exec({"CREATE TRIGGER keep BEFORE DELETE ON objectResults "
                          "BEGIN SELECT RAISE(ABORT, 'objects are kept'); END"}));
    const QJsonObject reply = bridge.deleteDiagnosticTag("T1");
    QCOMPARE(reply.value("ok").toBool(), false);
    QCOMPARE(reply.value("errorCode").toString(), QString("delete_failed"));
    const QString message = reply.value("errorMessage").toString();
    // The text raised by the trigger must reach the caller behind the fixed beginning of the
    // message.
    QVERIFY2(message.startsWith("Не удалось удалить диагностику: ") && message.contains("objects are kept"),
             qPrintable(message));
    // The point row is still there, so the two deletions take effect together or not at all.
    QCOMPARE(project.count("SELECT count(*) FROM pointResults"), 1);
    QCOMPARE(project.count("SELECT count(*) FROM objectResults"), 1);
    // The connection is removed on the failing path as well; a leftover would stay registered
    // under its name.
    QVERIFY(QSqlDatabase::connectionNames().filter("vovezero-delete-").isEmpty());
}

QTEST_MAIN(tst_kvrd_bridge_nodes)
#include "tst_kvrd_bridge_nodes.moc"
