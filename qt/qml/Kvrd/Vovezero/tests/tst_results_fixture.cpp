// The results fixture of the UI tests, made by the system's own code and
// opened again by a second real session: its tree, device, recordings and
// stored results read back through the real bridge.
#include "test_project_session.h"

#include "vovezero/bridge/kvrd_bridge.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using kvrd::data::mainModel::main_model_item;

// Qt Test runs the private slots in the order declared, initTestCase first, and skips the others
// when it fails. The two slots after it rely on m_fixture and m_session being filled; the last one
// works with a maker of its own.
class ResultsFixtureTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void treeDeviceAndRecordings();
    void storedResultsThroughTheBridge();
    void eachFixtureInAFolderOfItsOwn();

private:
    // Made once the standard paths are the test ones.
    std::unique_ptr<TestProjectSession> m_maker;
    // Keys read here: success, error, path, groupUuid, objectUuid, deviceUuid, points (name to
    // UUID string) and records (name to a list of UUID strings). The names are "P0" and "P1".
    QVariantMap m_fixture;
    // Declared after m_maker, so it is destroyed first, while the maker of the opened project
    // still exists.
    std::unique_ptr<ProjectSession> m_session;
};

void ResultsFixtureTest::initTestCase()
{
    // Test mode moves the writable standard locations away from the user's own, so it has to come
    // before anything that may ask for them.
    QStandardPaths::setTestModeEnabled(true);
    m_maker = std::make_unique<TestProjectSession>();
    m_fixture = m_maker->openResultsFixture();
    QVERIFY2(m_fixture.value("success").toBool(), qPrintable(m_fixture.value("error").toString()));
    QVERIFY(m_maker->loaded());
    // The second session reads the project from its path, so a change still held only in the
    // maker's memory would be missing there.
    QVERIFY(!m_maker->dirty());
    // The added slash makes this a test of containment: with a folder "/t/fix", the path
    // "/t/fix2/a" would pass a bare prefix check.
    QVERIFY(m_fixture.value("path").toString().startsWith(m_maker->fixtureFolder() + u'/'));
    // Reads the property by name through the meta-object, as QML does, and expects the very object
    // that the C++ getter returns.
    QCOMPARE(m_maker->property("bridge").value<QObject*>(), m_maker->qmlBridge());
    m_session = std::make_unique<ProjectSession>();
    QVERIFY2(m_session->openPath(m_fixture.value("path").toString()), qPrintable(m_session->errorMessage()));
}

void ResultsFixtureTest::treeDeviceAndRecordings()
{
    kvrd::data::project* project = m_session->project();
    QStandardItem* root = project->mainModel->invisibleRootItem();
    QCOMPARE(root->rowCount(), 2); // the W460 example, then the station
    // The cast gives null for an item of another class, so the check after it must come before any
    // use of station.
    auto* station = dynamic_cast<main_model_item*>(root->child(1));
    QVERIFY(station);
    QCOMPARE(station->text(), QStringLiteral("Station"));
    QCOMPARE(station->uuid.toString(), m_fixture.value("groupUuid").toString());
    auto* pump = station->childNode(0);
    QVERIFY(pump);
    QCOMPARE(pump->text(), QStringLiteral("Pump"));
    QCOMPARE(pump->uuid.toString(), m_fixture.value("objectUuid").toString());
    QCOMPARE(pump->rowCount(), 2);

    const QVariantMap points = m_fixture.value("points").toMap();
    const QVariantMap records = m_fixture.value("records").toMap();
    const QUuid device = QUuid::fromString(m_fixture.value("deviceUuid").toString());
    auto* stand = project->devicesModel->getItemByUuid(device);
    QVERIFY(stand);
    QCOMPARE(stand->alias, QStringLiteral("Stand"));
    QVERIFY(!stand->isMobile);
    // P0 and P1 must stand in this order under the pump, since the row number builds the expected
    // name.
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("P%1").arg(i);
        QCOMPARE(pump->childNode(i)->text(), name);
        QCOMPARE(pump->childNode(i)->uuid.toString(), points.value(name).toString());
        // The tree node and the point in pointsModel carry the same UUID, which is how the test
        // crosses from one model to the other.
        auto* point = project->pointsModel->getPointByUuid(QUuid::fromString(points.value(name).toString()));
        QVERIFY(point);
        QVERIFY(point->getIsDeviceSelected());
        // Compares pointers: the point must refer to the item held by devicesModel itself, not to
        // an equal one.
        QCOMPARE(point->deviceItem, stand);
        QStringList stored;
        for (const auto* record : point->recordsModel->items()) {
            stored.append(record->uuid.toString());
            QVERIFY(record->isUseForDiagn);
            // Accepts a recordPath with or without a closing separator: "/a/" + "x" matches the
            // first form, "/a" + "/" + "x" the second.
            QVERIFY(QFileInfo(record->recordPath + record->recordFileName).isFile() ||
                    QFileInfo(record->recordPath + u'/' + record->recordFileName).isFile());
            QCOMPARE(record->playerChannelsCount, 2);
            QCOMPARE(record->playerRate, 1000.0);
        }
        QCOMPARE(stored.size(), 2);
        // List comparison is ordered, so the recordings must come back in the sequence the fixture
        // reported, not merely as the same set.
        QCOMPARE(stored, records.value(name).toStringList());
    }
}

