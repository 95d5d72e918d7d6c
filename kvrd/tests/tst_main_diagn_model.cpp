// The batch-diagnostics table over a real project: recordings marked and
// unmarked, tags (empty, equal, in another letter case), point results stored
// through the project database for some (object, point, recording) triples,
// the cells, the task lists and counts as a table of cases, including and
// excluding rows, and the point nodes that cannot form a row.
#include "analizer_test_support.h"

#include <kvrd/data/mainModel/main_diagn_item.h>
#include <kvrd/data/mainModel/main_diagn_model.h>
#include <kvrd/data/mainModel/main_diagn_task_item.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

using kvrd::data::mainModel::main_diagn_item;
using kvrd::data::mainModel::main_diagn_model;
using kvrd::data::mainModel::main_diagn_task_item;
using kvrd::data::mainModel::main_model;
using kvrd::data::mainModel::main_model_item;
using kvrd::data::pointModels::points_item;
using kvrd::data::pointModels::points_model;
using kvrd::data::recordModels::records_item;
using namespace points_test;
namespace types = kvrd::customTypes;

namespace {

// A recording of a fixture point: file name, comment (its tag), marked for diagnostics.
struct recording
{
    // Also the key under which the fixture remembers the UUID, so names must differ across all
    // points, not just within one.
    QString name;
    QString comment;
    // Copied to isUseForDiagn. Unmarked recordings produce no tasks and are left out of the
    // counts.
    bool marked;
};

// Plant (group) > Pump (object) > P-01, P-02 ; Fan (object) > P-03, P-04, P-01
//   P-01: r1 "" marked, r2 "Pump" marked, r3 "Pump" unmarked
//   P-02: r4 "pump" marked, r5 "Pump" marked
//   P-03: r6 "" marked, r7 "Night" marked
//   P-04: r8 "" unmarked
// Stored point results: (Pump, P-01, r2), (Fan, P-03, r7), and (Fan, P-02, r4),
// whose object is not P-02's. So P-01 under Pump has r1 new, under Fan both.
struct fixture
{
    // Members are built in the order of their declaration: project, points, tree. points needs the
    // project's devices and storage, and tree needs points, so the declarations below must not be
    // reordered.
    fixture() : points(project.path(), &project.devices, project.storage()), tree(&points, project.storage())
    {
        plant = new main_model_item(QStringLiteral("Plant"), types::group, project.storage());
        tree.appendRow(plant);
        pump = object("Pump");
        fan = object("Fan");
        p1 = point("P-01", {{"r1", "", true}, {"r2", "Pump", true}, {"r3", "Pump", false}});
        p2 = point("P-02", {{"r4", "pump", true}, {"r5", "Pump", true}});
        p3 = point("P-03", {{"r6", "", true}, {"r7", "Night", true}});
        p4 = point("P-04", {{"r8", "", false}});
        // The script belongs to the tree node and not to the point. The second node for P-01,
        // placed under Fan below, has none, so the two rows differ in the Script column.
        place(p1, pump)->scriptName = QStringLiteral("pump.js");
        place(p2, pump);
        place(p3, fan);
        place(p4, fan);
        place(p1, fan);
        result(pump, p1, "r2");
        result(fan, p3, "r7");
        // No row stands for P-02 under Fan. If results were matched by point and recording alone,
        // r4 would wrongly count as diagnosed under Pump.
        result(fan, p2, "r4");
    }

    main_model_item* object(const QString& name)
    {
        auto* node = new main_model_item(name, types::object, project.storage());
        plant->appendRow(node);
        return node;
    }

