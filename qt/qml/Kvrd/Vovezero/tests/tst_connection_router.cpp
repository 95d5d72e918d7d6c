// The paths of the node canvas's connections (ConnectionRouter) on schemes laid
// out as the builder places blocks (three to a row, 300 apart, rows 150
// apart): a connection whose single curve is clear keeps it exactly; one
// whose curve would cross another card's port or leave the scene is routed
// clear of every port but its own two and inside the scene, still leaving and
// entering its ports level and entering from the left. The paths are checked
// against the ports by dense sampling of their own, not the router's.

#include "../tremo/diagnostics/connection_router.h"

#include <QtTest>

#include <cmath>

using namespace vovezero;
using Card = ConnectionRouter::Card;
using Link = ConnectionRouter::Link;
using Route = ConnectionRouter::Route;

Q_DECLARE_METATYPE(Card)
Q_DECLARE_METATYPE(Link)

namespace {

constexpr qreal kFirstRow = 65;
constexpr qreal kPitch = 28;
constexpr qreal kCardWidth = 252;

// A card as the canvas lays it out: 58 + 28 rows high (60 without ports).
Card card(qreal x, qreal y, int inputs, int outputs)
{
    const int rows = std::max(inputs, outputs);
    return {QRectF(x, y, kCardWidth, rows == 0 ? 60 : 58 + 28 * rows), inputs, outputs};
}

// The n-th block's grid place in the builder.
QPointF gridPlace(int n)
{
    return {36.0 + (n % 3) * 300, 36.0 + (n / 3) * 150};
}

QPointF inputAt(const Card& c, int row)
{
    return {c.rect.left(), c.rect.top() + kFirstRow + kPitch * row};
}

QPointF outputAt(const Card& c, int row)
{
    return {c.rect.right(), c.rect.top() + kFirstRow + kPitch * row};
}

QPointF cubicAt(QPointF p0, QPointF p1, QPointF p2, QPointF p3, qreal t)
{
    const qreal u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// Points every few hundredths of each segment.
QList<QPointF> sampled(const Route& route)
{
    QList<QPointF> points{route.start};
    QPointF from = route.start;
    for (qsizetype k = 0; k + 2 < route.segments.size(); k += 3) {
        for (int i = 1; i <= 400; ++i)
            points.push_back(
                cubicAt(from, route.segments[k], route.segments[k + 1], route.segments[k + 2], i / 400.0));
        from = route.segments[k + 2];
    }
    return points;
}

// What is wrong with a route, or empty: the nearest foreign port (every port
// but the link's own two) must stay 9 away (a port's radius 7 and half a
// highlighted wire's width 2), every point inside the scene, and the ends must
// be the ports, left and entered level, entered from the left.
QString fault(const QList<Card>& cards, const Link& link, const Route& route)
{
    const QPointF s = outputAt(cards[link.source], link.output);
    const QPointF e = inputAt(cards[link.target], link.input);
    if (route.start != s || route.segments.isEmpty() || route.segments.last() != e)
        return QStringLiteral("ends elsewhere");
    if (route.segments.first().y() != s.y() || route.segments[route.segments.size() - 2].y() != e.y() ||
        route.segments[route.segments.size() - 2].x() >= e.x())
        return QStringLiteral("not level at its ends");
    const QList<QPointF> points = sampled(route);
    for (const QPointF& p : points) {
        if (p.x() < 2 || p.y() < 2)
            return QStringLiteral("leaves the scene at (%1, %2)").arg(p.x()).arg(p.y());
    }
    for (int k = 0; k < cards.size(); ++k) {
        for (int input = 0; input < 2; ++input) {
            const int count = input ? cards[k].inputs : cards[k].outputs;
            for (int row = 0; row < count; ++row) {
                if ((input && k == link.target && row == link.input) ||
                    (!input && k == link.source && row == link.output))
                    continue;
                const QPointF port = input ? inputAt(cards[k], row) : outputAt(cards[k], row);
                for (const QPointF& p : points) {
                    if (std::hypot(p.x() - port.x(), p.y() - port.y()) < 9)
                        return QStringLiteral("passes over the %1 %2 of card %3")
                            .arg(input ? QStringLiteral("input") : QStringLiteral("output"))
                            .arg(row)
                            .arg(k + 1);
                }
            }
        }
    }
    return {};
}

Route routeOf(const QList<Card>& cards, const Link& link)
{
    const QList<Route> routes = ConnectionRouter::routes(cards, {link}, {kFirstRow, kPitch});
    return routes.value(0);
}

} // namespace

class tst_connection_router : public QObject
{
    Q_OBJECT

private slots:
    // A clear single curve is kept with the bend of max(42, 0.45 |dx|).
    void clear_curve_kept_data()
    {
        QTest::addColumn<QList<Card>>("cards");
        QTest::addColumn<int>("target");
        QTest::newRow("next card in the row") << QList<Card>{card(36, 36, 1, 1), card(336, 36, 1, 1)} << 1;
        QTest::newRow("down a row and across")
            << QList<Card>{card(36, 36, 1, 1), card(336, 36, 0, 0), card(636, 186, 1, 1)} << 2;
        QTest::newRow("close gap takes 42") << QList<Card>{card(20, 20, 1, 1), card(300, 200, 1, 1)} << 1;
    }

