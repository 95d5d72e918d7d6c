// MarkerRouteSelection takes the route's key, parent key and flag lists as
// script arrays and reads plain ones in place: whatever the lists hold, the
// route it publishes is the one it makes from the same lists converted by
// the engine as a QStringList and a QList<int>.
#include "vovezero/charts/marker_route_selection.h"

#include <QJSEngine>
#include <QTest>

// The lists as the engine hands them to a QStringList and a QList<int>
// argument, passed on to the selection as plain script arrays.
class ConvertedRoad : public QObject
{
    Q_OBJECT

public:
    // Both pointers are borrowed, so the engine and the target selection must outlive this object.
    ConvertedRoad(QJSEngine* engine, MarkerRouteSelection* target) : m_engine(engine), m_target(target) {}

    // Has to be called through the script engine: the conversion to QStringList and QList<int>
    // happens while the engine binds the arguments, and a direct C++ call would bypass it.
    Q_INVOKABLE void setRoute(const QJSValue& rows, const QStringList& keys, const QStringList& parentKeys,
                              const QList<int>& flags)
    {
        m_target->setRoute(rows, plain(keys), plain(parentKeys), plain(flags));
    }

private:
    // Instantiated for QString and int, both of which QJSValue can be built from. The result has
    // no holes, getters or mixed kinds, whatever the script's list held.
    template <typename T>
    QJSValue plain(const QList<T>& list) const
    {
        QJSValue out = m_engine->newArray(quint32(list.size()));
        for (qsizetype i = 0; i < list.size(); ++i)
            out.setProperty(quint32(i), QJSValue(list[i]));
        return out;
    }

    QJSEngine* m_engine;
    MarkerRouteSelection* m_target;
};

class TestMarkerRouteSelection : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a _data slot with its test by name and runs the test once per row, so the two
    // must be renamed together.
    void listsReadAsConverted_data();
    void listsReadAsConverted();
    void expansionKeptAcrossRoutes_data();
    void expansionKeptAcrossRoutes();
};

void TestMarkerRouteSelection::listsReadAsConverted_data()
{
    // The three lists are script source rather than C++ values, so that a row can hold holes,
    // getters or things that are not arrays.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("parentKeys");
    QTest::addColumn<QString>("flags");
    // Number of keys expected in pointAncestorKeysByKey; -1 skips that check and leaves only the
    // comparison of the two selections.
    QTest::addColumn<int>("points");

    QTest::newRow("empty") << "[]"
                           << "[]"
                           << "[]" << 0;
    // The points are the rows with odd flags: r/a/p with 1 and r/b/p with 3 make 2, while flags 0
    // and 2 add none.
    QTest::newRow("tree") << R"(["r", "r/a", "r/a/p", "r/b", "r/b/p"])"
                          << R"(["", "r", "r/a", "r", "r/b"])"
                          << "[0, 2, 1, 0, 3]" << 2;
    // r/p is a point twice but is one key in the map, so the count is 1.
    QTest::newRow("duplicate keys") << R"(["r", "r/p", "r", "r/p"])"
                                    << R"(["", "r", "", "r"])"
                                    << "[0, 1, 2, 1]" << 1;
    // Names that a plain script object already inherits: assigning to __proto__ would set the
    // prototype instead of adding a key. The two points are constructor and __proto__/p.
    QTest::newRow("__proto__ keys") << R"(["__proto__", "constructor", "__proto__/p"])"
                                    << R"(["", "__proto__", "__proto__"])"
                                    << "[0, 1, 1]" << 2;
    QTest::newRow("numbers and nulls as keys") << "[1, 2.5, null, undefined, true]"
                                               << R"(["", 1, "1", 2.5, null])"
                                               << "[0, 1, 1, 1, 1]" << -1;
    // Assigning index 4 makes the length 5 and leaves indexes 2 and 3 absent, which is not the
    // same as holding undefined.
    QTest::newRow("holes") << R"((() => { const a = ["r", "r/p"]; a[4] = "r/q"; return a })())"
                           << R"((() => { const a = ["", "r"]; a[4] = "r"; return a })())"
                           << "[0, 1, 1, 1, 1]" << -1;
    QTest::newRow("flags of other kinds") << R"(["r", "r/p", "r/q", "r/s"])"
                                          << R"(["", "r", "r", "r"])"
                                          << R"([0, 1.5, "1", true])" << -1;
    // Three keys, two parents, four flags: only r/p is expected as a point, as r/q has no parent
    // entry.
    QTest::newRow("lengths differ") << R"(["r", "r/p", "r/q"])"
                                    << R"(["", "r"])"
                                    << "[0, 1, 1, 1]" << 1;
    QTest::newRow("not lists") << R"("r")"
                               << "({ length: 1, 0: \"\" })"
                               << "null" << -1;
    // Index 1 holds an accessor, so the key r/p is seen only if reading the element runs the
    // getter.
    QTest::newRow("a getter") << R"(Object.defineProperty(["r", ""], 1, { get: () => "r/p" }))"
                              << R"(["", "r"])"
                              << "[0, 1]" << -1;
}