    // Adds a point with its recordings one minute apart, so their order in time follows the order
    // of the list: r1 gets 1700000060, r2 1700000120. The clock starts anew for each point. Each
    // UUID is stored by file name for result() and for the checks in the tests.
    points_item* point(const QString& label, const QList<recording>& recordings)
    {
        auto* item = new points_item(project.path(), pointJson(label), &project.devices, project.storage());
        points.addPoint(item);
        qint64 second = 1700000000;
        for (const recording& r : recordings) {
            records_item record;
            record.recordFileName = r.name;
            record.playerComment = r.comment;
            record.isUseForDiagn = r.marked;
            record.timestamp = QDateTime::fromSecsSinceEpoch(second += 60);
            item->recordsModel->addItem(&record);
            uuids.insert(r.name, record.uuid);
        }
        return item;
    }

    // The UUID alone links the node to its point, while the label is just the text shown. That is
    // how one point can be placed under two objects. The node is returned so that the caller can
    // set more on it.
    main_model_item* place(const points_item* point, main_model_item* parent)
    {
        auto* node = new main_model_item(point->label, types::point, project.storage());
        node->uuid = point->uuid;
        parent->appendRow(node);
        return node;
    }

    // Stores a result for the triple of object, point and recording. Its tag "diag" is unrelated
    // to the recording's comment. A name missing from uuids gives a null UUID without any error,
    // so a misspelled recording would simply remain new.
    void result(const main_model_item* object, const points_item* point, const QString& record)
    {
        analizer_test::stored_result row;
        row.object = object->uuid.toString();
        row.point = point->uuid.toString();
        row.record = uuids.value(record).toString();
        row.tag = QStringLiteral("diag");
        row.store(project.storage());
    }

    points_test::project project;
    points_model points;
    main_model tree;
    main_model_item *plant = nullptr, *pump = nullptr, *fan = nullptr;
    points_item *p1 = nullptr, *p2 = nullptr, *p3 = nullptr, *p4 = nullptr;
    QHash<QString, QUuid> uuids;
};

// "Object/Point:recording" of each task, in order; the tasks are deleted.
QStringList describe(QList<main_diagn_task_item*> tasks)
{
    QStringList list;
    // The texts are collected before the tasks are deleted below. The list is taken by value, but
    // its pointers are shared, so a caller must not use the same tasks after this call. The
    // recordings they refer to are not deleted.
    for (const main_diagn_task_item* task : tasks)
        list.append(task->object->text() + u'/' + task->point->text() + u':' + task->record->recordFileName);
    qDeleteAll(tasks);
    return list;
}

// A QSet has no defined order, so the names are sorted to give a result that can be compared.
QStringList names(const QSet<main_model_item*>& objects)
{
    QStringList list;
    for (const main_model_item* object : objects)
        list.append(object->text());
    list.sort();
    return list;
}

// Works on a copy and leaves the caller's list as it was. The sort is case-sensitive: upper-case
// letters come first, which puts "Pump" before "pump" in the expected lists.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class tst_main_diagn_model : public QObject
{
    Q_OBJECT

private slots:
    void cells();
    void headersAndFlags();
    void tasks_data();
    void tasks();
    void tasksPointAtTheRowsRecordings();
    void comments();
    void toggle();
    void emptyTree();
    void unusableNodes();
    void singleRecording();
};

void tst_main_diagn_model::cells()
{
    fixture f;
    main_diagn_model model(f.plant, &f.points, f.project.storage());
    // Checks the model against Qt's rules for item models, now and on each signal, and reports
    // violations as test failures. It is declared after the model, so it is destroyed first.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // One row for each point node below the root: two under Pump and three under Fan, with P-01
    // appearing twice.
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.columnCount(), 6);
    // A table: a valid parent has no children.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QCOMPARE(model.columnCount(model.index(0, 0)), 0);