    void clear_curve_kept()
    {
        QFETCH(QList<Card>, cards);
        QFETCH(int, target);
        const Route route = routeOf(cards, {0, 0, target, 0});
        QVERIFY(route.direct);
        QCOMPARE(route.segments.size(), 3);
        const QPointF s = outputAt(cards[0], 0), e = inputAt(cards[target], 0);
        const qreal bend = std::max(42.0, 0.45 * std::abs(e.x() - s.x()));
        QCOMPARE(route.start, s);
        QCOMPARE(route.segments[0], s + QPointF(bend, 0));
        QCOMPARE(route.segments[1], e - QPointF(bend, 0));
        QCOMPARE(route.segments[2], e);
    }

    // Curves that crossed ports or left the scene, routed clear.
    void routed_clear_data()
    {
        QTest::addColumn<QList<Card>>("cards");
        QTest::addColumn<Link>("link");
        // 1 -> 3 straight through both ports of 2 between them.
        QTest::newRow("past the card between")
            << QList<Card>{card(36, 36, 0, 1), card(336, 36, 1, 1), card(636, 36, 1, 1)} << Link{0, 0, 2, 0};
        // The same row at the scene's top edge: no lane above it.
        QTest::newRow("past the card between at the top edge")
            << QList<Card>{card(12, 12, 0, 1), card(312, 12, 1, 1), card(612, 12, 1, 1)} << Link{0, 0, 2, 0};
        // 3 -> the output block in the next row, back at the left.
        QTest::newRow("back to the output below")
            << QList<Card>{card(36, 36, 0, 1), card(336, 36, 1, 1), card(636, 36, 1, 1), card(36, 186, 2, 0)}
            << Link{2, 0, 3, 0};
        QTest::newRow("back to a card at the left edge")
            << QList<Card>{card(12, 300, 3, 1), card(400, 20, 1, 1)} << Link{1, 0, 0, 0};
        QTest::newRow("back to a middle input in the left column")
            << QList<Card>{card(36, 300, 3, 1), card(400, 20, 1, 1)} << Link{1, 0, 0, 1};
        QTest::newRow("back into the same row")
            << QList<Card>{card(36, 36, 1, 1), card(336, 36, 1, 1), card(636, 36, 1, 1)} << Link{2, 0, 0, 0};
        // 1 -> 6 past 2 (beside 1) and 5 (below 2): tall cards, 8 between rows.
        // A card stored a million pixels away: the router's grids stay small.
        QTest::newRow("past the card between, a card far away")
            << QList<Card>{card(36, 36, 0, 1), card(336, 36, 1, 1), card(636, 36, 1, 1), card(1e6, 1e6, 1, 0)}
            << Link{0, 0, 2, 0};
        QTest::newRow("down past tall cards")
            << QList<Card>{card(36, 36, 0, 3),  card(336, 36, 3, 3),  card(636, 36, 3, 1),
                           card(36, 186, 3, 1), card(336, 186, 3, 3), card(636, 186, 3, 1)}
            << Link{0, 2, 5, 0};
    }

    void routed_clear()
    {
        QFETCH(QList<Card>, cards);
        QFETCH(Link, link);
        const QPointF s = outputAt(cards[link.source], link.output),
                      e = inputAt(cards[link.target], link.input);
        const qreal bend = std::max(42.0, 0.45 * std::abs(e.x() - s.x()));
        Route plain;
        plain.start = s;
        plain.segments = {s + QPointF(bend, 0), e - QPointF(bend, 0), e};
        QVERIFY2(!fault(cards, link, plain).isEmpty(), "the single curve is at fault here");
        const Route route = routeOf(cards, link);
        QVERIFY(!route.direct);
        QCOMPARE(fault(cards, link, route), QString());
        for (const QPointF& p : sampled(route))
            QVERIFY(route.bounds.adjusted(-0.01, -0.01, 0.01, 0.01).contains(p));
    }

