// The sync tree over the container of a real project: its shape, the names,
// states and counts its rows show, repaints and removals driven by the
// records, rebuilds, and the debug-session rows of a point.
#include "sync_test_support.h"

#include <kvrd/data/sync/r_project.h>
#include <kvrd/data/sync/sync_model.h>
#include <kvrd/data/sync/sync_model_daemon_config_item.h>
#include <kvrd/data/sync/sync_model_device_item.h>
#include <kvrd/data/sync/sync_model_point_item.h>
#include <kvrd/data/sync/sync_model_record_options_item.h>
#include <kvrd/data/sync/sync_model_records_item.h>
#include <kvrd/data/sync/sync_model_result_options_item.h>
#include <kvrd/data/sync/sync_model_script_item.h>
#include <kvrd/data/sync/sync_model_state_item.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace kvrd::data::sync;
using namespace kvrd::data::sync::tree;
using sync_test::recorded_project;
using sync_test::serverRecord;

namespace {

// Builds one element of the list that setPointsSyncState takes. The uuid stands both beside the
// options and inside them, and both places get the same text.
QJsonObject pointElement(const QString& uuid, const QString& label)
{
    return QJsonObject{{"point_uuid", uuid},
                       {"point_options_json", QJsonObject{{"label", label}, {"uuid", uuid}}}};
}

// A null item, or one that is no sync_model_base_item, gives -1, because dynamic_cast yields null
// in both cases. A missing cell therefore fails a comparison with a real kind instead of crashing
// the test.
syncNodeType kindOf(QStandardItem* item)
{
    auto* base = dynamic_cast<sync_model_base_item*>(item);
    return base ? base->nodeType : syncNodeType(-1);
}

// The texts of an item's rows, column 0 and column 1 joined by " | ".
QStringList rowsOf(QStandardItem* item)
{
    // Column 0 must hold an item in each row, as it is read without a check. Column 1 may be
    // empty, and then the row shows as its bare name, for example "Points" beside "Project options
    // | LOCAL".
    QStringList rows;
    for (int row = 0; row < item->rowCount(); ++row) {
        QString text = item->child(row, 0)->data(Qt::DisplayRole).toString();
        if (QStandardItem* second = item->child(row, 1))
            text += " | " + second->data(Qt::DisplayRole).toString();
        rows.append(text);
    }
    return rows;
}

// The type is checked first because value<QIcon>() on an invalid variant also yields an empty
// icon. Without that check a cell that answers nothing for the decoration role would pass as one
// that answers an icon without an image, and the tests tell these two apart.
bool isNullIcon(const QVariant& value)
{
    // An icon of a missing resource: no image at any size.
    return value.metaType() == QMetaType::fromType<QIcon>() && value.value<QIcon>().pixmap(16, 16).isNull() &&
           value.value<QIcon>().availableSizes().isEmpty();
}

// The defaults describe a daemon with a single address. The index is a double so that a test can
// pass a fraction or a value beyond the int range, as a JSON number may hold.
QJsonObject session(const QString& pointUuid, const QString& state, const QString& address, int count = 1,
                    double index = 0)
{
    return QJsonObject{{"pointUuid", pointUuid},
                       {"state", state},
                       {"remoteAddress", address},
                       {"addressCount", count},
                       {"addressIndex", index}};
}

} // namespace

// Qt Test calls init and cleanup around each test function and around each data row, so no test
// sees records changed by another. The model is not part of init: a test calls makeModel itself,
// after any change to the container that the first build of the tree should already contain.
class tst_sync_tree_model : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyContainer();
    void builtTree();
    void naming_data();
    void naming();
    void recordCounts();
    void resultRule_data();
    void resultRule();
    void stateTextsAndIcons_data();
    void stateTextsAndIcons();
    void changedRepaintsItsItems();
    void droppedRecordsRemoveTheirRows();
    void refreshAfterNewRecords();
    void recordsSummaryItem();

    void debugUnavailable();
    void debugSessions();

private:
    // The container keys its points by the text of QUuid::toString, which has braces. An index
    // whose point is gone from the container gives null, not a stale pointer.
    r_point* point(int i) const { return container->points.value(p->content.pointUuids.at(i).toString()); }
    // Valid only after makeModel. The item is looked up on each call, so this and group keep
    // working after refreshModel has replaced the items.
    QStandardItem* main() const { return model->item(0); }
    // The row is the fixed place under Main: 0 project options, 1 object structure, 2 points, 3
    // devices, 4 scripts, 5 daemon configs.
    QStandardItem* group(int row) const { return main()->child(row); }
    sync_model_point_item* pointItem(const r_point* record) const;
    void makeModel();

    // Each of these four depends on the one before it: the container is built from the project,
    // the model from the container, the tester from the model. Keep this order, since members are
    // destroyed from the last to the first.
    std::unique_ptr<recorded_project> p;
    std::unique_ptr<r_project> container;
    std::unique_ptr<sync_model> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