    // An invalid value and an empty string both become "" here, and numbers become text. The two
    // checks after the rows therefore look at the first cell's validity and at the type of a count
    // directly.
    const auto row = [&](int r) {
        QStringList cells;
        for (int column = 0; column < 6; ++column)
            cells.append(model.data(model.index(r, column)).toString());
        return cells;
    };
    // P-01 under Pump: r1 and r2 are marked, which gives 2, and r3 is not. r2 has a stored result
    // for this object, which leaves 1 new recording.
    QCOMPARE(row(0), (QStringList{"", "Pump", "P-01", "2", "1", "pump.js"}));
    QCOMPARE(row(1), (QStringList{"", "Pump", "P-02", "2", "2", ""}));
    QCOMPARE(row(2), (QStringList{"", "Fan", "P-03", "2", "1", ""}));
    QCOMPARE(row(3), (QStringList{"", "Fan", "P-04", "0", "0", ""}));
    // The same point under Fan still has 2 new recordings, because the stored result for r2 names
    // Pump as its object.
    QCOMPARE(row(4), (QStringList{"", "Fan", "P-01", "2", "2", ""}));
    QVERIFY(!model.data(model.index(0, 0)).isValid());
    QCOMPARE(model.data(model.index(0, 3)).metaType(), QMetaType::fromType<int>());

    // Magenta only for a count of 0.
    const auto background = [&](int r, int column) {
        return model.data(model.index(r, column), Qt::BackgroundRole);
    };
    for (int column = 0; column < 6; ++column)
        QVERIFY(!background(0, column).isValid());
    // Row 3 is P-04, whose single recording is unmarked, so both of its counts are 0. The
    // neighbouring Point cell must remain without a background.
    for (int column : {3, 4}) {
        const QBrush brush = background(3, column).value<QBrush>();
        QCOMPARE(brush.style(), Qt::SolidPattern);
        QCOMPARE(brush.color(), QColor(Qt::magenta));
    }
    QVERIFY(!background(3, 2).isValid());

    for (int column = 0; column < 6; ++column) {
        const int alignment = model.data(model.index(1, column), Qt::TextAlignmentRole).toInt();
        // 128 is Qt::AlignVCenter; 132 adds Qt::AlignHCenter (4). The two count columns are
        // centred both ways, the others just vertically.
        QCOMPARE(alignment, column == 3 || column == 4 ? 132 : 128);
    }
    // The included flag shows under no role.
    QVERIFY(!model.data(model.index(0, 0), Qt::CheckStateRole).isValid());
    QVERIFY(!model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
}

void tst_main_diagn_model::headersAndFlags()
{
    fixture f;
    main_diagn_model model(f.plant, &f.points, f.project.storage());
    QStringList headers;
    for (int section = 0; section < 6; ++section)
        headers.append(model.headerData(section, Qt::Horizontal).toString());
    QCOMPARE(headers, (QStringList{"", "Object", "Point", "Records", "New\nrecords", "Script"}));
    // toString() above turns a missing header into "", so this checks that the first column really
    // has no value.
    QVERIFY(!model.headerData(0, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(6, Qt::Horizontal).isValid());
    QCOMPARE(model.headerData(0, Qt::Vertical).toInt(), 1);
    QCOMPARE(model.headerData(4, Qt::Vertical).toInt(), 5);
    QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical, Qt::ToolTipRole).isValid());

    // 33 is ItemIsSelectable (1) plus ItemIsEnabled (32). The cells are neither editable nor
    // user-checkable, so a view cannot change the included flag by itself; this is done through
    // toggleChecked.
    for (int column = 0; column < 6; ++column)
        QCOMPARE(int(model.flags(model.index(2, column))), 33);
    QCOMPARE(int(model.flags(QModelIndex())), 0);

    // Indexes that are no cells of this model give nothing.
    QVERIFY(!model.data(QModelIndex()).isValid());
    QVERIFY(!model.data(model.index(5, 1)).isValid());
    // Row 0, column 1 would be in range here as well, and would show "Pump". The model has to
    // compare the index's owner, not just its position.
    QVERIFY(!model.data(f.points.index(0, 1)).isValid());
}