void TestMarkerRouteSelection::listsReadAsConverted()
{
    QFETCH(QString, keys);
    QFETCH(QString, parentKeys);
    QFETCH(QString, flags);
    QFETCH(int, points);

    QJSEngine engine;
    // Neither selection has a parent, so newQObject hands them to the engine, which deletes them;
    // the test must not.
    auto* direct = new MarkerRouteSelection;
    auto* converted = new MarkerRouteSelection;
    const QJSValue directValue = engine.newQObject(direct);
    const QJSValue convertedValue = engine.newQObject(converted);
    const QJSValue keyList = engine.evaluate(keys);
    const QJSValue parentList = engine.evaluate(parentKeys);
    const QJSValue flagList = engine.evaluate(flags);
    // A script that throws evaluates to an error value, which would otherwise be passed on as if
    // it were a list.
    QVERIFY(!keyList.isError() && !parentList.isError() && !flagList.isError());
    // Eight rows outnumber the longest list, which has five entries. Each carries its own index,
    // so the digest shows which row a key was given, also when the key occurs twice.
    const QJSValue rows =
        engine.evaluate(QStringLiteral("Array.from({ length: 8 }, (_, i) => ({ row: i }))"));

    direct->setRoute(rows, keyList, parentList, flagList);
    ConvertedRoad road(&engine, converted);
    const QJSValue roadValue = engine.newQObject(&road);
    roadValue.property(QStringLiteral("setRoute"))
        .callWithInstance(roadValue, {rows, keyList, parentList, flagList});

    // Object.keys follows insertion order, so the digests differ if the keys come in another
    // order, not just if their values differ.
    const QJSValue digest = engine.evaluate(QStringLiteral(R"((selection) => {
        const rows = selection.routeRowsByKey, totals = selection.rowTotalPointCounts
        const points = selection.rowPointKeysByKey, ancestors = selection.pointAncestorKeysByKey
        return JSON.stringify(Object.keys(rows).map(key => [key, rows[key].row, totals[key], points[key]]))
               + JSON.stringify(Object.keys(ancestors).map(key => [key, ancestors[key]]))
    })"));
    const QString expected = digest.call({convertedValue}).toString();
    QCOMPARE(digest.call({directValue}).toString(), expected);
    // The points the route holds, where the lists are plain enough to know.
    if (points >= 0) {
        // Counting on one selection is enough, since the digests just compared list the same
        // ancestor keys.
        const QJSValue count =
            engine.evaluate(QStringLiteral("(s) => Object.keys(s.pointAncestorKeysByKey).length"));
        QCOMPARE(count.call({directValue}).toInt(), points);
    }
}

void TestMarkerRouteSelection::expansionKeptAcrossRoutes_data()
{
    // A script expression over the first route, where each row is [key, parent key, flag]; it is
    // pasted into the script in place of %1.
    QTest::addColumn<QString>("next");

    QTest::newRow("the same rows") << "route";
    // Moves each old row down by one, r from 0 to 1, so expansion carried over by position would
    // land on the wrong key.
    QTest::newRow("a row put first") << R"([["x", "", 2]].concat(route))";
    // Drops r/a and r/b/p: r/a/p now names a parent that is not in the route, and the rows after
    // r/a move up.
    QTest::newRow("rows taken out") << "route.filter((row, i) => i !== 1 && i !== 4)";
    // Children now come before their parents: r/c/p is row 0 and r is row 7.
    QTest::newRow("rows reversed") << "route.slice().reverse()";
    QTest::newRow("a key twice") << R"(route.concat([["r/a", "r", 0], ["r/new", "r", 0]]))";
    // Here r occurs twice, first under __proto__ and then with an empty parent, and __proto__
    // itself comes back at row 7.
    QTest::newRow("__proto__ keys") << R"([["__proto__", "", 2], ["r", "__proto__", 0]].concat(route))";
    QTest::newRow("no rows") << "[]";
}

