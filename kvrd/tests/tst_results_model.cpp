// The results tree with its debug spectra: built from a real object tree whose
// point nodes hold spectra of stored debug output, and from result objects;
// check propagation, and the lifetime of the spectra under ASan.
#include "analizer_test_support.h"

#include <kvrd/data/analizerModels/results_model.h>
#include <kvrd/data/customTypes.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>

#include <kvr_core/analog_data.h>
#include <kvr_script/plot_spec_harm_row.h>
#include <kvr_script/spec.h>

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using kvrd::data::analizerModels::results_model;
using kvrd::data::mainModel::main_model;
using kvrd::data::mainModel::main_model_item;
using kvrd::data::pointModels::points_item;
using kvrd::data::pointModels::points_model;
using namespace analizer_test;
namespace types = kvrd::customTypes;

namespace {

// Three harmonic sets: shown, hidden, shown.
QJsonArray threeSets()
{
    // Many expectations rest on this order: in the tests' paths, sets 0 and 2 of a fresh spectrum
    // read as checked and set 1 as unchecked.
    return QJsonArray{harmSet("1x", true), harmSet("2x", false), harmSet("BPFO", true)};
}

// Wraps one spectrum state per name in a "specs" array, the shape that both setDebugInfo and the
// debugJSON member of a result take. Each spectrum gets the same three sets, so n names yield 4n
// rows below a record: two names give 2 spectra and 6 sets.
QJsonObject debugWith(const QStringList& names)
{
    QJsonArray specs;
    for (const QString& name : names)
        specs.append(specState(name, threeSets()));
    return QJsonObject{{"specs", specs}};
}

// An object tree Plant / Pump / (P-01, P-02) over a real project whose point
// nodes hold the spectra of results stored in its database: P-01 one
// recording with spectra A, B, C, P-02 one recording with spectrum D.
struct tree_fixture
{
    tree_fixture()
        : points(project.path(), &project.devices, project.storage()), tree(&points, project.storage())
    {
        auto* group = new main_model_item(QStringLiteral("Plant"), types::group, project.storage());
        // The object node has to exist before the first addPoint call, which appends to it and
        // stores its uuid with the result.
        object = new main_model_item(QStringLiteral("Pump"), types::object, project.storage());
        group->appendRow(object);
        tree.appendRow(group);
        // The call order fixes the paths used by the tests: P-01 becomes row "0.0.0" and P-02 row
        // "0.0.1".
        p1 = addPoint("P-01", {"A", "B", "C"});
        p2 = addPoint("P-02", {"D"});
    }

    // Creates the point twice, as an item of the points model and as a node of the object tree,
    // then gives the node one stored result with a spectrum for each name. Returns the node, which
    // belongs to the tree once appended, so the pointer is good only until the tree is cleared.
    main_model_item* addPoint(const QString& label, const QStringList& spectra)
    {
        auto* point = new points_item(project.path(), points_test::pointJson(label), &project.devices,
                                      project.storage());
        points.addPoint(point);
        auto* node = new main_model_item(label, types::point, project.storage());
        // Sharing the uuid is what ties the tree node to its counterpart in the points model.
        node->uuid = point->uuid;
        object->appendRow(node);

        stored_result row;
        row.object = object->uuid.toString();
        row.point = point->uuid.toString();
        row.record = storage_test::braced();
        row.tag = QStringLiteral("diag");
        row.debug = debugWith(spectra);
        row.recordOptions = QJsonObject{{"recordFileName", label + ".wav"}, {"playerRate", 25600}};
        // The result makes a round trip through the database, so the node is filled from JSON as
        // it was stored and not from the objects built above.
        row.store(project.storage());
        const QJsonObject stored = row.load(project.storage());
        // The record's uuid is the key under which getDebugInfo later returns these spectra.
        node->setDebugInfo(QUuid::fromString(row.record), stored.value("recordOptions").toObject(),
                           stored.value("debugJSON").toObject());
        records.insert(node, row);
        return node;
    }