void tst_main_diagn_model::tasks_data()
{
    // The column names and types must match the QFETCH lines in tasks(). filtered selects the
    // overload under test: when false, the untagged and tag values of the row are not passed on.
    QTest::addColumn<bool>("newOnly");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<bool>("untagged");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("points");
    QTest::addColumn<QStringList>("objects");

    const QStringList both{"Fan", "Pump"};
    // Eight tasks come from seven marked recordings under four points' nodes, since P-01 counts
    // once under each object and contributes r1 and r2 twice. Rows are counted, not distinct
    // points: P-01 twice, P-02 and P-03 make 4, and P-04 has nothing to offer.
    QTest::newRow("all") << false << false << false << QString()
                         << QStringList{"Pump/P-01:r1", "Pump/P-01:r2", "Pump/P-02:r4", "Pump/P-02:r5",
                                        "Fan/P-03:r6",  "Fan/P-03:r7",  "Fan/P-01:r1",  "Fan/P-01:r2"}
                         << 4 << both;
    // Two of the eight drop out, r2 under Pump and r7 under Fan. Every row keeps at least one
    // recording, so there are still 4 points.
    QTest::newRow("new") << true << false << false << QString()
                         << QStringList{"Pump/P-01:r1", "Pump/P-02:r4", "Pump/P-02:r5",
                                        "Fan/P-03:r6",  "Fan/P-01:r1",  "Fan/P-01:r2"}
                         << 4 << both;
    // r8 has an empty comment too, but it is unmarked and so missing here. r1 appears under both
    // objects.
    const QStringList untagged{"Pump/P-01:r1", "Fan/P-03:r6", "Fan/P-01:r1"};
    QTest::newRow("untagged") << false << true << true << QString() << untagged << 3 << both;
    QTest::newRow("untagged ignores the tag") << false << true << true << "Pump" << untagged << 3 << both;
    QTest::newRow("an empty tag is the empty comment")
        << false << true << false << QString() << untagged << 3 << both;
    // None of the untagged recordings has a stored result, so asking for new ones changes nothing.
    QTest::newRow("untagged new") << true << true << true << QString()
                                  << QStringList{"Pump/P-01:r1", "Fan/P-03:r6", "Fan/P-01:r1"} << 3 << both;
    QTest::newRow("tag") << false << true << false << "Pump"
                         << QStringList{"Pump/P-01:r2", "Pump/P-02:r5", "Fan/P-01:r2"} << 3 << both;
    // Tags are compared with their letter case: "pump" finds r4 alone, and "Pump" in the case
    // above does not find it.
    QTest::newRow("tag in another case")
        << false << true << false << "pump" << QStringList{"Pump/P-02:r4"} << 1 << QStringList{"Pump"};
    // r2 is diagnosed under Pump but new under Fan, so the same recording is left out once and
    // listed once.
    QTest::newRow("tag new") << true << true << false << "Pump" << QStringList{"Pump/P-02:r5", "Fan/P-01:r2"}
                             << 2 << both;
    QTest::newRow("tag of a diagnosed recording")
        << false << true << false << "Night" << QStringList{"Fan/P-03:r7"} << 1 << QStringList{"Fan"};
    // r7 is the one recording with this tag, and it has a result. With no task left, the point
    // count and the set of objects must be empty as well.
    QTest::newRow("tag of a diagnosed recording, new")
        << true << true << false << "Night" << QStringList{} << 0 << QStringList{};
    QTest::newRow("tag of an unmarked recording only")
        << false << true << false << "PUMP" << QStringList{} << 0 << QStringList{};
}

void tst_main_diagn_model::tasks()
{
    QFETCH(bool, newOnly);
    QFETCH(bool, filtered);
    QFETCH(bool, untagged);
    QFETCH(QString, tag);
    QFETCH(QStringList, expected);
    QFETCH(int, points);
    QFETCH(QStringList, objects);
    // Built anew for every data row, so no case depends on what another did.
    fixture f;
    main_diagn_model model(f.plant, &f.points, f.project.storage());
    if (filtered) {
        QCOMPARE(describe(model.getTask(newOnly, untagged, tag)), expected);
        QCOMPARE(model.getPointsCount(newOnly, untagged, tag), points);
        // The count is compared with the length of the task list, which keeps the two ways of
        // asking consistent for each filter.
        QCOMPARE(model.getRecordsCount(newOnly, untagged, tag), int(expected.size()));
        QCOMPARE(names(model._getObjects(newOnly, untagged, tag)), objects);
    } else {
        QCOMPARE(describe(model.getTask(newOnly)), expected);
        QCOMPARE(model.getPointsCount(newOnly), points);
        QCOMPARE(model.getRecordsCount(newOnly), int(expected.size()));
        QCOMPARE(names(model._getObjects(newOnly)), objects);
    }
}