void tst_sync_tree_model::init()
{
    p = std::make_unique<recorded_project>();
    // The files must exist before the container is built below, since tests take scripts.first()
    // and daemonConfigs.first() without any refresh. A failed QVERIFY in init makes Qt Test skip
    // the test function.
    QDir().mkpath(p->project->folder() + "scripts");
    QDir().mkpath(p->project->folder() + "daemonConfigs");
    QVERIFY(project_test::writeBytes(p->project->folder() + "scripts/main.js", "var a;"));
    QVERIFY(project_test::writeBytes(p->project->folder() + "daemonConfigs/point.json", "{}"));
    container = std::make_unique<r_project>(p->get(), nullptr);
}

void tst_sync_tree_model::cleanup()
{
    // Teardown runs against the order of construction, so nothing outlives the object it was given
    // a raw pointer to. Resetting an empty pointer does nothing, which covers tests that never
    // call makeModel.
    tester.reset();
    model.reset();
    container.reset();
    p.reset();
}

// The constructor builds the tree at once from what the container holds. The tester then listens
// to the model for the rest of the test and reports a broken item model contract, such as wrong
// row signals, as a failure of the running test.
void tst_sync_tree_model::makeModel()
{
    model = std::make_unique<sync_model>(container.get(), nullptr);
    tester = std::make_unique<QAbstractItemModelTester>(
        model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// Finds the column 0 item by the address of its record, so equal labels cannot confuse it. The
// record is compared but never dereferenced, which lets a test ask for a point that was already
// dropped and get null.
sync_model_point_item* tst_sync_tree_model::pointItem(const r_point* record) const
{
    QStandardItem* points = group(2);
    for (int row = 0; row < points->rowCount(); ++row) {
        auto* item = dynamic_cast<sync_model_point_item*>(points->child(row));
        if (item && item->point == record)
            return item;
    }
    return nullptr;
}

void tst_sync_tree_model::emptyContainer()
{
    // Cleared before the model is built, so the six rows below Main are shown to be there without
    // any record behind them.
    container->clear();
    makeModel();
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Object"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("State"));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(kindOf(main()), NODE_MAIN);
    QCOMPARE(main()->text(), QStringLiteral("Main"));
    // The Main row has no second cell at all, which is different from a cell with an empty text.
    QVERIFY(!model->item(0, 1));
    QCOMPARE(rowsOf(main()), (QStringList{"Project options | LOCAL", "Object structure | LOCAL", "Points",
                                          "Devices", "Scripts", "Daemon configs"}));
    const QList<syncNodeType> kinds{NODE_PROJECT_OPTIONS, NODE_OBJECT_STRUCTURE, NODE_POINTS,
                                    NODE_DEVICES,         NODE_SCRIPTS,          NODE_DAEMON_CONFIGS};
    for (int row = 0; row < kinds.size(); ++row) {
        QCOMPARE(kindOf(group(row)), kinds.at(row));
        // Only the first two rows have a state cell. The four groups from row 2 on hold records,
        // so here they must have neither children nor a cell in column 1.
        if (row >= 2) {
            QCOMPARE(group(row)->rowCount(), 0);
            QVERIFY(!main()->child(row, 1));
        }
    }
}

void tst_sync_tree_model::builtTree()
{
    makeModel();
    QCOMPARE(group(2)->rowCount(), 2);
    QCOMPARE(rowsOf(group(3)), QStringList{"Stand | LOCAL"});
    QCOMPARE(rowsOf(group(4)), QStringList{"main.js | LOCAL"});
    QCOMPARE(rowsOf(group(5)), QStringList{"point.json | LOCAL"});
    QVERIFY(dynamic_cast<sync_model_script_item*>(group(4)->child(0)));
    QVERIFY(dynamic_cast<sync_model_daemon_config_item*>(group(5)->child(0)));
    QCOMPARE(kindOf(group(5)->child(0)), NODE_DAEMON_CONFIG);

    // Points in key order, each with its subtree.
    QStringList keys = container->points.keys();
    // Key order need not be the order of pointUuids, so row 0 is not necessarily point(0). This is
    // why the rest of the test finds its item through pointItem.
    for (int row = 0; row < 2; ++row) {
        auto* item = dynamic_cast<sync_model_point_item*>(group(2)->child(row));
        QVERIFY(item);
        QCOMPARE(item->point->uuid, keys.at(row));
        QVERIFY(dynamic_cast<sync_model_state_item*>(group(2)->child(row, 1)));
    }
    sync_model_point_item* item = pointItem(point(0));
    QCOMPARE(item->data(Qt::DisplayRole).toString(), QStringLiteral("P0"));
    // Result counts not known yet: the point's text for them.
    const QString unknown = point(0)->getResultsCountBySyncState("point", BOTH).toString();
    // The expected text comes from the point itself and is pinned to a literal here. The
    // comparison below then shows that the rows pass on the record's own text.
    QCOMPARE(unknown, QStringLiteral("Loading..."));
    QCOMPARE(rowsOf(item), (QStringList{"Records | 0 / 0 / 0", "Diagnostic results | " + unknown,
                                        "Vovezero results | " + unknown, "Debug output | Unavailable"}));
    // The first kind in each list belongs to the summary row, the other three to its children in
    // row order. That is why the loop below compares child 0 with entry 1.
    const QList<QList<syncNodeType>> kinds{
        {NODE_RECORDS, NODE_RECORDS_SYNCHRONIZED, NODE_RECORDS_NEW_REMOTE, NODE_RECORDS_NEW_LOCAL},
        {NODE_DIAGNOSTIC_RESULTS, NODE_DIAGNOSTIC_SYNCHRONIZED, NODE_DIAGNOSTIC_NEW_REMOTE,
         NODE_DIAGNOSTIC_NEW_LOCAL},
        {NODE_VOVEZERO_RESULTS, NODE_VOVEZERO_SYNCHRONIZED, NODE_VOVEZERO_NEW_REMOTE,
         NODE_VOVEZERO_NEW_LOCAL}};
    for (int row = 0; row < 3; ++row) {
        QStandardItem* node = item->child(row);
        QCOMPARE(kindOf(node), kinds[row][0]);
        // The name cell and the value cell of a row carry the same kind.
        QCOMPARE(kindOf(item->child(row, 1)), kinds[row][0]);
        QCOMPARE(node->rowCount(), 3);
        for (int child = 0; child < 3; ++child) {
            QCOMPARE(kindOf(node->child(child)), kinds[row][child + 1]);
            QCOMPARE(kindOf(node->child(child, 1)), kinds[row][child + 1]);
            QVERIFY(isNullIcon(node->child(child)->data(Qt::DecorationRole)));
            QVERIFY(!node->child(child, 1)->data(Qt::DecorationRole).isValid());
        }
        QCOMPARE(rowsOf(node).size(), 3);
        QVERIFY(rowsOf(node).at(0).startsWith("Synchronized | "));
        QVERIFY(rowsOf(node).at(1).startsWith("New on server | "));
        QVERIFY(rowsOf(node).at(2).startsWith("New local | "));
    }
    // The item's own pointers must lead to the rows that are really in the tree, since later tests
    // read the session rows through them.
    QCOMPARE(item->debugOutput, item->child(3));
    QCOMPARE(kindOf(item->debugOutput), NODE_DEBUG_OUTPUT);
    QCOMPARE(rowsOf(item->debugOutput),
             (QStringList{"Connected daemons | Unavailable", "Disconnected daemons | Unavailable"}));
    QCOMPARE(item->connectedDaemons->nodeType, NODE_DEBUG_CONNECTED);
    QCOMPARE(item->disconnectedDaemons->nodeType, NODE_DEBUG_DISCONNECTED);

    // Tool tips: the three summaries; everything else keeps its own (none).
    const QString order = "Synchronized / New on server / New local";
    QCOMPARE(item->child(0, 1)->data(Qt::ToolTipRole).toString(), order);
    QCOMPARE(item->child(1, 1)->data(Qt::ToolTipRole).toString(), order);
    QCOMPARE(item->child(2, 1)->data(Qt::ToolTipRole).toString(), order);
    QCOMPARE(item->child(3, 1)->data(Qt::ToolTipRole).toString(),
             QStringLiteral("Connected (including restarting) / Disconnected"));
    QVERIFY(!item->child(0)->child(0, 1)->data(Qt::ToolTipRole).isValid());
    QVERIFY(!item->child(1)->child(0, 1)->data(Qt::ToolTipRole).isValid());
    QVERIFY(!item->data(Qt::ToolTipRole).isValid());
    QVERIFY(!group(2)->child(0, 1)->data(Qt::ToolTipRole).isValid());
    // Default flags everywhere.
    QCOMPARE(item->flags(), QStandardItem().flags());
    QCOMPARE(item->child(0, 1)->flags(), QStandardItem().flags());
}

void tst_sync_tree_model::naming_data()
{
    QTest::addColumn<bool>("device");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("shown");
    // Six cases for each of two record types make twelve rows. LOCAL and BOTH ignore the server's
    // name, REMOTE shows it alone, and NOT_EQ shows both names, but only when they differ.
    for (bool device : {true, false}) {
        const QByteArray kind = device ? "device " : "point ";
        QTest::newRow(kind + "local") << device << int(LOCAL) << "A"
                                      << "B"
                                      << "A";
        QTest::newRow(kind + "both") << device << int(BOTH) << "A"
                                     << "B"
                                     << "A";
        QTest::newRow(kind + "remote") << device << int(REMOTE) << "A"
                                       << "B"
                                       << "B";
        QTest::newRow(kind + "not equal, same name") << device << int(NOT_EQ) << "A"
                                                     << "A"
                                                     << "A";
        QTest::newRow(kind + "not equal") << device << int(NOT_EQ) << "A"
                                          << "B"
                                          << "A (on server: B)";
        // An empty server name still differs from "A", so the suffix appears with nothing after
        // the colon rather than being left out.
        QTest::newRow(kind + "not equal, no server name") << device << int(NOT_EQ) << "A"
                                                          << ""
                                                          << "A (on server: )";
    }
}

void tst_sync_tree_model::naming()
{
    QFETCH(bool, device);
    QFETCH(int, state);
    QFETCH(QString, local);
    QFETCH(QString, remote);
    QFETCH(QString, shown);
    makeModel();
    r_base* record = nullptr;
    QStandardItem* item = nullptr;
    if (device) {
        r_device* d = container->devices.first();
        // The name sits under "alias" for a device and under "label" for a point. The local object
        // keeps its other keys, while the remote one is replaced and holds only the name.
        d->localJson.insert("alias", local);
        d->remoteJson = QJsonObject{{"alias", remote}};
        record = d;
        item = group(3)->child(0);
    } else {
        r_point* pt = point(0);
        pt->localJson.insert("label", local);
        pt->remoteJson = QJsonObject{{"label", remote}};
        record = pt;
        item = pointItem(pt);
    }
    // The state is set by hand, so the case does not depend on how the container would compare the
    // two JSON objects.
    record->state = syncState(state);
    emit record->changed();
    QCOMPARE(item->data(Qt::DisplayRole).toString(), shown);
    // The edit role must answer the same composed text as the display role, and so must the model
    // when asked through an index.
    QCOMPARE(item->data(Qt::EditRole).toString(), shown);
    QCOMPARE(model->data(model->indexFromItem(item)).toString(), shown);
}

void tst_sync_tree_model::recordCounts()
{
    r_point* target = point(0);
    QJsonArray list;
    for (int i = 0; i < 6; ++i)
        list.append(
            serverRecord(QUuid::createUuid().toString(), QString("r%1.wav").arg(i), 10, QJsonObject()));
    // The records are created before makeModel, so the first build of the tree already meets them.
    target->setRecordsSyncState(list);
    int i = 0;
    for (r_record* record : std::as_const(target->records)) {
        // Records 0 to 2 become BOTH, record 3 REMOTE, records 4 and 5 LOCAL, which gives "3 / 1 /
        // 2". Which record gets which state does not matter, as only the counts are shown.
        record->state = i < 3 ? BOTH : i < 4 ? REMOTE : LOCAL;
        ++i;
    }
    makeModel();
    sync_model_point_item* item = pointItem(target);
    QCOMPARE(rowsOf(item).at(0), QStringLiteral("Records | 3 / 1 / 2"));
    QCOMPARE(rowsOf(item->child(0)), (QStringList{"Synchronized | 3", "New on server | 1", "New local | 2"}));
    // The counts are integers.
    QCOMPARE(item->child(0)->child(0, 1)->data(Qt::DisplayRole), QVariant(3));
    // The other point has none.
    QCOMPARE(rowsOf(pointItem(point(1))).at(0), QStringLiteral("Records | 0 / 0 / 0"));
    // Other kinds give nothing.
    sync_model_record_options_item odd(target, NODE_POINT);
    QVERIFY(!odd.data(Qt::DisplayRole).isValid());
}

void tst_sync_tree_model::resultRule_data()
{
    QTest::addColumn<QJsonObject>("counts");
    QTest::addColumn<bool>("sameServer");
    QTest::addColumn<QStringList>("diagnostic"); // summary, synchronized, server, local
    QTest::addColumn<QStringList>("analyser");
    // The flags say for which sides a count is known. The counts come from resultRule: local 1 and
    // 4, remote 2 and 5, both 3 and 6, where the first number is the diagnostic one. A summary
    // lists both, remote, local, hence "3 / 2 / 1" and "6 / 5 / 4".
    const QJsonObject known{{"local_known", true}, {"remote_known", true}, {"both_known", true}};
    QTest::newRow("known") << known << true << QStringList{"3 / 2 / 1", "3", "2", "1"}
                           << QStringList{"6 / 5 / 4", "6", "5", "4"};
    // No side is marked as known, and the loading flag turns each missing count into "Loading...".
    QJsonObject loading{{"both_loading", true}};
    QTest::newRow("loading") << loading << true
                             << QStringList{"Loading...", "Loading...", "Loading...", "Loading..."}
                             << QStringList{"Loading...", "Loading...", "Loading...", "Loading..."};
    // Only the local side is still loading: the first text of the three.
    QJsonObject partly{{"remote_known", true}, {"both_known", true}, {"both_loading", true}};
    // The loading flag affects only sides that are not known: synchronized and server keep 3 and
    // 2, while the local row shows "Loading...". One missing number is enough for the summary to
    // show a text instead of three counts.
    QTest::newRow("local side loading") << partly << true << QStringList{"Loading...", "3", "2", "Loading..."}
                                        << QStringList{"Loading...", "6", "5", "Loading..."};
    // The remote side is unknown and nothing is loading, so its row and the summary read
    // "Unavailable". The two known sides keep their numbers.
    QJsonObject noRemote{{"local_known", true}, {"both_known", true}};
    QTest::newRow("server side unknown")
        << noRemote << true << QStringList{"Unavailable", "3", "Unavailable", "1"}
        << QStringList{"Unavailable", "6", "Unavailable", "4"};
    // The counts are the same as in the first case and all marked as known, yet none may show,
    // because sameServer is false and takes precedence over the flags.
    QTest::newRow("another server") << known << false
                                    << QStringList{"Unavailable", "Unavailable", "Unavailable", "Unavailable"}
                                    << QStringList{"Unavailable", "Unavailable", "Unavailable",
                                                   "Unavailable"};
}

void tst_sync_tree_model::resultRule()
{
    QFETCH(QJsonObject, counts);
    QFETCH(bool, sameServer);
    QFETCH(QStringList, diagnostic);
    QFETCH(QStringList, analyser);
    makeModel();
    r_point* target = point(0);
    // The counts are keyed by the uuid without braces, unlike the keys of the container's points.
    const QString key = QUuid::fromString(target->uuid).toString(QUuid::WithoutBraces);
    // The inner keys are spelled exactly as setResultsSyncState expects them, "analizer" included.
    // A corrected spelling here would lose the second count.
    auto side = [&](int pointCount, int analyserCount) {
        return QJsonObject{{key, QJsonObject{{"point", pointCount}, {"analizer", analyserCount}}}};
    };
    counts.insert("local", side(1, 4));
    counts.insert("remote", side(2, 5));
    counts.insert("both", side(3, 6));
    // The counts arrive after the tree is built and no rebuild follows, so the existing cells must
    // pick them up from the point when they are read.
    target->setResultsSyncState(counts, sameServer);
    sync_model_point_item* item = pointItem(target);
    for (int row : {1, 2}) {
        const QStringList& expected = row == 1 ? diagnostic : analyser;
        QStandardItem* node = item->child(row);
        QCOMPARE(item->child(row, 1)->data(Qt::DisplayRole).toString(), expected.at(0));
        // Entry 0 of the expected list is the summary, checked above, so the children start at
        // entry 1.
        for (int child = 0; child < 3; ++child)
            QCOMPARE(node->child(child, 1)->data(Qt::DisplayRole).toString(), expected.at(child + 1));
    }
    // A records kind is no result kind, so the cell must answer an invalid variant rather than
    // some count.
    sync_model_result_options_item odd(target, NODE_RECORDS);
    QVERIFY(!odd.data(Qt::DisplayRole).isValid());
}

void tst_sync_tree_model::stateTextsAndIcons_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("local") << int(LOCAL) << "LOCAL";
    QTest::newRow("remote") << int(REMOTE) << "REMOTE";
    QTest::newRow("both") << int(BOTH) << "BOTH";
    QTest::newRow("not equal") << int(NOT_EQ) << "NOT_EQ";
}

void tst_sync_tree_model::stateTextsAndIcons()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    makeModel();
    r_file* file = container->scripts.first();
    // No changed signal follows, and still the new text is expected: the cells read the state from
    // the record at the moment of the call and keep no copy. The signal matters only for telling
    // views to repaint.
    file->state = syncState(state);
    QStandardItem* name = group(4)->child(0);
    QStandardItem* cell = group(4)->child(0, 1);
    QCOMPARE(cell->data(Qt::DisplayRole).toString(), text);
    QCOMPARE(cell->data(Qt::EditRole).toString(), text);
    QVERIFY(!cell->data(Qt::DecorationRole).isValid());
    // The host supplies the state icons: here an empty one.
    QVERIFY(isNullIcon(name->data(Qt::DecorationRole)));
    for (QStandardItem* item :
         {group(0), group(1), group(3)->child(0), static_cast<QStandardItem*>(pointItem(point(0)))})
        QVERIFY(isNullIcon(item->data(Qt::DecorationRole)));
    // The Points group stands for no single record, so it answers no icon at all, not even an
    // empty one.
    QVERIFY(!group(2)->data(Qt::DecorationRole).isValid());
}