void ResultsFixtureTest::storedResultsThroughTheBridge()
{
    KvrdBridge* bridge = m_session->qmlBridge();
    auto* top = dynamic_cast<main_model_item*>(m_session->project()->mainModel->item(1, 0));
    main_model_item* p0 = top->childNode(0)->childNode(0);
    const QJsonArray tags = bridge->selectResultTags(p0);
    QStringList names;
    // A tag may come as an object with a "tag" member or as a plain string; both end up as names,
    // and the sort below makes their order irrelevant.
    for (const QJsonValue& tag : tags)
        names.append(tag.isObject() ? tag.toObject().value("tag").toString() : tag.toString());
    names.sort();
    QCOMPARE(names, QStringList({"T1", "T2"}));

    for (const QString& tag : {QStringLiteral("T1"), QStringLiteral("T2")}) {
        // The spy is connected before the request, so even a reply emitted during the call is
        // counted. A new spy for each tag keeps at(0) the reply to this request.
        QSignalSpy ready(bridge, &KvrdBridge::recordsReady);
        const QString id = bridge->requestRecords(p0, tag, 10);
        QVERIFY(!id.isEmpty());
        // wait() reports only a signal that arrives while it is waiting; the count covers one that
        // had come earlier.
        QVERIFY(ready.wait(30000) || ready.count() == 1);
        QCOMPARE(ready.at(0).at(0).toString(), id);
        const QJsonObject reply = ready.at(0).at(1).toJsonObject();
        QVERIFY2(reply.value("ok").toBool(), QJsonDocument(reply).toJson().constData());
        const QJsonArray results = reply.value("data").toObject().value("results").toArray();
        // P0 has two recordings, and each tag has to give two results, whose recordUUID is then
        // looked up among those recordings.
        QCOMPARE(results.size(), 2);
        const QStringList records = m_fixture.value("records").toMap().value("P0").toStringList();
        for (const QJsonValue& entry : results) {
            const QJsonObject result = entry.toObject();
            QCOMPARE(result.value("tag").toString(), tag);
            QCOMPARE(result.value("pointUUID").toString(), p0->uuid.toString());
            QCOMPARE(result.value("objectUUID").toString(), m_fixture.value("objectUuid").toString());
            QVERIFY(records.contains(result.value("recordUUID").toString()));
            // The script's scalar, its series and its plot.
            const QJsonObject value = result.value("resultJSON").toObject();
            QVERIFY(value.value("rms").toDouble() >= 1.0);
            // An exact comparison of doubles: the series must survive storing and reading with no
            // rounding, and is the same for both tags.
            QCOMPARE(value.value("spectrum").toArray(), QJsonArray({0.1, 0.4, 1.5, 0.4, 0.1}));
            // The result row itself serves as the reference, and index 0 asks for its first plot.
            const QJsonObject plot = bridge->loadPlotDetails(result, 0);
            QVERIFY2(plot.value("ok").toBool(), QJsonDocument(plot).toJson().constData());
            const QJsonObject chart = plot.value("data").toObject().value("plot").toObject();
            QCOMPARE(chart.value("name").toString(), QStringLiteral("Spectrum"));
            // QJsonArray::at() gives an undefined value when out of range, so an empty series list
            // fails at the name comparison instead of crashing.
            const QJsonObject line = chart.value("series").toArray().at(0).toObject();
            QCOMPARE(line.value("name").toString(), QStringLiteral("ch0"));
            QCOMPARE(line.value("y").toArray().size(), 5);
        }
    }
}

// Uses a local maker, so opening twice leaves m_fixture and the session of the other tests alone.
// After the second call the maker must be on the second path, and the two objects must have
// different UUIDs.
void ResultsFixtureTest::eachFixtureInAFolderOfItsOwn()
{
    TestProjectSession maker;
    const QVariantMap first = maker.openResultsFixture();
    QVERIFY2(first.value("success").toBool(), qPrintable(first.value("error").toString()));
    const QVariantMap second = maker.openResultsFixture();
    QVERIFY2(second.value("success").toBool(), qPrintable(second.value("error").toString()));
    QVERIFY(first.value("path") != second.value("path"));
    QCOMPARE(maker.filePath(), second.value("path").toString());
    QVERIFY(first.value("objectUuid") != second.value("objectUuid"));
}

// Supplies main() with an application object, whose event loop the spy's wait() needs. The moc
// include below is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(ResultsFixtureTest)
#include "tst_results_fixture.moc"
