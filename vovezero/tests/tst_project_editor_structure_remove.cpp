// ProjectEditor::remove: a branch, a point with all its placements, a device
// and its points' bindings; the recovery copy written first (with the unsaved
// state, also for a request that then fails) and a copy that cannot be
// written, which removes nothing. The copy's commit is failed through this
// program's own commit calls (recovery_copy_failure.h), which forward to the C
// library's unless a test asks otherwise.
#include "project_editor_structure_support.h"
#include "recovery_copy_failure.h"

#include "vovezero/session/project_maintenance.h"

#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <fcntl.h>

using namespace structure_test;

namespace {

const QString reason = QStringLiteral("Перед удалением элемента");

// The copies in the maintenance history, newest first.
QStringList copyReasons(const Fixture& f)
{
    QStringList reasons;
    for (const QVariant& entry : f.session->maintenance()->history()) {
        if (!entry.toMap().value(QStringLiteral("draft")).toBool())
            reasons << entry.toMap().value(QStringLiteral("reason")).toString();
    }
    return reasons;
}

// Three objects that each hold "Подшипник 1"; the first also holds "alpha".
QJsonArray threePlacementsTree()
{
    return QJsonArray{
        node("Мотор", 1, motorNode, {node("b", 2, bearingPoint), node("a", 2, alphaPoint)}),
        node("Насос", 1, pumpNode, {node("b", 2, bearingPoint)}),
        node("Цех", 0, factoryNode, {node("Вал", 1, QUuid::createUuid(), {node("b", 2, bearingPoint)})})};
}

// "alpha" bound to "Стенд" as well as "Подшипник 1".
QJsonArray twoPointsOnStand()
{
    QJsonArray points = fixturePoints();
    QJsonObject alpha = points.at(1).toObject();
    alpha.insert("isDeviceSelected", true);
    alpha.insert("deviceUuid", standDevice.toString());
    points.replace(1, alpha);
    return points;
}

} // namespace

class TestProjectEditorStructureRemove : public QObject
{
    Q_OBJECT

private slots:
    // The top-level node at key 0 goes with its branch: later keys shift down,
    // the points placed in it stay in the point list.
    void removeBranch()
    {
        Fixture f;
        const QVariantMap before = f.editor()->snapshot();
        const QVariantMap fan = nodeRecord(before, "1");
        const QVariantMap empty = nodeRecord(before, "2");
        ChangeWatch watch(f.session.get());

        const QVariantMap reply = f.editor()->remove("node", "0");
        QCOMPARE(errorOf(reply), QString());
        QCOMPARE(reply.keys(), QStringList({"error", "success"}));
        QVERIFY(watch.once());
        QVERIFY(f.session->dirty());

        const QVariantMap after = f.editor()->snapshot();
        QCOMPARE(nodeKeys(after), QStringList({"0", "0/0", "1"}));
        QCOMPARE(nodeRecord(after, "0").value("uuid"), fan.value("uuid"));
        QCOMPARE(nodeRecord(after, "1").value("uuid"), empty.value("uuid"));
        QCOMPARE(after.value("points"), before.value("points"));
        QCOMPARE(copyReasons(f), QStringList({reason}));
        verifySavedReopen(f);
    }

    // A point under three objects: all three nodes go, the other placements
    // stay, and its recordings folder is left alone.
    void removePointWithPlacements()
    {
        Fixture f(fixtureDevices(), fixturePoints(), threePlacementsTree());
        const QString folder = f.dir.filePath("records/" + bearingPoint.toString());
        QVERIFY(QDir(folder).exists());
        QPointer<kvrd::data::pointModels::points_item> point =
            f.project()->pointsModel->getPointByUuid(bearingPoint);
        ChangeWatch watch(f.session.get());

        QCOMPARE(errorOf(f.editor()->remove("point", bearingPoint.toString())), QString());
        QVERIFY(watch.once());
        const QVariantMap after = f.editor()->snapshot();
        QCOMPARE(nodeKeys(after), QStringList({"0", "0/0", "1", "2", "2/0"}));
        QCOMPARE(nodeRecord(after, "0/0").value("uuid").toString(), bare(alphaPoint));
        QCOMPARE(pointLabels(f), QStringList({"Gear", "alpha"}));
        QVERIFY(entryOf(after, "points", bearingPoint).isEmpty());
        QVERIFY(QDir(folder).exists());
        // Released by the editor once, on a later turn.
        QVERIFY(point);
        releaseDeferred();
        QVERIFY(!point);
        verifySavedReopen(f);
    }

    // A device that two points use: both lose it, the other binding stays.
    void removeDeviceUnbindsItsPoints()
    {
        Fixture f(fixtureDevices(), twoPointsOnStand());
        QPointer<kvrd::data::signalModels::devices_item> device =
            f.project()->devicesModel->getItemByUuid(standDevice);
        ChangeWatch watch(f.session.get());

        QCOMPARE(errorOf(f.editor()->remove("device", bare(standDevice))), QString());
        QVERIFY(watch.once());
        const QVariantMap after = f.editor()->snapshot();
        QVERIFY(entryOf(after, "devices", standDevice).isEmpty());
        QCOMPARE(after.value("devices").toList().size(), 2);
        for (const QUuid& uuid : {bearingPoint, alphaPoint}) {
            const QVariantMap point = entryOf(after, "points", uuid);
            QCOMPARE(point.value("isDeviceSelected").toBool(), false);
            QCOMPARE(point.value("deviceUuid").toString(), QString());
        }
        QCOMPARE(nodeRecord(after, "0/0/0").value("isDeviceSelected").toBool(), false);
        QCOMPARE(entryOf(after, "points", gearPoint).value("deviceUuid").toString(), bare(mobileDevice));
        // The channel choice stays for a device chosen later.
        QCOMPARE(entryOf(after, "points", bearingPoint).value("channelsToWrite").toList(),
                 QVariantList({1, 7, 0}));
        QVERIFY(device);
        releaseDeferred();
        QVERIFY(!device);
        verifySavedReopen(f);
    }