void tst_sync_tree_model::changedRepaintsItsItems()
{
    makeModel();
    r_point* target = point(0);
    sync_model_point_item* item = pointItem(target);
    // The two cells of the point's own row, then one summary cell and three child cells for each
    // of three nodes: 2 + 3 * 4 = 14. The debug output rows are left out on purpose, as the
    // record's signal must not repaint them.
    QSet<QStandardItem*> bound{item, group(2)->child(item->row(), 1)};
    for (int row = 0; row < 3; ++row) {
        bound.insert(item->child(row, 1));
        for (int child = 0; child < 3; ++child)
            bound.insert(item->child(row)->child(child, 1));
    }
    QCOMPARE(bound.size(), 14);
    // Created after the tree is built, so it counts only what the emit below causes.
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    emit target->changed();
    QSet<QStandardItem*> repainted;
    for (const QList<QVariant>& args : changed) {
        const QModelIndex from = args.at(0).toModelIndex();
        // Each signal must cover exactly one cell. A range would make the set below miss the cells
        // between its corners.
        QCOMPARE(from, args.at(1).toModelIndex());
        repainted.insert(model->itemFromIndex(from));
    }
    // Fourteen signals for fourteen different cells mean that each cell is repainted exactly once.
    // The set alone would hide a cell that was repainted twice.
    QCOMPARE(changed.size(), 14);
    QCOMPARE(repainted, bound);

    // A device repaints its two cells only.
    changed.clear();
    emit container->devices.first()->changed();
    QCOMPARE(changed.size(), 2);
    QCOMPARE(model->itemFromIndex(changed.at(0).at(0).toModelIndex())->parent(), group(3));
}

