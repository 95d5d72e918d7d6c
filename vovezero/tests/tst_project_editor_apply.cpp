// ProjectEditor::apply: refusals, the project's properties, tree nodes and
// their parameters, points and devices swapped in whole, and a saved project
// that shows the edits when reopened.
#include "editor/project_editor_nodes.h"
#include "project_editor_test_support.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/signalModels/devices_signals_item.h>
#include <kvrd/data/signalModels/devices_signals_model.h>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace editor_test;
using kvrd::data::mainModel::main_model_item;
using kvrd::data::pointModels::points_item;
using kvrd::data::signalModels::devices_item;

namespace {

// Shared by two rows: a new device that names no driver and an edited one whose driver is
// overwritten with blanks.
const QString driverText =
    QStringLiteral("Выберите драйвер устройства. Автоматическая подстановка другого драйвера отключена.");

// Folds a reply into one string, empty for success. Comparing it with QString() makes a failed
// test print the editor's refusal, where a plain bool would print nothing but false.
QString errorOf(const QVariantMap& reply)
{
    return reply.value("success").toBool() ? QString() : reply.value("error").toString();
}

// A key is the path of row numbers from the invisible root: "0/2" is the third child of the first
// top-level item. It therefore holds only as long as no row before it is inserted or removed.
main_model_item* nodeAtKey(const Fixture& f, const QString& key)
{
    return vovezero::editor::nodeAt(f.project()->mainModel->invisibleRootItem(), key);
}

// Objects given to deleteLater are freed when control returns to the event loop, which does not
// happen in the middle of a test function. This delivers the pending deletions by hand, for all
// receivers, as the null receiver asks.
void releaseDeferred()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The two tables with many rows share a project to save setting one up per row. Tests that count
// rows or depend on the position of new nodes build a fresh Fixture.
class TestProjectEditorApply : public QObject
{
    Q_OBJECT