// Each tab's expansion after a new route is the one the tab's keys give,
// whether the last route's rows stood where the new ones do or not.
void TestMarkerRouteSelection::expansionKeptAcrossRoutes()
{
    QFETCH(QString, next);

    QJSEngine engine;
    auto* carried = new MarkerRouteSelection;
    auto* fresh = new MarkerRouteSelection;
    const QJSValue carriedValue = engine.newQObject(carried);
    const QJSValue freshValue = engine.newQObject(fresh);
    const QJSValue routes = engine.evaluate(QStringLiteral(R"((() => {
        const route = [["r", "", 2], ["r/a", "r", 2], ["r/a/p", "r/a", 1], ["r/b", "r", 0], ["r/b/p", "r/b", 1],
                       ["__proto__", "r", 0], ["r/c", "r", 2], ["r/c/p", "r/c", 1]]
        const lists = rows => ({ rows: rows.map(row => ({ key: row[0] })), keys: rows.map(row => row[0]),
                                 parentKeys: rows.map(row => row[1]), flags: rows.map(row => row[2]) })
        return { first: lists(route), next: lists(%1), none: lists([]) }
    })())")
                                                .arg(next));
    QVERIFY2(!routes.isError(), qPrintable(routes.toString()));
    // Splits nothing itself: the script has already turned the row triples into the parallel lists
    // that setRoute takes.
    const auto take = [&](MarkerRouteSelection* selection, const QString& name) {
        const QJSValue lists = routes.property(name);
        selection->setRoute(lists.property(QStringLiteral("rows")), lists.property(QStringLiteral("keys")),
                            lists.property(QStringLiteral("parentKeys")),
                            lists.property(QStringLiteral("flags")));
    };
    // The same first route and toggles in both; the fresh one then has a
    // route without rows, so that nothing of the first route's rows is left.
    for (MarkerRouteSelection* selection : {carried, fresh}) {
        take(selection, QStringLiteral("first"));
        selection->rebuildViewModels(false);
        selection->toggleExpanded(0, 1);
        selection->toggleExpanded(2, 3);
        selection->toggleExpanded(2, 0);
    }
    take(fresh, QStringLiteral("none"));
    // Only this selection goes straight from the first route to the next one, so this is the step
    // where rows of the last route could be matched with new ones.
    take(carried, QStringLiteral("next"));
    take(fresh, QStringLiteral("next"));
    for (MarkerRouteSelection* selection : {carried, fresh})
        selection->rebuildViewModels(false);

    // Covers both the expansion kept by key and the view models built from it, for all three tabs,
    // so a stale model shows up even where the keyed state agrees.
    const QJSValue digest = engine.evaluate(QStringLiteral(R"((selection) => {
        const tabs = [selection.harmonicExpandedByKey, selection.harmonicBandExpandedByKey, selection.bandExpandedByKey]
        const models = [selection.harmonicRouteViewModel, selection.harmonicBandRouteViewModel,
                        selection.bandRouteViewModel]
        return JSON.stringify(tabs.map(tab => Object.keys(tab).map(key => [key, tab[key]])))
               + JSON.stringify(models.map(model => Array.from({ length: model.count }, (_, i) => model.get(i))))
    })"));
    const QString expected = digest.call({freshValue}).toString();
    // Guards against an empty comparison: without a false in the digest, two selections that had
    // both lost their toggles could still agree.
    QVERIFY(expected.contains(QLatin1String("false")));
    QCOMPARE(digest.call({carriedValue}).toString(), expected);
}

// No window is opened here, so a core application without a GUI is enough for the engine.
QTEST_GUILESS_MAIN(TestMarkerRouteSelection)
#include "tst_marker_route_selection.moc"