void tst_sync_tree_model::droppedRecordsRemoveTheirRows()
{
    makeModel();
    r_point* target = point(0);
    // Read before the drop, because the item goes away together with its record.
    const int row = pointItem(target)->row();
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    container->dropPoint(target);
    // The whole subtree must leave in one removal of a single row under Points, not row by row
    // from the inside.
    QCOMPARE(removed.size(), 1);
    QCOMPARE(model->itemFromIndex(removed.at(0).at(0).toModelIndex()), group(2));
    QCOMPARE(removed.at(0).at(1).toInt(), row);
    QCOMPARE(removed.at(0).at(2).toInt(), row);
    QCOMPARE(group(2)->rowCount(), 1);
    // The pointer may no longer refer to a living record here; pointItem only compares it.
    QVERIFY(!pointItem(target));
    QVERIFY(pointItem(point(1)));
    // The other records still repaint their rows.
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    emit point(1)->changed();
    QCOMPARE(changed.size(), 14);

    removed.clear();
    container->dropDevice(container->devices.first());
    container->dropFile(container->scripts.first());
    container->dropFile(container->daemonConfigs.first());
    // Three drops, each removing one row from its own group, and none touching another group.
    QCOMPARE(removed.size(), 3);
    for (int g : {3, 4, 5})
        QCOMPARE(group(g)->rowCount(), 0);

    // Deleting everything leaves the groups; a rebuild agrees.
    container->clear();
    // The model is still alive while the container is cleared, so the last point row has to leave
    // through the signals of its record, without a refresh.
    QCOMPARE(group(2)->rowCount(), 0);
    model->refreshModel();
    QCOMPARE(rowsOf(main()).size(), 6);
}