    // Every connection between blocks at the builder's grid places, from
    // every output row to every input row, routes clear: nine blocks of one
    // to three rows each.
    void grid_schemes_route_clear()
    {
        QList<Card> cards;
        for (int n = 0; n < 9; ++n) {
            const QPointF at = gridPlace(n);
            cards.push_back(card(at.x(), at.y(), 1 + n % 3, 1 + (n / 3) % 3));
        }
        QList<Link> links;
        for (int from = 0; from < cards.size(); ++from) {
            for (int to = 0; to < cards.size(); ++to) {
                if (from == to)
                    continue;
                for (int output = 0; output < cards[from].outputs; ++output) {
                    for (int input = 0; input < cards[to].inputs; ++input)
                        links.push_back({from, output, to, input});
                }
            }
        }
        const QList<Route> routes = ConnectionRouter::routes(cards, links, {kFirstRow, kPitch});
        QCOMPARE(routes.size(), links.size());
        QStringList faults;
        for (qsizetype i = 0; i < links.size(); ++i) {
            const QString problem = fault(cards, links[i], routes[i]);
            if (!problem.isEmpty())
                faults << QStringLiteral("%1.%2 -> %3.%4: %5")
                              .arg(links[i].source + 1)
                              .arg(links[i].output)
                              .arg(links[i].target + 1)
                              .arg(links[i].input)
                              .arg(problem);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 12).join(QLatin1Char('\n'))));
    }

    // The script face reads maps as the canvas hands them and answers flat
    // paths; links to cards that do not exist answer empty paths.
    void script_face()
    {
        ConnectionRouter router;
        const QVariantList cards{
            QVariantMap{
                {"x", 36}, {"y", 36}, {"width", kCardWidth}, {"height", 86}, {"inputs", 0}, {"outputs", 1}},
            QVariantMap{
                {"x", 336}, {"y", 36}, {"width", kCardWidth}, {"height", 86}, {"inputs", 1}, {"outputs", 1}},
            QVariantMap{
                {"x", 636}, {"y", 36}, {"width", kCardWidth}, {"height", 86}, {"inputs", 1}, {"outputs", 1}}};
        const QVariantList links{QVariantMap{{"source", 0}, {"output", 0}, {"target", 2}, {"input", 0}},
                                 QVariantMap{{"source", 0}, {"output", -3}, {"target", 1}, {"input", 0}},
                                 QVariantMap{{"source", 0}, {"target", 7}},
                                 QVariantMap{{"source", "x"}, {"target", 1}}};
        const QVariantList answer = router.route(cards, links, kFirstRow, kPitch);
        QCOMPARE(answer.size(), 4);
        const QList<Route> expected =
            ConnectionRouter::routes({card(36, 36, 0, 1), card(336, 36, 1, 1), card(636, 36, 1, 1)},
                                     {{0, 0, 2, 0}, {0, 0, 1, 0}}, {kFirstRow, kPitch});
        for (int i = 0; i < 2; ++i) {
            const QVariantMap map = answer[i].toMap();
            const QVariantList path = map.value("path").toList();
            QCOMPARE(path.size(), 2 + 2 * expected[i].segments.size());
            QCOMPARE(QPointF(path[0].toDouble(), path[1].toDouble()), expected[i].start);
            for (qsizetype k = 0; k < expected[i].segments.size(); ++k)
                QCOMPARE(QPointF(path[2 + 2 * k].toDouble(), path[3 + 2 * k].toDouble()),
                         expected[i].segments[k]);
            QCOMPARE(map.value("direct").toBool(), expected[i].direct);
            QCOMPARE(map.value("left").toDouble(), expected[i].bounds.left());
            QCOMPARE(map.value("bottom").toDouble(), expected[i].bounds.bottom());
        }
        QCOMPARE(answer[0].toMap().value("direct").toBool(), false);
        QCOMPARE(answer[1].toMap().value("direct").toBool(), true);
        QVERIFY(answer[2].toMap().value("path").toList().isEmpty());
        QVERIFY(answer[3].toMap().value("path").toList().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_connection_router)
#include "tst_connection_router.moc"