    // Every request past the editability test leaves a copy, also one that
    // then fails; the failures change nothing.
    void refusalsAfterTheCopy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("error");
        const QString nodeMissing = QStringLiteral("Элемент структуры не найден.");
        const QString unknownKind = QStringLiteral("Неизвестный тип удаления.");
        QTest::newRow("kind Node") << "Node"
                                   << "0" << unknownKind;
        QTest::newRow("kind empty") << ""
                                    << "0" << unknownKind;
        QTest::newRow("node: row past the end") << "node"
                                                << "3" << nodeMissing;
        QTest::newRow("node: blank key") << "node"
                                         << " " << nodeMissing;
        QTest::newRow("node: separators only") << "node"
                                               << "/" << nodeMissing;
        QTest::newRow("point: no UUID") << "point"
                                        << "0/0/0"
                                        << "Точка не найдена.";
        QTest::newRow("point: a device's UUID") << "point" << bare(standDevice) << "Точка не найдена.";
        QTest::newRow("device: a point's UUID") << "device" << bare(bearingPoint) << "Устройство не найдено.";
        QTest::newRow("device: empty") << "device"
                                       << ""
                                       << "Устройство не найдено.";
    }

    void refusalsAfterTheCopy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(QString, error);
        Fixture f;
        const QVariantMap before = f.editor()->snapshot();
        ChangeWatch watch(f.session.get());
        QCOMPARE(errorOf(f.editor()->remove(kind, key)), error);
        QCOMPARE(copyReasons(f), QStringList({reason}));
        QVERIFY(watch.none());
        QVERIFY(!f.session->dirty());
        QCOMPARE(f.editor()->snapshot(), before);
    }

    void noProjectNoCopy()
    {
        const QString recovery = session_test::localData() + QStringLiteral("/recovery");
        const QStringList before = session_test::treeState(recovery);
        ProjectSession session;
        QCOMPARE(errorOf(session.editor()->remove("node", "0")), QStringLiteral("Нет открытого проекта."));
        QCOMPARE(session_test::treeState(recovery), before);
    }

    // The copy is taken before the change and holds the unsaved state: once
    // restored, the removed branch is back beside the unsaved rename.
    void copyHoldsUnsavedState()
    {
        Fixture f;
        QCOMPARE(errorOf(f.editor()->apply("object", "1", {{"name", "Не сохранён"}})), QString());
        QCOMPARE(errorOf(f.editor()->remove("node", "0")), QString());
        const QVariantList history = f.session->maintenance()->history();
        QVERIFY(!history.isEmpty());
        QCOMPARE(history.first().toMap().value("reason").toString(), reason);

        QSignalSpy opened(f.session.get(), &ProjectSession::openingFinished);
        QVERIFY(f.session->maintenance()->restoreSnapshot(history.first().toMap().value("id").toString()));
        QVERIFY(opened.wait(10000));
        QVERIFY(opened.first().first().toBool());
        const QVariantMap restored = f.editor()->snapshot();
        QCOMPARE(nodeRecord(restored, "0").value("uuid").toString(), bare(factoryNode));
        QCOMPARE(nodeRecord(restored, "1").value("name").toString(), QStringLiteral("Не сохранён"));
        QCOMPARE(nodeKeys(restored).size(), 11);
    }

    // A copy that cannot be written: its error is the answer, nothing goes.
    void copyFailureRemovesNothing_data()
    {
        QTest::addColumn<bool>("folderIsFile");
        QTest::addColumn<QString>("detail");
        QTest::newRow("recovery folder is a file") << true << "Не удалось создать папку восстановления.";
        QTest::newRow("commit fails") << false << "";
    }

    void copyFailureRemovesNothing()
    {
        QFETCH(bool, folderIsFile);
        QFETCH(QString, detail);
        Fixture f;
        ProjectMaintenance* maintenance = f.session->maintenance();
        const QString folder = maintenance->recoveryDirectory();
        if (folderIsFile) {
            QVERIFY(QDir(folder).removeRecursively());
            QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
            QVERIFY(session_test::writeFile(folder, "not a folder"));
        }
        const QVariantMap before = f.editor()->snapshot();
        ChangeWatch watch(f.session.get());

        g_failCopyCommits = !folderIsFile;
        const QVariantMap reply = f.editor()->remove("point", bare(bearingPoint));
        g_failCopyCommits = false;
        const QString prefix = QStringLiteral("Не удалось создать резервную копию: ");
        QCOMPARE(errorOf(reply), maintenance->message());
        QVERIFY2(errorOf(reply).startsWith(prefix + detail) && errorOf(reply).size() > prefix.size(),
                 qPrintable(errorOf(reply)));
        QVERIFY(watch.none());
        QCOMPARE(f.editor()->snapshot(), before);
        if (!folderIsFile)
            QVERIFY(session_test::recoveryFiles(folder, "copy-*").isEmpty());
    }
};

QTEST_MAIN(TestProjectEditorStructureRemove)
#include "tst_project_editor_structure_remove.moc"