    // Declaration order matters: points is built from project and tree takes the address of
    // points, so each must be constructed after what it uses. Destruction runs the other way, the
    // tree first.
    points_test::project project;
    points_model points;
    main_model tree;
    main_model_item* object = nullptr;
    main_model_item* p1 = nullptr;
    main_model_item* p2 = nullptr;
    QHash<main_model_item*, stored_result> records;
};

// Rows of a tree built from tree_fixture: "0" Plant, "0.0" Pump, "0.0.0" P-01,
// "0.0.0.0" its record, "0.0.0.0.i" spectrum i, "0.0.0.0.i.j" its set j.
QModelIndex at(const QAbstractItemModel& model, const QString& path)
{
    // An invalid index stands for the top level, and each number goes one level down: "0.0.1" is
    // row 0, its child 0, then that row's child 1. Paths must name existing rows, since a miss
    // gives an invalid index and the next number would count from the top again.
    QModelIndex index;
    for (const QString& row : path.split(u'.'))
        index = model.index(row.toInt(), 0, index);
    return index;
}

// Returns 0 for unchecked, 1 for partially checked and 2 for checked. A row with no check state,
// or an invalid index, also reads as 0 because toInt() turns an invalid variant into 0.
int stateAt(const QAbstractItemModel& model, const QString& path)
{
    return at(model, path).data(Qt::CheckStateRole).toInt();
}

// Flattens the rows depth first, each caption ahead of its children and indented by two spaces per
// level, so one list comparison covers captions, order and nesting. A point at level 2 appears as
// "    P-01".
QStringList texts(const QAbstractItemModel& model, const QModelIndex& parent = {}, int level = 0)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        list.append(QString(level * 2, u' ') + index.data().toString());
        list += texts(model, index, level + 1);
    }
    return list;
}

// Takes the spectrum pointer from each recorded signal, in emission order. The pointers are only
// copied here, not followed.
QList<kvr::scr::spec*> spied(const QSignalSpy& spy)
{
    QList<kvr::scr::spec*> list;
    for (const QList<QVariant>& arguments : spy)
        list.append(arguments.at(0).value<kvr::scr::spec*>());
    return list;
}

} // namespace

// Qt Test runs the private slots in declaration order and feeds propagates() from
// propagates_data(). The test slots share no members: each builds its own model, and a fixture
// where it needs node spectra.
class tst_results_model : public QObject
{
    Q_OBJECT

private slots:
    void buildsFromObjectTree();
    void buildsFromResults();
    void propagates_data();
    void propagates();
    void checkStateNeedsARow();
    void harmonicSetGone();
    void replacedDebugInfo();
    void treeClearedUnderModel();
    void clearSpecsOfNodeRows();
    void clearSpecsOfResultRows();
    void clearAndDestructionRelease();
    void resultWithoutRate();
};