void tst_main_diagn_model::tasksPointAtTheRowsRecordings()
{
    fixture f;
    auto model = std::make_unique<main_diagn_model>(f.plant, &f.points, f.project.storage());
    const QList<main_diagn_task_item*> tasks = model->getTask(true);
    QCOMPARE(tasks.size(), 6);
    // The new tasks run r1 under P-01, then r4 and r5 under P-02. Index 2 is therefore r5, the
    // second new recording of row 1.
    const main_diagn_item* row = model->rows().at(1);
    const main_diagn_task_item* task = tasks.at(2);
    QCOMPARE(task->object, f.pump);
    QCOMPARE(task->point->text(), QStringLiteral("P-02"));
    QCOMPARE(task->pointItem, f.p2);
    // The row's own copy of the new recording: not the point's recording.
    QCOMPARE(task->record, row->newRecords.at(1));
    // One recording exists as three separate objects: in the point's model, in the row's records
    // and in its newRecords. They agree in UUID and JSON, but a task for new recordings must point
    // to the last of these.
    QVERIFY(!row->records.contains(task->record));
    QVERIFY(!f.p2->recordsModel->items().contains(task->record));
    QCOMPARE(task->record->uuid, f.uuids.value("r5"));
    QCOMPARE(task->record->itemToJson(), f.p2->recordsModel->items().at(1)->itemToJson());
    QVERIFY(!task->done);
    QVERIFY(task->started.isNull() && task->finished.isNull());
    // Without a parent nothing deletes the task automatically, so whoever calls getTask has to do
    // it.
    QVERIFY(!task->parent());

    // The tasks outlive nothing: deleting them leaves the rows' recordings.
    qDeleteAll(tasks);
    QCOMPARE(row->newRecords.size(), 2);
    // Reading the tag again after the tasks are gone shows that the recording is still alive. The
    // next check counts the untagged ones: 0, since r4 and r5 both carry a tag.
    QCOMPARE(row->getNewRecords(false, "Pump"), QList<records_item*>{row->newRecords.at(1)});
    QCOMPARE(row->getRecordsCount(true, QString()), 0);
}

void tst_main_diagn_model::comments()
{
    fixture f;
    main_diagn_model model(f.plant, &f.points, f.project.storage());
    const QStringList all = model.getCommentsList(false);
    // Each tag is listed once, although "Pump" belongs to r2 and r5 and r2 appears in two rows.
    // Letter case keeps "Pump" and "pump" apart.
    QCOMPARE(sorted(all), (QStringList{"Night", "Pump", "pump"}));
    // "Night" is missing because r7, its single holder, already has a result. "Pump" remains
    // through r5 and through r2 under Fan.
    QCOMPARE(sorted(model.getCommentsList(true)), (QStringList{"Pump", "pump"}));
    QVERIFY(!all.contains(QString()));
}

