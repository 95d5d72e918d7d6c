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
    ConvertedRoad(QJSEngine* engine, MarkerRouteSelection* target) : m_engine(engine), m_target(target) {}

    Q_INVOKABLE void setRoute(const QJSValue& rows, const QStringList& keys, const QStringList& parentKeys,
                              const QList<int>& flags)
    {
        m_target->setRoute(rows, plain(keys), plain(parentKeys), plain(flags));
    }

private:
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
    void listsReadAsConverted_data();
    void listsReadAsConverted();
};

void TestMarkerRouteSelection::listsReadAsConverted_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("parentKeys");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<int>("points");

    QTest::newRow("empty") << "[]"
                           << "[]"
                           << "[]" << 0;
    QTest::newRow("tree") << R"(["r", "r/a", "r/a/p", "r/b", "r/b/p"])"
                          << R"(["", "r", "r/a", "r", "r/b"])"
                          << "[0, 2, 1, 0, 3]" << 2;
    QTest::newRow("duplicate keys") << R"(["r", "r/p", "r", "r/p"])"
                                    << R"(["", "r", "", "r"])"
                                    << "[0, 1, 2, 1]" << 1;
    QTest::newRow("__proto__ keys") << R"(["__proto__", "constructor", "__proto__/p"])"
                                    << R"(["", "__proto__", "__proto__"])"
                                    << "[0, 1, 1]" << 2;
    QTest::newRow("numbers and nulls as keys") << "[1, 2.5, null, undefined, true]"
                                               << R"(["", 1, "1", 2.5, null])"
                                               << "[0, 1, 1, 1, 1]" << -1;
    QTest::newRow("holes") << R"((() => { const a = ["r", "r/p"]; a[4] = "r/q"; return a })())"
                           << R"((() => { const a = ["", "r"]; a[4] = "r"; return a })())"
                           << "[0, 1, 1, 1, 1]" << -1;
    QTest::newRow("flags of other kinds") << R"(["r", "r/p", "r/q", "r/s"])"
                                          << R"(["", "r", "r", "r"])"
                                          << R"([0, 1.5, "1", true])" << -1;
    QTest::newRow("lengths differ") << R"(["r", "r/p", "r/q"])"
                                    << R"(["", "r"])"
                                    << "[0, 1, 1, 1]" << 1;
    QTest::newRow("not lists") << R"("r")"
                               << "({ length: 1, 0: \"\" })"
                               << "null" << -1;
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
    auto* direct = new MarkerRouteSelection;
    auto* converted = new MarkerRouteSelection;
    const QJSValue directValue = engine.newQObject(direct);
    const QJSValue convertedValue = engine.newQObject(converted);
    const QJSValue keyList = engine.evaluate(keys);
    const QJSValue parentList = engine.evaluate(parentKeys);
    const QJSValue flagList = engine.evaluate(flags);
    QVERIFY(!keyList.isError() && !parentList.isError() && !flagList.isError());
    const QJSValue rows =
        engine.evaluate(QStringLiteral("Array.from({ length: 8 }, (_, i) => ({ row: i }))"));

    direct->setRoute(rows, keyList, parentList, flagList);
    ConvertedRoad road(&engine, converted);
    const QJSValue roadValue = engine.newQObject(&road);
    roadValue.property(QStringLiteral("setRoute"))
        .callWithInstance(roadValue, {rows, keyList, parentList, flagList});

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
        const QJSValue count =
            engine.evaluate(QStringLiteral("(s) => Object.keys(s.pointAncestorKeysByKey).length"));
        QCOMPARE(count.call({directValue}).toInt(), points);
    }
}

QTEST_GUILESS_MAIN(TestMarkerRouteSelection)
#include "tst_marker_route_selection.moc"