void tst_results_model::buildsFromObjectTree()
{
    tree_fixture f;
    results_model model(&f.points);
    // Attached while the model is still empty, so the tester also watches the rows being inserted,
    // replaced and removed below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.set_root(static_cast<main_model_item*>(f.tree.item(0)));

    const QString r1 = f.records.value(f.p1).record;
    const QString r2 = f.records.value(f.p2).record;
    const QStringList sets{"1x", "2x", "BPFO"};
    // In a tree built from nodes a record's caption is its uuid text, not its file name.
    QStringList expected{"Plant", "  Pump", "    P-01", "      " + r1};
    for (const char* name : {"A", "B", "C"}) {
        expected.append(QStringLiteral("        ") + name);
        for (const QString& set : sets)
            expected.append("          " + set);
    }
    expected += QStringList{"    P-02", "      " + r2, "        D"};
    for (const QString& set : sets)
        expected.append("          " + set);
    QCOMPARE(texts(model), expected);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("records"));
    QCOMPARE(model.columnCount(), 1);

    // The rows refer to the node's own spectra.
    const QList<kvr::scr::spec*> own = f.p1->getDebugInfo().value(QUuid::fromString(r1));
    QCOMPARE(own.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QModelIndex row = at(model, QStringLiteral("0.0.0.0.%1").arg(i));
        // Comparing pointers proves that the row hands out the very object held by the node, not a
        // copy.
        QCOMPARE(model.spec_at(row), own.at(i));
        // The role carries the spectrum's address as a 64-bit number.
        QCOMPARE(row.data(results_model::spectrumRole).toULongLong(), quint64(quintptr(own.at(i))));
        // Spectrum rows that come from nodes can be checked but not selected, unlike those made
        // from results.
        QVERIFY(!(model.flags(row) & Qt::ItemIsSelectable));
        QVERIFY(model.flags(row) & Qt::ItemIsUserCheckable);
        QCOMPARE(stateAt(model, QStringLiteral("0.0.0.0.%1.0").arg(i)), int(Qt::Checked));
        QCOMPARE(stateAt(model, QStringLiteral("0.0.0.0.%1.1").arg(i)), int(Qt::Unchecked));
        QCOMPARE(stateAt(model, QStringLiteral("0.0.0.0.%1.2").arg(i)), int(Qt::Checked));
    }
    // Only a spectrum row answers with a spectrum; the record above it and the set below it both
    // give null.
    QVERIFY(!model.spec_at(at(model, "0.0.0.0")));
    QVERIFY(!model.spec_at(at(model, "0.0.0.0.0.0")));
    QVERIFY(!at(model, "0.0.0").data(results_model::spectrumRole).isValid());
    // Shown harmonic sets do not count towards the rows above them: the top row starts unchecked
    // although sets 0 and 2 of each spectrum are checked.
    QCOMPARE(stateAt(model, "0"), int(Qt::Unchecked));
    QVERIFY(!(model.flags(at(model, "0")) & Qt::ItemIsSelectable));
    QVERIFY(model.record_at(at(model, "0.0.0.0.1.2")).isEmpty());

    // Rebuilt: a second set_root replaces the rows, and no table entry survives.
    model.add_spec_items(QJsonArray{QJsonObject{{"recordOptions", QJsonObject{{"recordFileName", "x.wav"}}},
                                                {"pointOptions", QJsonObject{{"label", "P-01"}}}}});
    // The result went in behind the tree as the second top-level row, hence row 1.
    QCOMPARE(model.pointOptions_at(model.index(1, 0)).value("label").toString(), QStringLiteral("P-01"));
    model.clear();
    model.set_root(static_cast<main_model_item*>(f.tree.item(0)));
    QCOMPARE(model.rowCount(), 1);
    // The point options recorded for the result must not turn up under rows built after the clear,
    // whether at a spectrum or at the top.
    QVERIFY(model.pointOptions_at(at(model, "0.0.0.0.0")).isEmpty());
    QVERIFY(model.pointOptions_at(model.index(0, 0)).isEmpty());
    // A null root is accepted and leaves the model empty.
    model.set_root(nullptr);
    QCOMPARE(model.rowCount(), 0);
}