void tst_main_diagn_model::toggle()
{
    fixture f;
    main_diagn_model model(f.plant, &f.points, f.project.storage());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The spies are created before the first toggle, as they record just what is emitted after
    // their construction.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy modelChanged(&model, &main_diagn_model::modelChanged);

    // P-02 out: its recordings, its tag "pump" and nothing of Pump's P-01 go.
    model.toggleChecked(model.index(1, 3));
    QCOMPARE(changed.count(), 1);
    // One signal covers the first column from row 0 to row 4, not just the row that was toggled.
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), model.index(0, 0));
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model.index(4, 0));
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{Qt::DisplayRole});
    QCOMPARE(modelChanged.count(), 1);
    QVERIFY(!model.rows().at(1)->checked);

    QCOMPARE(model.getPointsCount(false), 3);
    // 8 marked recordings less r4 and r5 give 6. Both were new as well, so the 6 new ones fall to
    // 4.
    QCOMPARE(model.getRecordsCount(false), 6);
    QCOMPARE(model.getRecordsCount(true), 4);
    QCOMPARE(model.getPointsCount(false, false, "pump"), 0);
    QCOMPARE(describe(model.getTask(false, false, "Pump")), (QStringList{"Pump/P-01:r2", "Fan/P-01:r2"}));
    // "pump" disappears with r4, its only holder, whereas "Pump" is still carried by r2.
    QCOMPARE(sorted(model.getCommentsList(false)), (QStringList{"Night", "Pump"}));

    // Fan's rows out: Fan is no object with tasks any more.
    model.toggleChecked(model.index(2, 0));
    model.toggleChecked(model.index(4, 0));
    QCOMPARE(names(model._getObjects(false)), QStringList{"Pump"});
    QCOMPARE(names(model._getObjects(true, true, QString())), QStringList{"Pump"});

    // Toggling again includes them again.
    model.toggleChecked(model.index(1, 0));
    model.toggleChecked(model.index(2, 0));
    model.toggleChecked(model.index(4, 0));
    QCOMPARE(model.getRecordsCount(false), 8);
    QCOMPARE(model.getPointsCount(true), 4);
    QCOMPARE(sorted(model.getCommentsList(false)), (QStringList{"Night", "Pump", "pump"}));
    // Three toggles out and three back in, with one signal each.
    QCOMPARE(modelChanged.count(), 6);

    // Rows outside the table: nothing changes, nothing is emitted.
    model.toggleChecked(QModelIndex());
    model.toggleChecked(model.index(5, 0));
    QCOMPARE(modelChanged.count(), 6);
    QCOMPARE(changed.count(), 6);
    QCOMPARE(model.getRecordsCount(false), 8);
}

void tst_main_diagn_model::emptyTree()
{
    fixture f;
    auto* empty = new main_model_item(QStringLiteral("Empty"), types::group, f.project.storage());
    f.tree.appendRow(empty);
    auto* bare = new main_model_item(QStringLiteral("Bare"), types::object, f.project.storage());
    empty->appendRow(bare);
    // Three roots without a single point node: a group, an object and null. The cast gives all
    // entries the same pointer type, which the braced list needs. Each must produce a working
    // model with no rows.
    for (main_model_item* root : {empty, bare, static_cast<main_model_item*>(nullptr)}) {
        main_diagn_model model(root, &f.points, f.project.storage());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.getPointsCount(false), 0);
        QCOMPARE(model.getPointsCount(true, true, QString()), 0);
        QCOMPARE(model.getRecordsCount(true), 0);
        QCOMPARE(model.getRecordsCount(false, false, "Pump"), 0);
        QVERIFY(model.getTask(false).isEmpty());
        QVERIFY(model._getObjects(false).isEmpty());
        QVERIFY(model.getCommentsList(false).isEmpty());
    }

    // Without a project database every marked recording is new.
    main_diagn_model unstored(f.plant, &f.points, nullptr);
    QCOMPARE(unstored.getRecordsCount(true), unstored.getRecordsCount(false));
    QCOMPARE(unstored.getRecordsCount(false), 8);
}