    // Projects shared by the rows of a table: one that only refusals see,
    // one whose node parameters the rows change.
    SharedFixture m_untouched;
    // Edits of earlier rows stay in this project, so a row may count on its own field and on
    // nothing else being as the fixture made it.
    SharedFixture m_shared;

private slots:
    // Qt Test calls this once, after the last test function, and the shared projects are released
    // here.
    void cleanupTestCase()
    {
        m_untouched.reset();
        m_shared.reset();
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("parentKey");
        QTest::addColumn<QString>("error");
        // In the rows below an empty key asks for a new item and a filled one names the item to
        // edit. The error column holds the complete text, as the reply is compared whole.
        const QString bearing = bare(bearingPoint);
        const QString stand = bare(standDevice);
        QTest::newRow("project: blank title") << "project"
                                              << "" << QVariantMap{{"title", "  "}} << ""
                                              << "Введите название проекта.";
        QTest::newRow("group: blank name") << "group"
                                           << "0" << QVariantMap{{"name", " \t"}} << ""
                                           << "Введите название элемента.";
        // A missing name is treated like a blank one, so other values such as objectType are not
        // enough to create a node.
        QTest::newRow("object: no name") << "object"
                                         << "" << QVariantMap{{"objectType", 2}} << ""
                                         << "Введите название элемента.";
        QTest::newRow("group under an object") << "group"
                                               << "" << QVariantMap{{"name", "G"}} << "0/0"
                                               << "Группу можно добавить только в корень или другую группу.";
        QTest::newRow("group under a point node")
            << "group"
            << "" << QVariantMap{{"name", "G"}} << "0/0/0"
            << "Группу можно добавить только в корень или другую группу.";
        QTest::newRow("object under an object") << "object"
                                                << "" << QVariantMap{{"name", "O"}} << "0/0"
                                                << "Объект можно добавить только в корень или группу.";
        // "node" is refused with the text for objects, in line with newNodes, where the same kind
        // creates an object.
        QTest::newRow("node under a point node") << "node"
                                                 << "" << QVariantMap{{"name", "O"}} << "1/0"
                                                 << "Объект можно добавить только в корень или группу.";
        QTest::newRow("point on a group") << "point"
                                          << "" << QVariantMap{{"label", "P"}} << "0"
                                          << "Выберите объект оборудования для новой точки.";
        // A point is refused when its parent key finds nothing. A group or object is more lenient:
        // in newNodes an object under the missing "7/7" goes to the top level.
        QTest::newRow("point on nothing") << "point"
                                          << "" << QVariantMap{{"label", "P"}} << "9"
                                          << "Выберите объект оборудования для новой точки.";
        QTest::newRow("edited point on a point node")
            << "point" << bearing << QVariantMap{{"label", "P"}} << "0/0/0"
            << "Выберите объект оборудования для новой точки.";
        // Both the parent and the label are wrong here, which settles the order of the tests and
        // with it the text that the user sees first.
        QTest::newRow("the object test comes before the label")
            << "point"
            << "" << QVariantMap{{"label", ""}} << "0"
            << "Выберите объект оборудования для новой точки.";
        QTest::newRow("point: blank label") << "point"
                                            << "" << QVariantMap{{"label", "   "}} << "0/0"
                                            << "Введите название точки.";
        // The label is compared after trimming and without regard to case, so " ALPHA " collides
        // with the fixture's alpha point.
        QTest::newRow("new point: label of another in other case")
            << "point"
            << "" << QVariantMap{{"label", " ALPHA "}} << ""
            << "Точка с таким названием уже существует.";
        QTest::newRow("edited point: label of another")
            << "point" << bearing << QVariantMap{{"label", "gear"}} << ""
            << "Точка с таким названием уже существует.";
        // isMobile removes the need for a driver, which leaves the blank alias as the ground for
        // refusal.
        QTest::newRow("device: blank alias") << "device"
                                             << "" << QVariantMap{{"alias", " "}, {"isMobile", true}} << ""
                                             << "Введите название устройства.";
        QTest::newRow("new device without a driver") << "device"
                                                     << "" << QVariantMap{{"alias", "D"}} << "" << driverText;
        // Sending blanks replaces the stored driver and is refused. Leaving deviceName out keeps
        // the driver, as editedDeviceKeepsSelections shows.
        QTest::newRow("edited device loses its driver")
            << "device" << stand << QVariantMap{{"alias", "D"}, {"deviceName", "  "}} << "" << driverText;
        QTest::newRow("stream driver without a stream address")
            << "device"
            << "" << QVariantMap{{"alias", "D"}, {"deviceName", "Rivulet"}, {"deviceId", " 0 "}} << ""
            << "Для выбранного драйвера Rivulet нужен адрес в формате адрес:порт::слот. Значение « 0 » не "
               "является "
               "адресом Zevaziru. Если это W460, проверьте модель устройства: в шаблоне W460 используется "
               "w410 с "
               "идентификатором 0.";
        // The form is right, but 65536 is one more than the highest port number, 65535. The port
        // is thus checked by value and not just for being made of digits.
        QTest::newRow("stream driver, port out of range")
            << "device"
            << "" << QVariantMap{{"alias", "D"}, {"deviceName", "Rivulet"}, {"deviceId", "host:65536::0"}}
            << ""
            << "Для выбранного драйвера Rivulet нужен адрес в формате адрес:порт::слот. Значение "
               "«host:65536::0» "
               "не является адресом Zevaziru. Если это W460, проверьте модель устройства: в шаблоне W460 "
               "используется w410 с идентификатором 0.";
        // Kinds are matched with regard to case, so "Group" is as unknown as an empty kind.
        QTest::newRow("miscased kind") << "Group"
                                       << "" << QVariantMap{{"name", "G"}} << ""
                                       << "Неизвестный тип изменения.";
        QTest::newRow("empty kind") << ""
                                    << "" << QVariantMap() << ""
                                    << "Неизвестный тип изменения.";
    }

    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(QVariantMap, values);
        QFETCH(QString, parentKey);
        QFETCH(QString, error);
        // The rows can share one project because a refusal must change nothing. The snapshot
        // comparison below proves that for each row before the next one starts.
        Fixture& f = m_untouched();
        const QVariantMap before = f.editor()->snapshot();
        QSignalSpy changed(f.session.get(), &ProjectSession::projectChanged);
        const QVariantMap reply = f.editor()->apply(kind, key, values, parentKey);
        // Comparing the whole map also shows that a refusal carries neither a key nor a uuid that
        // a caller could mistake for a result.
        QCOMPARE(reply, QVariantMap({{"success", false}, {"error", error}}));
        QCOMPARE(f.editor()->snapshot(), before);
        QCOMPARE(changed.size(), 0);
        QVERIFY(!f.session->dirty());
    }