void tst_sync_tree_model::refreshAfterNewRecords()
{
    makeModel();
    const QString uuid = QUuid::createUuid().toString();
    container->setPointsSyncState(QJsonArray{pointElement(uuid, "Far")});
    container->setFilesSyncState(QJsonArray{
        QJsonObject{{"file_name", "new.js"}, {"location", "scripts"}, {"file_content", "var n;"}}});
    // New records do not add rows by themselves. Removal follows the records at once, but
    // additions wait for refreshModel.
    QCOMPARE(group(2)->rowCount(), 2);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    model->refreshModel();
    // A refresh is one reset with no insert signals. Item pointers and indexes taken before it
    // must not be used afterwards, so the item is looked up again below.
    QCOMPARE(reset.size(), 1);
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(group(2)->rowCount(), 3);
    sync_model_point_item* item = pointItem(container->points.value(uuid));
    QVERIFY(item);
    QCOMPARE(item->data(Qt::DisplayRole).toString(), QStringLiteral("Far"));
    QCOMPARE(group(2)->child(item->row(), 1)->data(Qt::DisplayRole).toString(), QStringLiteral("REMOTE"));
    QCOMPARE(rowsOf(group(4)), (QStringList{"main.js | LOCAL", "new.js | REMOTE"}));

    // Records re-created by a rebuild of the container: the old rows go with
    // the old records, the new ones come with the next refresh.
    container->refresh();
    // The container's refresh drops the old records, and their rows go with them at once. The new
    // records have no rows until the model is refreshed too, so both calls are needed, in this
    // order. The records known only from the server lists, "Far" and new.js, do not come back.
    QCOMPARE(group(2)->rowCount(), 0);
    model->refreshModel();
    QCOMPARE(group(2)->rowCount(), 2);
    QCOMPARE(rowsOf(group(4)), QStringList{"main.js | LOCAL"});
}