void tst_main_diagn_model::unusableNodes()
{
    fixture f;
    // A point node at the top level, and one under Pump whose point was deleted.
    auto* top = new main_model_item(QStringLiteral("P-03"), types::point, f.project.storage());
    // This node's UUID leads to an existing point, so a missing parent is the one thing that makes
    // it unusable.
    top->uuid = f.p3->uuid;
    f.tree.appendRow(top);
    // Its own UUID is kept, and no point has it. This is the case of a node that never had a
    // point, beside P-04, whose point is removed below.
    auto* orphan = new main_model_item(QStringLiteral("P-05"), types::point, f.project.storage());
    f.pump->appendRow(orphan);
    // Keeps P-04 alive after its removal from the model, because its UUID is still read further
    // down, and frees it when the test ends.
    std::unique_ptr<points_item> deleted(f.p4);
    f.points.deletePoint(f.points.getPointRowByUuid(f.p4->uuid));

    storage_test::log_capture log;
    main_diagn_model model(f.plant, &f.points, f.project.storage());
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.append(model.data(model.index(row, 1)).toString() + u'/' +
                     model.data(model.index(row, 2)).toString());
    QCOMPARE(shown, (QStringList{"Pump/P-01", "Pump/P-02", "Fan/P-03", "Fan/P-01"}));
    // The UUID text contains braces, which have a meaning in a regular expression, so it is
    // escaped before it replaces %1.
    const QString line =
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[main_diagn_model\\] point node %1 has no point: "
                       "skipped$");
    QCOMPARE(log.matching(QtDebugMsg, line.arg(QRegularExpression::escape(orphan->uuid.toString()))).size(),
             1);
    QCOMPARE(log.matching(QtDebugMsg, line.arg(QRegularExpression::escape(f.p4->uuid.toString()))).size(), 1);

    // Cleared so that the next count covers just the model made from the top-level node.
    log.clear();
    main_diagn_model alone(top, &f.points, f.project.storage());
    QCOMPARE(alone.rowCount(), 0);
    QCOMPARE(
        log.matching(QtDebugMsg, QStringLiteral("\\[main_diagn_model\\] point node %1 has no parent node: "
                                                "skipped$")
                                     .arg(QRegularExpression::escape(top->uuid.toString())))
            .size(),
        1);

    // A row made directly for such a node has no recordings.
    QSet<QString> keys;
    main_diagn_item direct(top, &f.points, &keys);
    QVERIFY(!direct.object);
    // The point is found, and P-03 has two marked recordings. The lists are empty because there is
    // no object to diagnose them for.
    QCOMPARE(direct.pointItem, f.p3);
    QVERIFY(direct.records.isEmpty() && direct.newRecords.isEmpty());
}

void tst_main_diagn_model::singleRecording()
{
    fixture f;
    main_model_item* node = f.pump->child(0) ? dynamic_cast<main_model_item*>(f.pump->child(0)) : nullptr;
    QVERIFY(node);
    // The row takes the recording over and the model owns the row.
    auto* record = new records_item(f.p1->recordsModel->items().at(0)->itemToJson());
    // Turns null by itself when the row is destroyed, which lets the last line prove the ownership
    // after the block without touching freed memory.
    QPointer<main_diagn_item> row;
    {
        main_diagn_model model(node, f.pump, f.p1, record);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 1);
        row = model.rows().first();
        QCOMPARE(row->parent(), &model);
        QCOMPARE(row->records, QList<records_item*>{record});
        // r1 has no stored result, yet it is not listed as new: this constructor receives no
        // project storage and fills records alone. Column 4 is therefore 0 and getTask(true) finds
        // nothing.
        QVERIFY(row->newRecords.isEmpty());
        QCOMPARE(model.data(model.index(0, 3)).toInt(), 1);
        QCOMPARE(model.data(model.index(0, 4)).toInt(), 0);
        // describe() deletes the task but not the recording, which still belongs to the row.
        QCOMPARE(describe(model.getTask(false)), QStringList{"Pump/P-01:r1"});
        QVERIFY(model.getTask(true).isEmpty());
    }
    QVERIFY(!row);
}

// Creates the application object that suits the linked Qt modules, unlike the guiless variant, as
// the model returns brushes and colours.
QTEST_MAIN(tst_main_diagn_model)
#include "tst_main_diagn_model.moc"