    void projectProperties()
    {
        Fixture f;
        kvrd::data::project* project = f.project();
        // Both flags are set to the opposite of what a missing value turns them into, so the first
        // edit has something to change. Writing the fields directly leaves the project marked as
        // saved, which the next check confirms.
        project->expendTreeOnStart = false;
        project->useSync = true;
        QVERIFY(project->saved);
        QSignalSpy modified(project, &kvrd::data::project::projectModified);
        // The key has no meaning for the project and is passed to show that it is not looked at.
        QCOMPARE(
            errorOf(f.editor()->apply("project", "ignored",
                                      {{"title", "  Новый  "}, {"syncUrl", "   "}, {"vacuumOnStart", true}})),
            QString());
        QCOMPARE(project->projectTitle, QStringLiteral("Новый"));
        // Neither flag was sent. Unlike a node's parameters, the project's missing values are not
        // kept but set to defaults: expanding the tree to true, synchronising to false. A caller
        // has to send the full set.
        QCOMPARE(project->expendTreeOnStart, true);
        QCOMPARE(project->useSync, false);
        QCOMPARE(project->vacuumOnStart, true);
        QCOMPARE(project->syncURL, QString());
        // One edit sends one signal, however many properties it changes.
        QCOMPARE(modified.size(), 1);
        QVERIFY(!project->saved);

        QVERIFY(f.editor()
                    ->apply("project", {},
                            {{"title", "T"},
                             {"expandTreeOnStart", false},
                             {"useSync", true},
                             {"syncUrl", " http://host/sync "}})
                    .value("success")
                    .toBool());
        QCOMPARE(project->expendTreeOnStart, false);
        QCOMPARE(project->useSync, true);
        // vacuumOnStart was true after the first edit and is missing from the second, which puts
        // it back to false.
        QCOMPARE(project->vacuumOnStart, false);
        QCOMPARE(project->syncURL, QStringLiteral("http://host/sync"));
        QCOMPARE(f.editor()->snapshot().value("project").toMap().value("syncUrl").toString(),
                 QStringLiteral("http://host/sync"));
    }