void tst_sync_tree_model::recordsSummaryItem()
{
    r_point* target = point(0);
    target->setRecordsSyncState(
        QJsonArray{serverRecord(QUuid::createUuid().toString(), "a.wav", 1, QJsonObject())});
    QStandardItemModel host;
    // This item is tested in a plain model of its own, as sync_model does not need to exist for
    // it. The host owns the item once appendRow has taken it, so nothing deletes it here.
    auto* summary = new sync_model_records_item(target);
    host.appendRow(summary);
    QCOMPARE(summary->nodeType, NODE_GENERIC);
    // The one record came from the server list alone, so it counts as new remote. Here the local
    // row comes first, the reverse of the order in a point's own records node.
    QCOMPARE(rowsOf(summary), (QStringList{"New local records | 0", "New remote records | 1"}));
    QCOMPARE(kindOf(summary->child(0)), NODE_RECORDS_NEW_LOCAL);
    QCOMPARE(kindOf(summary->child(1, 1)), NODE_RECORDS_NEW_REMOTE);
    // Bound to the point: the count rows go with the record; a top-level row
    // has no parent item to leave and answers its stored data from then on.
    QSignalSpy removed(&host, &QAbstractItemModel::rowsRemoved);
    container->dropPoint(target);
    // Two signals, one for each count row. The summary itself stays in the host with no children
    // and with its record pointer cleared, so that later reads cannot reach the dropped point.
    QCOMPARE(removed.size(), 2);
    QCOMPARE(summary->rowCount(), 0);
    QCOMPARE(host.rowCount(), 1);
    QVERIFY(!summary->record);
    QVERIFY(!summary->data(Qt::DecorationRole).isValid());
}