void tst_results_model::buildsFromResults()
{
    points_test::project project;
    // No points model is needed here, because the results bring their own record and point
    // options.
    results_model model(nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Takes top-level row 0, so the two results that follow land in rows 1 and 2.
    model.add_records(QJsonArray{QJsonObject{{"recordFileName", "bare.wav"}}});

    QJsonArray results;
    for (const char* file : {"one.wav", "two.wav"}) {
        stored_result row;
        row.object = storage_test::braced();
        row.point = storage_test::braced();
        row.record = storage_test::braced();
        row.tag = QStringLiteral("diag");
        row.debug = debugWith({QStringLiteral("%1 X").arg(file), QStringLiteral("%1 Y").arg(file)});
        row.recordOptions = QJsonObject{{"recordFileName", file}, {"playerRate", 51200}};
        row.pointOptions = QJsonObject{{"label", file}};
        row.store(project.storage());
        results.append(row.load(project.storage()));
    }
    const QList<QModelIndex> made = model.add_spec_items(results);
    // Two records, two spectra for each and three sets for each spectrum: 2 + 4 + 12 = 18 indexes.
    QCOMPARE(made.size(), 2 + 4 + 12);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("one.wav"));
    QCOMPARE(model.index(2, 0).data().toString(), QStringLiteral("two.wav"));
    // Creation order: record, then each spectrum followed by its sets.
    QCOMPARE(made.at(0), model.index(1, 0));
    QCOMPARE(made.at(1), model.index(0, 0, model.index(1, 0)));
    QCOMPARE(made.at(2).data().toString(), QStringLiteral("1x"));
    QCOMPARE(made.at(5).data().toString(), QStringLiteral("one.wav Y"));
    QCOMPARE(made.at(9), model.index(2, 0));
    QCOMPARE(made.at(10).data().toString(), QStringLiteral("two.wav X"));

    kvr::scr::spec* spectrum = model.spec_at(made.at(1));
    QVERIFY(spectrum);
    QCOMPARE(spectrum->name(), QStringLiteral("one.wav X"));
    QCOMPARE(spectrum->harms_sets_count(), 3);
    // A spectrum made from a result is the child of a channel object, and the channel carries the
    // playerRate of the record options as its "rate" property.
    auto* channel = qobject_cast<kvr::analog_data*>(spectrum->parent());
    QVERIFY(channel);
    QCOMPARE(channel->property("rate").toDouble(), 51200.0);
    // Spectrum rows of results are selectable; record rows are not.
    QVERIFY(model.flags(made.at(1)) & Qt::ItemIsSelectable);
    QVERIFY(!(model.flags(made.at(0)) & Qt::ItemIsSelectable));
    // Entry 3 is the set "2x" of the first spectrum, stored as hidden.
    QCOMPARE(made.at(3).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // Lookups walk up to the record row.
    QCOMPARE(model.record_at(made.at(4)).value("recordFileName").toString(), QStringLiteral("one.wav"));
    // Entry 17 is the last set of the second result, so the lookup climbs from set to spectrum to
    // record.
    QCOMPARE(model.pointOptions_at(made.at(17)).value("label").toString(), QStringLiteral("two.wav"));
    // A row from add_records has a caption but no record options to look up; the result is empty,
    // as it is for an invalid index.
    QVERIFY(model.record_at(model.index(0, 0)).isEmpty());
    QVERIFY(model.record_at(QModelIndex()).isEmpty());

    // A result without members: an empty record row and nothing else.
    const QList<QModelIndex> bare = model.add_spec_items(QJsonArray{QJsonObject(), 7});
    // The number 7 is not an object, yet it gets an empty record row just like the empty object
    // does.
    QCOMPARE(bare.size(), 2);
    QCOMPARE(bare.at(0).data().toString(), QString());
    QCOMPARE(model.rowCount(bare.at(0)), 0);
    QVERIFY(model.record_at(bare.at(1)).isEmpty());

    // add_spec_item clamps its position.
    QStandardItem* row = model.add_spec_item(model.item(0), 99, specState("late"), 100.0);
    // The "bare.wav" row had no children, so position 99 is reduced to 0.
    QCOMPARE(row->index(), model.index(0, 0, model.index(0, 0)));
}

void tst_results_model::propagates_data()
{
    // The column names must match the QFETCH calls in propagates(). shows and hides count the
    // signals over all steps of a row together, and an empty visible column checks no sets.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("shows");
    QTest::addColumn<int>("hides");
    QTest::addColumn<QString>("states");
    QTest::addColumn<QString>("visible");

    // Paths as in at(); steps "path=state", states "path=state", visible "spectrum.set=0|1" of P-01's record.
    QTest::newRow("record checks its spectra")
        << "0.0.0.0=2" << 3 << 0 << "0.0.0.0=2;0.0.0.0.0=2;0.0.0.0.2=2;0.0.0.0.1.1=0;0.0.0=2;0.0=1;0=1"
        << "0.0=1;0.1=0;0.2=1";
    // Checking reaches every spectrum below, three under P-01 and one under P-02, which makes 4
    // signals. It stops at the spectra: the hidden set "2x" stays unchecked.
    QTest::newRow("group checks everything") << "0=2" << 4 << 0 << "0=2;0.0.1.0.0=2;0.0.0.0.0.1=0"
                                             << "";
    // Three signals come from checking the record and one hide from unchecking its second
    // spectrum. With two of three left checked, the record and all rows above it turn partial.
    QTest::newRow("one of three unchecked")
        << "0.0.0.0=2;0.0.0.0.1=0" << 3 << 1 << "0.0.0.0.1=0;0.0.0.0=1;0.0.0=1;0.0=1;0=1"
        << "";
    // The third check completes the record, which makes P-01 checked as well, since the record is
    // its only child. Pump stays partial because P-02 is still unchecked.
    QTest::newRow("all three by hand")
        << "0.0.0.0.0=2;0.0.0.0.1=2;0.0.0.0.2=2" << 3 << 0 << "0.0.0.0=2;0.0.0=2;0.0=1"
        << "";
    // Setting a spectrum row directly emits even if its state does not change, so two equal steps
    // give two signals.
    QTest::newRow("checked again emits again") << "0.0.0.0.0=2;0.0.0.0.0=2" << 2 << 0 << "0.0.0.0=1"
                                               << "";
    // When the state comes down from a parent, children that already have it are passed over: one
    // signal for the first spectrum, then two for the others, 3 and not 4.
    QTest::newRow("already checked children skipped") << "0.0.0.0.0=2;0.0.0.0=2" << 3 << 0 << "0.0.0.0=2"
                                                      << "";
    // A partial state on a spectrum means neither show nor hide, but the record above still takes
    // it into account and turns partial.
    QTest::newRow("partial emits nothing") << "0.0.0.0.0=1" << 0 << 0 << "0.0.0.0.0=1;0.0.0.0=1"
                                           << "";
    QTest::newRow("unchecking the record") << "0.0.0.0=2;0.0.0.0=0" << 3 << 3 << "0.0.0.0=0;0.0.0.0.2=0;0=0"
                                           << "";
    // Checking a set changes its visibility in its own spectrum only. It does not go up, so the
    // spectrum and the record stay unchecked, and the same set of the first spectrum stays hidden.
    QTest::newRow("harmonic set shown") << "0.0.0.0.1.1=2" << 0 << 0 << "0.0.0.0.1=0;0.0.0.0.1.1=2;0.0.0.0=0"
                                        << "1.1=1;1.0=1;0.1=0";
    QTest::newRow("harmonic set hidden") << "0.0.0.0.2.0=0" << 0 << 0 << "0.0.0.0.2=0"
                                         << "2.0=0;2.2=1";
    // Showing and hiding a spectrum leaves its sets as they were: set 0 visible, set 1 hidden.
    QTest::newRow("spectrum keeps its sets")
        << "0.0.0.0.0=2;0.0.0.0.0=0" << 1 << 1 << "0.0.0.0.0.0=2;0.0.0.0.0.1=0"
        << "0.0=1;0.1=0";
}

void tst_results_model::propagates()
{
    QFETCH(QString, steps);
    QFETCH(int, shows);
    QFETCH(int, hides);
    QFETCH(QString, states);
    QFETCH(QString, visible);

    tree_fixture f;
    results_model model(&f.points);
    model.set_root(static_cast<main_model_item*>(f.tree.item(0)));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The spies start after set_root, so they count only what the steps cause.
    QSignalSpy show(&model, &results_model::show_spec);
    QSignalSpy hide(&model, &results_model::hide_spec);

    for (const QString& step : steps.split(u';')) {
        const QStringList parts = step.split(u'=');
        // setData must accept every step, including those that emit nothing.
        QVERIFY(model.setData(at(model, parts.at(0)), parts.at(1).toInt(), Qt::CheckStateRole));
    }
    QCOMPARE(show.size(), shows);
    QCOMPARE(hide.size(), hides);
    // Every signal carries a live spectrum of the tree.
    QList<kvr::scr::spec*> all;
    for (const QList<kvr::scr::spec*>& list :
         {f.p1->getDebugInfo().values().first(), f.p2->getDebugInfo().values().first()})
        all += list;
    // Looks the pointers up among the spectra the nodes hold now, so a signal with any other
    // address fails.
    for (kvr::scr::spec* spectrum : spied(show) + spied(hide))
        QVERIFY(all.contains(spectrum));

    for (const QString& expected : states.split(u';', Qt::SkipEmptyParts)) {
        const QStringList parts = expected.split(u'=');
        QVERIFY2(stateAt(model, parts.at(0)) == parts.at(1).toInt(), qPrintable(expected));
    }
    // The fixture gives each point a single record, so the first value is the whole content.
    const QList<kvr::scr::spec*> spectra = f.p1->getDebugInfo().values().first();
    for (const QString& expected : visible.split(u';', Qt::SkipEmptyParts)) {
        const QStringList parts = expected.split(u'=');
        const QStringList where = parts.at(0).split(u'.');
        // Reads the spectrum's own set and not the row, which proves that the check state reached
        // the object.
        const auto* set = spectra.at(where.at(0).toInt())->harms_set(where.at(1).toUInt());
        QVERIFY2(set->is_visible() == bool(parts.at(1).toInt()), qPrintable(expected));
    }
}

void tst_results_model::checkStateNeedsARow()
{
    results_model model(nullptr);
    // Its index (0, 0) is valid but belongs to another model, so the calls below must refuse it
    // just as they refuse an invalid index.
    QStandardItemModel other(1, 1);
    QSignalSpy show(&model, &results_model::show_spec);
    QVERIFY(!model.setData(QModelIndex(), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(!model.setData(other.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(!model.spec_at(other.index(0, 0)));
    QVERIFY(!model.spec_at(QModelIndex()));
    model.add_records(QJsonArray{QJsonObject{{"recordFileName", "r.wav"}}});
    // Other roles go to the item model.
    QVERIFY(model.setData(model.index(0, 0), QStringLiteral("renamed"), Qt::DisplayRole));
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("renamed"));
    QCOMPARE(show.size(), 0);
}

void tst_results_model::harmonicSetGone()
{
    tree_fixture f;
    results_model model(&f.points);
    model.set_root(static_cast<main_model_item*>(f.tree.item(0)));
    kvr::scr::spec* spectrum = model.spec_at(at(model, "0.0.0.0.0"));
    // Removes the sets behind the model's back. The set rows remain, so their row numbers no
    // longer match any set in the spectrum.
    spectrum->clear_harms_sets();
    QCOMPARE(spectrum->harms_sets_count(), 0);
    QSignalSpy show(&model, &results_model::show_spec);
    // The row still takes the check although there is no set 1 to change, and the state again does
    // not go up.
    QVERIFY(model.setData(at(model, "0.0.0.0.0.1"), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(stateAt(model, "0.0.0.0.0"), int(Qt::Unchecked));
    QCOMPARE(stateAt(model, "0.0.0.0"), int(Qt::Unchecked));
    QCOMPARE(show.size(), 0);
}

void tst_results_model::replacedDebugInfo()
{
    tree_fixture f;
    results_model model(&f.points);
    model.set_root(static_cast<main_model_item*>(f.tree.item(0)));
    QVERIFY(model.setData(at(model, "0.0.0.0"), Qt::Checked, Qt::CheckStateRole));
    // The raw pointers serve for address comparison only once the spectra are gone; the QPointer
    // below tells when that happens.
    const QList<kvr::scr::spec*> before = f.p1->getDebugInfo().values().first();
    QPointer<kvr::scr::spec> first = before.first();

    // The node replaces its debug information: the shown spectra die next turn.
    const stored_result row = f.records.value(f.p1);
    // The same record uuid is used, so the new list takes the place of A, B and C in the node,
    // while the model keeps its old rows.
    f.p1->setDebugInfo(QUuid::fromString(row.record), row.recordOptions, debugWith({"E"}));
    QCOMPARE(model.spec_at(at(model, "0.0.0.0.0")), before.first()); // still alive this turn
    // Runs the pending deletions, which would otherwise wait for the event loop.
    points_test::flushDeferred();
    QVERIFY(first.isNull());
    for (int i = 0; i < 3; ++i) {
        const QModelIndex dead = at(model, QStringLiteral("0.0.0.0.%1").arg(i));
        QVERIFY(!model.spec_at(dead));
        // A spectrum row whose spectrum has died reports address 0, which differs from the invalid
        // variant given by rows that never had one.
        QCOMPARE(dead.data(results_model::spectrumRole), QVariant(quint64(0)));
    }

    // Created after the record was checked, so its three show signals are not counted. From here
    // on no action on the dead rows may emit.
    QSignalSpy show(&model, &results_model::show_spec);
    QSignalSpy hide(&model, &results_model::hide_spec);
    QVERIFY(model.setData(at(model, "0.0.0.0"), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(model.setData(at(model, "0.0.0.0.1"), Qt::Checked, Qt::CheckStateRole));
    // The sets of a dead spectrum change nothing either.
    QVERIFY(model.setData(at(model, "0.0.0.0.1.1"), Qt::Checked, Qt::CheckStateRole));
    model.clear_specs(model.item(0));
    QCOMPARE(show.size(), 0);
    QCOMPARE(hide.size(), 0);

    // Rebuilt, the tree shows the new spectrum.
    model.set_root(static_cast<main_model_item*>(f.tree.item(0)));
    QCOMPARE(at(model, "0.0.0.0.0").data().toString(), QStringLiteral("E"));
    QVERIFY(model.setData(at(model, "0.0.0.0.0"), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(spied(show), QList<kvr::scr::spec*>{f.p1->getDebugInfo().values().first().first()});
}

void tst_results_model::treeClearedUnderModel()
{
    tree_fixture f;
    results_model model(&f.points);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.set_root(static_cast<main_model_item*>(f.tree.item(0)));
    // Adds a second top-level row whose spectrum does not come from a node, as a contrast: it has
    // to outlive the clearing of the tree.
    model.add_spec_items(QJsonArray{QJsonObject{{"debugJSON", debugWith({"own"})}}});
    QVERIFY(model.setData(at(model, "0"), Qt::Checked, Qt::CheckStateRole));

    // Synchronisation rebuilds the object tree: every node spectrum dies now.
    f.tree.clear();
    for (const char* path : {"0.0.0.0.0", "0.0.0.0.1", "0.0.0.0.2", "0.0.1.0.0"}) {
        QVERIFY(!model.spec_at(at(model, path)));
        QCOMPARE(at(model, path).data(results_model::spectrumRole), QVariant(quint64(0)));
    }
    // Path "1.0" is the spectrum of the added result, untouched by the tree.
    QVERIFY(model.spec_at(at(model, "1.0")));

    QSignalSpy show(&model, &results_model::show_spec);
    QSignalSpy hide(&model, &results_model::hide_spec);
    QVERIFY(model.setData(at(model, "0"), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(model.setData(at(model, "0.0.1.0"), Qt::Checked, Qt::CheckStateRole));
    model.clear_specs(model.item(0));
    QCOMPARE(show.size(), 0);
    QCOMPARE(hide.size(), 0);
    model.clear();
    points_test::flushDeferred();
}

void tst_results_model::clearSpecsOfNodeRows()
{
    tree_fixture f;
    results_model model(&f.points);
    model.set_root(static_cast<main_model_item*>(f.tree.item(0)));
    // One spectrum is checked under each point, A of P-01 and D of P-02, to show that clearing one
    // point leaves the other alone.
    QVERIFY(model.setData(at(model, "0.0.0.0.0"), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model.setData(at(model, "0.0.1.0.0"), Qt::Checked, Qt::CheckStateRole));
    const QList<kvr::scr::spec*> spectra = f.p1->getDebugInfo().values().first();
    QList<QPointer<kvr::scr::spec>> watched;
    for (kvr::scr::spec* spectrum : spectra)
        watched.append(spectrum);

    QSignalSpy hide(&model, &results_model::hide_spec);
    model.clear_specs(model.itemFromIndex(at(model, "0.0.0")));
    // Only the checked one is hidden; the node keeps all three.
    QCOMPARE(spied(hide), QList<kvr::scr::spec*>{spectra.first()});
    // Gives any deferred deletion the chance to run; without it the following checks would pass
    // even if the spectra had been scheduled for deletion.
    points_test::flushDeferred();
    for (const QPointer<kvr::scr::spec>& spectrum : watched)
        QVERIFY(!spectrum.isNull());
    QCOMPARE(model.spec_at(at(model, "0.0.0.0.0")), spectra.first());
    QCOMPARE(f.p1->getDebugInfo().values().first(), spectra);

    // The whole tree, twice: nothing is freed, the node deletes its own once.
    model.clear_specs(model.item(0));
    model.clear_specs(model.item(0));
    // One signal came from clearing P-01. Each of the two calls on the whole tree then hides both
    // A and D, as their rows stay checked and their spectra live: 1 + 2 * 2 = 5.
    QCOMPARE(hide.size(), 1 + 2 * 2);
    // Dropping the rows must not delete spectra that belong to a node.
    model.clear();
    points_test::flushDeferred();
    for (const QPointer<kvr::scr::spec>& spectrum : watched)
        QVERIFY(!spectrum.isNull());
}

void tst_results_model::clearSpecsOfResultRows()
{
    results_model model(nullptr);
    const QList<QModelIndex> made =
        model.add_spec_items(QJsonArray{QJsonObject{{"debugJSON", debugWith({"A", "B"})},
                                                    {"recordOptions", QJsonObject{{"playerRate", 100}}}},
                                        QJsonObject{{"debugJSON", debugWith({"C"})}}});
    // The first result takes entries 0 to 8 with its spectra at 1 and 5; the second has its record
    // at 9 and its spectrum at 10.
    const QModelIndex a = made.at(1);
    const QModelIndex b = made.at(5);
    const QModelIndex c = made.at(10);
    QPointer<kvr::scr::spec> sa = model.spec_at(a);
    QPointer<kvr::scr::spec> sb = model.spec_at(b);
    QPointer<kvr::scr::spec> sc = model.spec_at(c);
    QPointer<QObject> channelA = sa->parent();
    QVERIFY(sa && sb && sc && channelA);
    // Only B is checked, so clearing its record has to hide B and stay silent about A.
    QVERIFY(model.setData(b, Qt::Checked, Qt::CheckStateRole));

    QSignalSpy hide(&model, &results_model::hide_spec);
    QSignalSpy show(&model, &results_model::show_spec);
    // Releases the spectra but keeps the rows, which is why the plain indexes in made can still be
    // used afterwards.
    model.clear_specs(model.itemFromIndex(made.at(0)));
    QCOMPARE(spied(hide), QList<kvr::scr::spec*>{sb.data()});
    // Released: no row hands them out, the channels go next turn.
    QVERIFY(!model.spec_at(a));
    QVERIFY(!model.spec_at(b));
    // C belongs to the other record and has to stay.
    QCOMPARE(model.spec_at(c), sc.data());
    points_test::flushDeferred();
    QVERIFY(sa.isNull() && sb.isNull() && channelA.isNull());
    QVERIFY(!sc.isNull());

    // With its spectra released, the record row can still be checked and cleared again, but
    // neither call emits: hide remains at the one signal for B.
    QVERIFY(model.setData(made.at(0), Qt::Checked, Qt::CheckStateRole));
    model.clear_specs(model.itemFromIndex(made.at(0)));
    QCOMPARE(show.size(), 0);
    QCOMPARE(hide.size(), 1);

    // clear() releases what is left, once.
    model.clear();
    points_test::flushDeferred();
    QVERIFY(sc.isNull());
}

void tst_results_model::clearAndDestructionRelease()
{
    // Declared outside the block so that they outlive the model and can tell whether its
    // destructor released the objects.
    QPointer<kvr::scr::spec> spectrum;
    QPointer<QObject> channel;
    {
        results_model model(nullptr);
        const QList<QModelIndex> made =
            model.add_spec_items(QJsonArray{QJsonObject{{"debugJSON", debugWith({"A"})}}});
        // Checks the record so that its spectrum counts as shown when clear() runs.
        QVERIFY(model.setData(made.at(0), Qt::Checked, Qt::CheckStateRole));
        spectrum = model.spec_at(made.at(1));
        channel = spectrum->parent();
        QSignalSpy hide(&model, &results_model::hide_spec);
        model.clear();
        QCOMPARE(hide.size(), 0); // no hide_spec for spectra cleared while shown
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!spectrum.isNull()); // deferred
        points_test::flushDeferred();
        QVERIFY(spectrum.isNull() && channel.isNull());

        model.add_spec_items(QJsonArray{QJsonObject{{"debugJSON", debugWith({"B"})}}});
        // The indexes in made refer to rows removed by clear(), so the new spectrum is looked up
        // afresh.
        spectrum = model.spec_at(model.index(0, 0, model.index(0, 0)));
        channel = spectrum->parent();
    }
    // The model is already destroyed here; what it released may still be waiting for deletion
    // until this call.
    points_test::flushDeferred();
    QVERIFY(spectrum.isNull() && channel.isNull());
}

void tst_results_model::resultWithoutRate()
{
    results_model model(nullptr);
    const QList<QModelIndex> made = model.add_spec_items(
        QJsonArray{QJsonObject{{"debugJSON", debugWith({"A"})}, {"recordOptions", QJsonObject()}}});
    QCOMPARE(made.size(), 1 + 1 + 3);
    kvr::scr::spec* spectrum = model.spec_at(made.at(1));
    QVERIFY(spectrum);
    // Without a playerRate the rate reads as 0, and the spectrum is built nevertheless.
    QCOMPARE(spectrum->parent()->property("rate").toDouble(), 0.0);
    QCOMPARE(spectrum->name(), QStringLiteral("A"));
    QVERIFY(model.setData(made.at(1), Qt::Checked, Qt::CheckStateRole));
    // The spectrum is the record's only child, so checking it makes the record fully checked.
    QCOMPARE(made.at(0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

// Supplies main() with an application object and runs the slots. The moc file has to be included
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_results_model)
#include "tst_results_model.moc"