    // One row per accepted key: the value sent and what the node record then holds.
    void nodeParameters_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("groupType") << "groupType" << QVariant(3) << QVariant(3);
        QTest::newRow("objectType") << "objectType" << QVariant(9) << QVariant(9);
        QTest::newRow("routeStarter") << "routeStarter" << QVariant(true) << QVariant(true);
        // Relies on the row above, which has just set the flag to true through its other name.
        // Only then is false a change, so the two rows have to stay in this order.
        QTest::newRow("isRouteStarter") << "isRouteStarter" << QVariant(false) << QVariant(false);
        QTest::newRow("tachoRatio") << "tachoRatio" << QVariant(2.5) << QVariant(2.5);
        const QStringList texts{"rbModelName", "rbVendor", "bsModelName", "bsVendor"};
        // These texts are stored with their blanks, unlike the node's name and model3DName, which
        // are trimmed.
        for (const QString& key : texts)
            QTest::newRow(qPrintable(key)) << key << QVariant(" 6204 ") << QVariant(" 6204 ");
        // 12.25 has an exact binary form, so it comes back unchanged and can be compared without a
        // tolerance.
        const QStringList doubles{"rbOuterD", "rbInnerD",  "rbRollerD", "rbAngle", "bsOuterD",
                                  "bsInnerD", "bsRollerD", "bsAngle",   "bdD1",    "bdD2",
                                  "bdL",      "U_freq",    "dpt_freq"};
        for (const QString& key : doubles)
            QTest::newRow(qPrintable(key)) << key << QVariant(12.25) << QVariant(12.25);
        const QStringList ints{"rbRollerCount", "bsRollerCount", "gtZ1",     "gtZ2",   "cbdZ1",
                               "cbdZ2",         "cbdZ3",         "pmBlades", "pgZ1",   "pgZ2",
                               "pgZ3",          "pgN",           "trBlades", "elType", "async_N_rotor",
                               "sync_M_rotor",  "sync_M_stator", "dpt_N",    "dpt_M",  "dpt_K"};
        for (const QString& key : ints)
            QTest::newRow(qPrintable(key)) << key << QVariant(17) << QVariant(17);
        // The text comes back character for character, outer blanks included, so it is not parsed
        // and written anew on the way.
        QTest::newRow("customOptionsString")
            << "customOptionsString" << QVariant(" {\"a\": 1} ") << QVariant(" {\"a\": 1} ");
        QTest::newRow("model3DName trimmed")
            << "model3DName" << QVariant("  pump.glb ") << QVariant("pump.glb");
        QTest::newRow("is3DSchemeActive") << "is3DSchemeActive" << QVariant(true) << QVariant(true);
        // Qt's variant conversions read the values.
        QTest::newRow("number in a text") << "rbAngle" << QVariant("12.5") << QVariant(12.5);
        // Qt reads numbers in a text with a decimal point whatever the system's locale is. "12,5"
        // is no number to it and gives 0 without an error. The rbOuterD row above has stored 12.25
        // by now, so the 0 counts as a change.
        QTest::newRow("decimal comma reads as 0") << "rbOuterD" << QVariant("12,5") << QVariant(0.0);
        QTest::newRow("integer in a text") << "gtZ1" << QVariant("41") << QVariant(41);
        QTest::newRow("flag in a text") << "isRouteStarter" << QVariant("true") << QVariant(true);
    }

    // Each key reaches the node whatever its kind: here a group, which the
    // window never sends object data for. The rows share one project; each
    // changes its field.
    void nodeParameters()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, stored);
        Fixture& f = m_shared();
        const QVariantMap before = nodeRecord(f.editor()->snapshot(), "2");
        // routeStarter is accepted as a second name for the same field, and the node record is
        // read under isRouteStarter.
        const QString field = key == QLatin1String("routeStarter") ? QStringLiteral("isRouteStarter") : key;
        // Guards the test itself: if the field already held the value, a key that apply ignores
        // would pass unnoticed.
        QVERIFY(before.value(field) != stored);
        // A name must be sent or the edit is refused. It has to be the name that the node already
        // has, because the whole record is compared below.
        const QVariantMap reply = f.editor()->apply("group", "2", {{"name", "Пусто"}, {key, value}});
        // For a node the reply gives its key, where points and devices are answered with a uuid.
        QCOMPARE(reply, QVariantMap({{"success", true}, {"error", QString()}, {"key", "2"}}));
        QVariantMap after = nodeRecord(f.editor()->snapshot(), "2");
        QCOMPARE(after.value(field), stored);
        // Nothing else moved.
        after.insert(field, before.value(field));
        QCOMPARE(after, before);
    }

    void nodeEdgeCases()
    {
        Fixture f;
        ProjectEditor* editor = f.editor();
        main_model_item* motor = nodeAtKey(f, "0/0");
        // A value different from the default is planted directly, so that an edit that resets
        // parameters would show in the comparison below.
        motor->rbVendor = QStringLiteral("SKF");
        // Kept as a copy, because the node is changed in place further down and the name is
        // compared at the end.
        const QString script = motor->scriptName;
        const QVariantMap before = nodeRecord(editor->snapshot(), "0/0");

        // Only a name, with blanks: renamed, every parameter kept; "label" ignored.
        QCOMPARE(errorOf(editor->apply("object", "0/0", {{"name", "  Мотор 2 "}, {"label", "x"}})),
                 QString());
        QVariantMap renamed = nodeRecord(editor->snapshot(), "0/0");
        QCOMPARE(renamed.value("name").toString(), QStringLiteral("Мотор 2"));
        QCOMPARE(motor->getName(), QStringLiteral("Мотор 2"));
        QVERIFY(!renamed.contains("label"));
        // With the old name put back, the remaining fields must match one by one, rbVendor among
        // them.
        renamed.insert("name", before.value("name"));
        QCOMPARE(renamed, before);

        // The later of the two route-start keys wins.
        QVERIFY(
            editor->apply("object", "0/0", {{"name", "M"}, {"routeStarter", true}, {"isRouteStarter", false}})
                .value("success")
                .toBool());
        QCOMPARE(motor->isRouteStarter, false);

        // "group" on an object's key edits the object; it stays an object.
        // A new type changes the icon, not the script name.
        QVERIFY(editor->apply("group", "0/0", {{"name", "M"}, {"objectType", 4}, {"gtZ1", 12}})
                    .value("success")
                    .toBool());
        // The kind decides what a new node becomes. For an existing one the stored node type
        // stays, so the object does not turn into a group.
        QCOMPARE(int(motor->nodeType), 1);
        QCOMPARE(int(motor->objectType), 4);
        QCOMPARE(motor->gtZ1, 12);
        QCOMPARE(motor->scriptName, script);
        // A node is edited in place and pointers to it stay valid. Points and devices work
        // differently: an edit puts a new object in their place.
        QCOMPARE(nodeAtKey(f, "0/0"), motor);
    }

    void newNodes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("parentKey");
        QTest::addColumn<QString>("newKey");
        QTest::addColumn<int>("nodeType");
        // The fixture has three top-level nodes, so a new one gets key "3". A node type of 1 marks
        // an object and 0 a group.
        QTest::newRow("node at the top level") << "node"
                                               << ""
                                               << ""
                                               << "3" << 1;
        QTest::newRow("object under a missing parent goes to the top") << "object"
                                                                       << ""
                                                                       << "7/7"
                                                                       << "3" << 1;
        QTest::newRow("group under a group") << "group"
                                             << ""
                                             << "0"
                                             << "0/3" << 0;
        // Group 0/2 already holds one child, so the new object becomes its second one, with row
        // number 1.
        QTest::newRow("object under a group") << "object"
                                              << ""
                                              << "0/2"
                                              << "0/2/1" << 1;
        // A key that leads nowhere is treated like an empty one: a node is created under the
        // parent key. Group 2 is empty, so the new group gets 2/0.
        QTest::newRow("a key that finds nothing creates") << "group"
                                                          << "5/1"
                                                          << "2"
                                                          << "2/0" << 0;
    }

    void newNodes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, key);
        QFETCH(QString, parentKey);
        QFETCH(QString, newKey);
        QFETCH(int, nodeType);
        // A fresh project for each row, since the expected keys follow from the number of children
        // the fixture starts with.
        Fixture f;
        const int top = f.project()->mainModel->rowCount();
        // pmBlades is sent with groups as well as objects, because parameters are taken over
        // whatever the kind is. The name has blanks around it to show the trimming.
        const QVariantMap reply =
            f.editor()->apply(kind, key, {{"name", " Новый "}, {"pmBlades", 6}}, parentKey);
        QCOMPARE(errorOf(reply), QString());
        QCOMPARE(reply.value("key").toString(), newKey);
        main_model_item* node = nodeAtKey(f, newKey);
        QVERIFY(node);
        QCOMPARE(node->getName(), QStringLiteral("Новый"));
        QCOMPARE(int(node->nodeType), nodeType);
        QCOMPARE(node->pmBlades, 6);
        // The defaults of a new node stay where no value was sent.
        QCOMPARE(node->tachoRatio, 1.0);
        QCOMPARE(node->U_freq, 50.0);
        QCOMPARE(node->customOptionsString, QStringLiteral("{}"));
        // The new node gets a UUID of its own, neither null nor the one of an existing node.
        QVERIFY(node->uuid != nodeAtKey(f, "0")->uuid && !node->uuid.isNull());
        // A key without a slash lies at the top level: "3" makes the top count grow by one, while
        // "0/3" leaves it alone.
        QCOMPARE(f.project()->mainModel->rowCount(), top + (newKey.contains(u'/') ? 0 : 1));
    }

    void newPoints()
    {
        Fixture f;
        ProjectEditor* editor = f.editor();
        auto* points = f.project()->pointsModel;

        // On no object: listed, placed nowhere, its recordings folder made.
        const QVariantMap loose =
            editor->apply("point", "not a uuid",
                          {{"label", " Свободная "}, {"uuid", bare(alphaPoint)}, {"defaultRecordTime", 30}});
        QCOMPARE(errorOf(loose), QString());
        const QUuid looseUuid = QUuid::fromString(loose.value("uuid").toString());
        // Parsing the text and formatting it again gives the same string, so the reply holds a
        // valid UUID in the form that bare() produces.
        QCOMPARE(loose.value("uuid").toString(), bare(looseUuid));
        QVERIFY(looseUuid != alphaPoint);
        points_item* point = points->getPointByUuid(looseUuid);
        QVERIFY(point);
        QCOMPARE(point->label, QStringLiteral("Свободная"));
        QCOMPARE(point->defaultRecordTime, 30);
        // The saved record and the recordings folder below both use the text of QUuid::toString(),
        // braces included. The name of the folder can thus be worked out from the record.
        QCOMPARE(point->itemToJson().value("uuid").toString(), looseUuid.toString());
        QVERIFY(!vovezero::editor::nodeByUuid(f.project()->mainModel->invisibleRootItem(), looseUuid));
        QVERIFY(QDir(f.dir.filePath("records/" + looseUuid.toString())).exists());

        // On an object: a point node appended, with the object type's script.
        const QVariantMap placed = editor->apply("point", "", {{"label", "На моторе"}}, "0/0");
        QCOMPARE(errorOf(placed), QString());
        // Object 0/0 already shows two points, so the new node is appended as row 2.
        main_model_item* node = nodeAtKey(f, "0/0/2");
        QVERIFY(node);
        // The node carries the UUID of its point, which is what links the tree to the list of
        // points.
        QCOMPARE(node->uuid, QUuid::fromString(placed.value("uuid").toString()));
        QCOMPARE(int(node->nodeType), 2);
        QCOMPARE(node->getName(), QStringLiteral("На моторе"));
        QCOMPARE(node->scriptName, QStringLiteral("rolling_bearing.js"));
        QCOMPARE(node->qmlScriptName, QStringLiteral("default_point.qml"));
        QCOMPARE(nodeRecord(editor->snapshot(), "0/0/2").value("name").toString(),
                 QStringLiteral("На моторе"));
    }

    // The edited point is a new object under the same UUID; the old one lives
    // until the event loop turns, and the editor alone releases it.
    void editedPointSwappedIn()
    {
        Fixture f;
        auto* points = f.project()->pointsModel;
        // A QPointer becomes null when its object is deleted, which lets the test see the moment
        // of the release without touching freed memory.
        QPointer<points_item> old = points->getPointByUuid(bearingPoint);
        // The key is given in the form of toString() here and through bare() elsewhere, and both
        // find the point. The random uuid among the values must not replace the point's identity.
        const QVariantMap reply = f.editor()->apply(
            "point", bearingPoint.toString(),
            {{"label", "ПОДШИПНИК 1"}, {"uuid", QUuid::createUuid().toString()}, {"defaultRecordTime", 25}},
            "0/0");
        QCOMPARE(errorOf(reply), QString());
        QCOMPARE(reply.value("uuid").toString(), bare(bearingPoint));
        points_item* fresh = points->getPointByUuid(bearingPoint);
        QVERIFY(fresh && fresh != old);
        // The old object must outlive the call, because code further up the call stack may still
        // hold a pointer to it. Deleting it at once would leave that pointer dangling.
        QVERIFY(old);
        QCOMPARE(fresh->label, QStringLiteral("ПОДШИПНИК 1"));
        QCOMPARE(fresh->defaultRecordTime, 25);
        // The rest of the record came along.
        QCOMPARE(fresh->comment, QStringLiteral("первая"));
        // None of these values were sent. An edit starts from the old record, so the comment, the
        // device and the list of channels move to the new object.
        QVERIFY(fresh->getIsDeviceSelected());
        QCOMPARE(fresh->deviceItem->uuid, standDevice);
        QCOMPARE(*fresh->channelsToWrite, QList<int>({1, 7, 0}));
        // The object already shows this point: no second node.
        QCOMPARE(nodeAtKey(f, "0/0")->rowCount(), 2);
        // The tree node stays where it was and takes over the new label.
        QCOMPARE(nodeAtKey(f, "0/0/0")->getName(), QStringLiteral("ПОДШИПНИК 1"));
        releaseDeferred();
        QVERIFY(!old);
        // The count is still three: the new object took the place of the old one and was not added
        // next to it.
        QCOMPARE(points->rowCount(), 3);
    }

    // Both points keep the device, which keeps its UUID; the old device
    // object goes on the next turn.
    void editedDeviceKeepsSelections()
    {
        Fixture f;
        ProjectEditor* editor = f.editor();
        // The alpha point is given the same device first, so that the swap has two points to look
        // after and not just the bearing point.
        QCOMPARE(
            errorOf(editor->apply(
                "point", bare(alphaPoint),
                {{"label", "alpha"}, {"isDeviceSelected", true}, {"deviceUuid", standDevice.toString()}})),
            QString());
        auto* devices = f.project()->devicesModel;
        QPointer<devices_item> old = devices->getItemByUuid(standDevice);
        const QVariantMap reply =
            editor->apply("device", bare(standDevice), {{"alias", " Стенд 2 "}, {"rate", 51200}});
        QCOMPARE(errorOf(reply), QString());
        QCOMPARE(reply.value("uuid").toString(), bare(standDevice));
        devices_item* fresh = devices->getItemByUuid(standDevice);
        QVERIFY(fresh && fresh != old);
        // The new device sits in the old one's row, so the order of the list does not change with
        // an edit.
        QCOMPARE(devices->items().indexOf(fresh), 0);
        QCOMPARE(fresh->alias, QStringLiteral("Стенд 2"));
        QCOMPARE(fresh->rate, 51200);
        // Neither the driver nor the channels were sent, and both are taken over from the old
        // device.
        QCOMPARE(fresh->deviceName, QStringLiteral("w410"));
        QCOMPARE(fresh->signalsModel->count(), 3);
        for (const QUuid& uuid : {bearingPoint, alphaPoint}) {
            points_item* point = f.project()->pointsModel->getPointByUuid(uuid);
            // The points hold a plain pointer to their device. It has to be moved to the new
            // object before the old one is freed, or it would point to released memory after the
            // next turn of the event loop.
            QCOMPARE(point->deviceItem, fresh);
            QVERIFY(point->getIsDeviceSelected());
        }
        QCOMPARE(entryOf(editor->snapshot(), "points", alphaPoint).value("deviceAlias").toString(),
                 QStringLiteral("Стенд 2"));
        QVERIFY(old);
        releaseDeferred();
        QVERIFY(!old);
    }

    // The recorder controller adds a stream device from the default field set.
    void streamDeviceFromDefaults()
    {
        Fixture f;
        // The default set is sent back with a few values changed, so the defaults have to be in a
        // form that apply accepts.
        QVariantMap values = f.editor()->defaults("device");
        values.insert("alias", "Поток");
        values.insert("deviceName", "Rivulet");
        values.insert("deviceId", "127.0.0.1:7000::0");
        // For a new device the uuid sent is ignored. If it were used, this device would take the
        // identity of the existing one.
        values.insert("uuid", standDevice.toString());
        const QVariantMap reply = f.editor()->apply("device", "", values, "");
        QCOMPARE(errorOf(reply), QString());
        const QUuid uuid = QUuid::fromString(reply.value("uuid").toString());
        QCOMPARE(reply.value("uuid").toString(), bare(uuid));
        QVERIFY(uuid != standDevice);
        auto* devices = f.project()->devicesModel;
        QCOMPARE(devices->rowCount(), 4);
        devices_item* device = devices->items().last();
        QCOMPARE(device->uuid, uuid);
        QCOMPARE(device->deviceName, QStringLiteral("Rivulet"));
        QCOMPARE(device->deviceId, QStringLiteral("127.0.0.1:7000::0"));
        // The rate and the empty channel list come from the defaults and pass through apply
        // unchanged.
        QCOMPARE(device->rate, 128000);
        QCOMPARE(device->signalsModel->count(), 0);
        QVERIFY(f.session->dirty());
    }

    void mobileDeviceWithChannels()
    {
        Fixture f;
        QVariantMap channel = f.editor()->defaults("channel");
        channel.insert("portNumber", 2);
        // An empty driver name is accepted because the device is mobile. The same values without
        // isMobile would be refused with the driver text.
        const QVariantMap reply = f.editor()->apply("device", "",
                                                    {{"alias", "W460"},
                                                     {"deviceName", ""},
                                                     {"isMobile", true},
                                                     {"signalsModel", QVariantList{channel}}});
        QCOMPARE(errorOf(reply), QString());
        devices_item* device =
            f.project()->devicesModel->getItemByUuid(QUuid::fromString(reply.value("uuid").toString()));
        QVERIFY(device);
        QVERIFY(device->isMobile);
        QCOMPARE(device->signalsModel->count(), 1);
        const auto* made = device->signalsModel->items().first();
        QCOMPARE(made->portNumber, 2);
        QCOMPARE(made->name, QStringLiteral("Канал"));
        // The default colour travels as a negative int and arrives as the same 32 bits: -16747265
        // is 0xff0074ff.
        QCOMPARE(made->color.rgba(), 0xff0074ffu);
    }

    void savedEditsReopen()
    {
        Fixture f;
        ProjectEditor* editor = f.editor();
        QVERIFY(editor->apply("project", {}, {{"title", "Сохранённый"}, {"useSync", true}})
                    .value("success")
                    .toBool());
        QVERIFY(
            editor->apply("group", {}, {{"name", "Новая"}, {"groupType", 2}}, "0").value("success").toBool());
        // The UUID is kept to recognise the point after reopening. A refused edit has no uuid in
        // its reply, so the check for an empty text also covers its success.
        const QString point = editor->apply("point", {}, {{"label", "Новая точка"}, {"comment", "c"}}, "1")
                                  .value("uuid")
                                  .toString();
        QVERIFY(!point.isEmpty());
        QVERIFY(
            editor->apply("device", bare(thirdDevice), {{"alias", "Третий 2"}}).value("success").toBool());
        QVERIFY(f.session->saveProject());
        // Taken after saving, so it describes the state that the file should hold.
        const QVariantMap saved = editor->snapshot();

        // A second session reads the file on its own while the first is still open, so nothing
        // held in memory by the first can hide a value that was not written.
        ProjectSession reopened;
        QVERIFY(reopened.openPath(f.projectFile()));
        const QVariantMap snapshot = reopened.editor()->snapshot();
        QCOMPARE(snapshot.value("project").toMap().value("title").toString(), QStringLiteral("Сохранённый"));
        QCOMPARE(snapshot.value("project").toMap().value("useSync").toBool(), true);
        // The new group was appended as the fourth child of group 0 and the new point as the
        // second child of object 1, and both must come back under the same keys.
        QCOMPARE(nodeRecord(snapshot, "0/3").value("groupType").toInt(), 2);
        QCOMPARE(nodeRecord(snapshot, "1/1").value("uuid").toString(), point);
        QCOMPARE(nodeRecord(snapshot, "1/1").value("comment").toString(), QStringLiteral("c"));
        QCOMPARE(entryOf(snapshot, "devices", thirdDevice).value("alias").toString(),
                 QStringLiteral("Третий 2"));
        // The lists are compared whole, which also covers the items that were not edited: saving
        // and loading must not change them, nor their order.
        QCOMPARE(snapshot.value("nodes"), saved.value("nodes"));
        QCOMPARE(snapshot.value("points"), saved.value("points"));
        QCOMPARE(snapshot.value("devices"), saved.value("devices"));
    }
};

QTEST_MAIN(TestProjectEditorApply)
#include "tst_project_editor_apply.moc"