void tst_sync_tree_model::debugUnavailable()
{
    makeModel();
    sync_model_point_item* item = pointItem(point(0));
    const QString own = point(0)->uuid;
    item->setDebugSessions("ctx", QJsonArray{session(own, "online", "10.0.0.1")}, true);
    QCOMPARE(item->connectedDaemons->rowCount(), 1);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    // The list holds a session that matches the point, but the last argument says that sessions
    // are unavailable, and that wins: the old row goes and no new one comes.
    item->setDebugSessions("ctx", QJsonArray{session(own, "online", "10.0.0.2")}, false);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(item->connectedDaemons->rowCount(), 0);
    QCOMPARE(item->disconnectedDaemons->rowCount(), 0);
    QCOMPARE(rowsOf(item).at(3), QStringLiteral("Debug output | Unavailable"));
    QCOMPARE(rowsOf(item->debugOutput),
             (QStringList{"Connected daemons | Unavailable", "Disconnected daemons | Unavailable"}));

    // An empty list that is available means zero daemons, shown as "0 / 0". It must stay distinct
    // from "Unavailable", where the number is not known.
    item->setDebugSessions("ctx", QJsonArray{}, true);
    QCOMPARE(rowsOf(item).at(3), QStringLiteral("Debug output | 0 / 0"));
    QCOMPARE(rowsOf(item->debugOutput), (QStringList{"Connected daemons | 0", "Disconnected daemons | 0"}));
    QCOMPARE(item->debugOutput->child(0, 1)->data(Qt::DisplayRole), QVariant(0));

    // A rebuild shows "Unavailable" again.
    model->refreshModel();
    // The sessions live in the item and not in the record, so the new item built by the refresh
    // starts without them. The old item pointer is no longer valid, hence the new lookup.
    QCOMPARE(rowsOf(pointItem(point(0))).at(3), QStringLiteral("Debug output | Unavailable"));
}

void tst_sync_tree_model::debugSessions()
{
    makeModel();
    r_point* target = point(0);
    sync_model_point_item* item = pointItem(target);
    const QUuid uuid = p->content.pointUuids.at(0);
    const QString braced = uuid.toString();
    // The same uuid without braces and in upper case must still match, so sessions are matched by
    // the value of the uuid and not by its text.
    const QString bare = uuid.toString(QUuid::WithoutBraces).toUpper();
    // For point 0, five of the eight elements count; the other point's, the invalid uuid and the
    // plain string are skipped. The index shows only if there is more than one address, so index 5
    // with count 1 is hidden. It is cut to an int: 1.9 gives 1, and 1e300 stops at 2147483647.
    // States are case sensitive: "offline" means disconnected, while "Offline" goes to the
    // connected ones without a state suffix.
    const QJsonArray sessions{
        session(braced, "online", "10.0.0.1"),
        session(bare, "restarting", "10.0.0.2", 2, 1.9),
        session(p->content.pointUuids.at(1).toString(), "online", "10.9.9.9"),
        session(braced, "offline", "10.0.0.3", 3, 2),
        session("not a uuid", "online", "10.8.8.8"),
        session(braced, "Offline", "10.0.0.4", 1, 5),
        session(braced, "online", "10.0.0.5", 2, 1e300),
        QJsonValue("no object"),
    };
    item->setDebugSessions("console 1", sessions, true);
    QCOMPARE(rowsOf(item->connectedDaemons),
             (QStringList{"10.0.0.1", "10.0.0.2 [1] (restarting)", "10.0.0.4", "10.0.0.5 [2147483647]"}));
    QCOMPARE(rowsOf(item->disconnectedDaemons), QStringList{"10.0.0.3 [2]"});
    QCOMPARE(rowsOf(item).at(3), QStringLiteral("Debug output | 4 / 1"));
    QCOMPARE(rowsOf(item->debugOutput), (QStringList{"Connected daemons | 4", "Disconnected daemons | 1"}));

    QStandardItem* restarting = item->connectedDaemons->child(1);
    QCOMPARE(kindOf(restarting), NODE_DEBUG_SESSION);
    QVERIFY(isNullIcon(restarting->data(Qt::DecorationRole)));
    // The row hands back the whole session object as it was received, not only the parts shown in
    // its text.
    QCOMPARE(restarting->data(sync_model_point_item::SessionRole).value<QJsonObject>(),
             sessions.at(1).toObject());
    QCOMPARE(restarting->data(Qt::UserRole + 41).value<QJsonObject>()["remoteAddress"].toString(),
             QStringLiteral("10.0.0.2"));
    QCOMPARE(restarting->data(Qt::UserRole + 42).toString(), QStringLiteral("console 1"));
    QCOMPARE(restarting->data(Qt::UserRole + 43).toString(), QStringLiteral("P0"));
    // Qt::UserRole is 256, so 297 is the same role as UserRole + 41 above. The bare numbers pin
    // the values for code that uses them directly, so changing the role must break this test.
    QCOMPARE(item->disconnectedDaemons->child(0)->data(297).value<QJsonObject>(), sessions.at(3).toObject());

    // The other point gets only its own.
    sync_model_point_item* other = pointItem(point(1));
    other->setDebugSessions(QString(), sessions, true);
    QCOMPARE(rowsOf(other->connectedDaemons), QStringList{"10.9.9.9"});
    // Both items were given the same list, and setting it on one must leave the rows of the other
    // alone.
    QCOMPARE(rowsOf(item->connectedDaemons).size(), 4);

    // A new call replaces the rows; the record's repaint keeps them.
    item->setDebugSessions("console 2", QJsonArray{session(braced, "offline", "10.0.0.7")}, true);
    // The new list takes the place of the old one and is not merged with it: the four connected
    // rows are gone, although the new call does not mention them.
    QCOMPARE(rowsOf(item->connectedDaemons), QStringList{});
    QCOMPARE(rowsOf(item->disconnectedDaemons), QStringList{"10.0.0.7"});
    // The record's signal repaints its own cells but must not clear the sessions, since the point
    // could not supply them again.
    emit target->changed();
    QCOMPARE(rowsOf(item).at(3), QStringLiteral("Debug output | 0 / 1"));

    // Dropping the point takes its session rows along.
    container->dropPoint(target);
    QCOMPARE(group(2)->rowCount(), 1);
}

// Written out instead of using a Qt Test main macro. QGuiApplication is needed because isNullIcon
// creates pixmaps, which require a GUI application object to exist first.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    tst_sync_tree_model test;
    // Records where the test's source lies, which Qt Test uses when it looks up test data files.
    // It must come before qExec.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sync_tree_model.moc"
