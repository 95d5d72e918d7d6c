#include "connection_router.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace vovezero {

namespace {

// A port whose centre lies nearer than this to a wire's centre line is passed
// over: the output circle's radius (7), half the width of a highlighted wire
// (2) and a unit of air.
constexpr qreal kPortClearance = 10;
// No point of a path lies nearer than this to the scene's left or top edge
// (half the width of a highlighted wire).
constexpr qreal kSceneMargin = 2;
// A lane keeps this far from the card edges that give it.
constexpr qreal kLaneOffset = 16;
// Cards within this distance of a connection's horizontal span, and within
// kReachMargin above and below its ends, give lanes.
constexpr qreal kSpanMargin = 40;
constexpr qreal kReachMargin = 240;
// The most lanes tried for one connection, nearest first, and the further
// ones tried once a lane clear of ports and inside the scene is found.
constexpr std::size_t kMostLanes = 24;
constexpr int kLanesAfterClear = 4;
// The sideways reach of a C-turn's control points; the turn itself reaches
// three quarters of it.
constexpr qreal kTurnReach = 32;
// The widths of the S-turns tried, narrowest first.
constexpr qreal kTurnWidths[] = {24, 40};
// A gap between cards at most this high has its lane centred.
constexpr qreal kCentredGap = 160;
// The longest step between the points at which a path is checked.
constexpr qreal kSampleStep = 4;

struct Cubic
{
    QPointF p0, p1, p2, p3;
};

using Path = std::vector<Cubic>;

QPointF pointAt(const Cubic& c, qreal t)
{
    const qreal u = 1 - t;
    return u * u * u * c.p0 + 3 * u * u * t * c.p1 + 3 * u * t * t * c.p2 + t * t * t * c.p3;
}

Cubic straight(QPointF a, QPointF b)
{
    return {a, a + (b - a) / 3, a + 2 * (b - a) / 3, b};
}

qreal distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// How a path fares: whether it leaves the scene (where it is not drawn),
// ports passed over, cards crossed and its length; lower is better in that
// order.
struct Score
{
    int outside = 0;
    int ports = 0;
    int cards = 0;
    qreal length = 0;

    bool clear() const { return ports == 0 && outside == 0; }
    bool clean() const { return clear() && cards == 0; }
    // Worse than `other` already without the lengths: a walk that gets here
    // can stop.
    bool beyond(const Score& other) const
    {
        return std::tie(outside, ports, cards) > std::tie(other.outside, other.ports, other.cards);
    }
};

bool better(const Score& a, const Score& b)
{
    return std::tie(a.outside, a.ports, a.cards, a.length) < std::tie(b.outside, b.ports, b.cards, b.length);
}

// Items of a uniform grid over a bounded area by the cells that their boxes
// touch; a point outside the area finds nothing. The grid holds at most 256
// cells a side: cards stored far apart take larger cells, not more of them.
class Grid
{
public:
    Grid(const QRectF& area, qreal cell)
        : m_left(area.left()), m_top(area.top()),
          m_cell(std::max({cell, area.width() / 255, area.height() / 255})),
          m_columns(std::max<qint64>(1, qint64(std::ceil(area.width() / m_cell)) + 1)),
          m_rows(std::max<qint64>(1, qint64(std::ceil(area.height() / m_cell)) + 1)),
          m_cells(std::size_t(m_columns * m_rows))
    {
    }

    void insert(const QRectF& box, int item)
    {
        const qint64 left = std::max<qint64>(0, column(box.left())),
                     right = std::min(m_columns - 1, column(box.right()));
        const qint64 top = std::max<qint64>(0, row(box.top())),
                     bottom = std::min(m_rows - 1, row(box.bottom()));
        for (qint64 y = top; y <= bottom; ++y) {
            for (qint64 x = left; x <= right; ++x)
                m_cells[std::size_t(y * m_columns + x)].push_back(item);
        }
    }

    const std::vector<int>* at(QPointF p) const
    {
        const qint64 x = column(p.x()), y = row(p.y());
        if (x < 0 || y < 0 || x >= m_columns || y >= m_rows)
            return nullptr;
        const std::vector<int>& cell = m_cells[std::size_t(y * m_columns + x)];
        return cell.empty() ? nullptr : &cell;
    }

private:
    qint64 column(qreal x) const { return qint64(std::floor((x - m_left) / m_cell)); }
    qint64 row(qreal y) const { return qint64(std::floor((y - m_top) / m_cell)); }

    qreal m_left, m_top, m_cell;
    qint64 m_columns, m_rows;
    std::vector<std::vector<int>> m_cells;
};

// The area that holds every card and port, with room for the clearance.
QRectF sceneArea(const QList<ConnectionRouter::Card>& cards)
{
    QRectF area;
    for (const ConnectionRouter::Card& card : cards)
        area = area.isNull() ? card.rect : area.united(card.rect);
    return area.adjusted(-2 * kPortClearance, -2 * kPortClearance, 2 * kPortClearance, 2 * kPortClearance);
}

// The cards and their ports, indexed for the checks of one routing run.
class Scene
{
public:
    Scene(const QList<ConnectionRouter::Card>& cards, ConnectionRouter::PortRows rows)
        : m_cards(cards), m_rows(rows)
    {
        for (int k = 0; k < cards.size(); ++k) {
            const ConnectionRouter::Card& card = cards[k];
            m_firstInput.push_back(int(m_ports.size()));
            for (int i = 0; i < card.inputs; ++i)
                addPort(portAt(k, true, i));
            m_firstOutput.push_back(int(m_ports.size()));
            for (int i = 0; i < card.outputs; ++i)
                addPort(portAt(k, false, i));
            m_cardGrid.insert(card.rect, k);
        }
        m_portSeen.assign(m_ports.size(), 0);
        m_cardSeen.assign(std::size_t(cards.size()), 0);
    }

    const QList<ConnectionRouter::Card>& cards() const { return m_cards; }

    QPointF portAt(int card, bool input, int row) const
    {
        const QRectF& rect = m_cards[card].rect;
        return {input ? rect.left() : rect.right(),
                rect.top() + m_rows.first + m_rows.pitch * std::max(0, row)};
    }

    // The index of a port among all ports; -1 for a row the card lacks.
    int portIndex(int card, bool input, int row) const
    {
        const int count = input ? m_cards[card].inputs : m_cards[card].outputs;
        if (row < 0 || row >= count)
            return -1;
        return (input ? m_firstInput : m_firstOutput)[std::size_t(card)] + row;
    }

    // Walks the path in steps of at most kSampleStep and counts the ports
    // other than `own` and `other` that it passes over, whether it leaves the
    // scene, and the cards whose inside it enters. With a `limit`, the walk
    // stops as soon as the path fares worse than it (and answers so).
    Score score(const Path& path, int own, int other, const Score* limit = nullptr) const
    {
        ++m_stamp;
        Score score;
        QPointF previous = path.front().p0;
        for (const Cubic& c : path) {
            const qreal reach = distance(c.p0, c.p1) + distance(c.p1, c.p2) + distance(c.p2, c.p3);
            const int steps = std::max(4, int(std::ceil(reach / kSampleStep)));
            for (int i = 1; i <= steps; ++i) {
                const QPointF p = pointAt(c, qreal(i) / steps);
                score.length += distance(previous, p);
                previous = p;
                if (p.x() < kSceneMargin || p.y() < kSceneMargin)
                    score.outside = 1;
                if (const std::vector<int>* near = m_portGrid.at(p)) {
                    for (const int port : *near) {
                        if (port == own || port == other || m_portSeen[std::size_t(port)] == m_stamp)
                            continue;
                        if (distance(p, m_ports[std::size_t(port)]) < kPortClearance) {
                            m_portSeen[std::size_t(port)] = m_stamp;
                            ++score.ports;
                        }
                    }
                }
                if (const std::vector<int>* near = m_cardGrid.at(p)) {
                    for (const int card : *near) {
                        if (m_cardSeen[std::size_t(card)] == m_stamp)
                            continue;
                        if (m_cards[card].rect.adjusted(1, 1, -1, -1).contains(p)) {
                            m_cardSeen[std::size_t(card)] = m_stamp;
                            ++score.cards;
                        }
                    }
                }
                if (limit && score.beyond(*limit))
                    return score;
            }
        }
        return score;
    }

private:
    void addPort(QPointF p)
    {
        const int index = int(m_ports.size());
        m_ports.push_back(p);
        m_portGrid.insert(
            QRectF(p.x() - kPortClearance, p.y() - kPortClearance, 2 * kPortClearance, 2 * kPortClearance),
            index);
    }

    const QList<ConnectionRouter::Card>& m_cards;
    ConnectionRouter::PortRows m_rows;
    std::vector<QPointF> m_ports;
    std::vector<int> m_firstInput;
    std::vector<int> m_firstOutput;
    Grid m_portGrid{sceneArea(m_cards), 32};
    Grid m_cardGrid{sceneArea(m_cards), 64};
    mutable std::vector<quint32> m_portSeen;
    mutable std::vector<quint32> m_cardSeen;
    mutable quint32 m_stamp = 0;
};

// The single curve from the output at `s` to the input at `e`.
Path directPath(QPointF s, QPointF e)
{
    const qreal bend = std::max(42.0, std::abs(e.x() - s.x()) * 0.45);
    return {{s, s + QPointF(bend, 0), e - QPointF(bend, 0), e}};
}

// An S-turn from `a` into a level run at the height of `b` (or out of one),
// leaving and arriving horizontally, towards the right.
Cubic sTurn(QPointF a, QPointF b)
{
    const qreal half = (b.x() - a.x()) / 2;
    return {a, a + QPointF(half, 0), b - QPointF(half, 0), b};
}

// A lane at height `lane` that runs on to the right: an S-turn of width
// `turn` into it, the run, an S-turn out of it.
Path forwardPath(QPointF s, QPointF e, qreal lane, qreal turn)
{
    const qreal width = std::min(turn, (e.x() - s.x()) / 2);
    const QPointF a(s.x() + width, lane), b(e.x() - width, lane);
    Path path{sTurn(s, a)};
    if (b.x() - a.x() > 0.5)
        path.push_back(straight(a, b));
    path.push_back(sTurn(b, e));
    return path;
}

// A lane at height `lane` that runs back to the left: a C-turn out of the
// output into it, the run, a C-turn into the input. The input's turn reaches
// no further left than the scene's margin.
Path backwardPath(QPointF s, QPointF e, qreal lane)
{
    const qreal reach = std::clamp((e.x() - kSceneMargin - 0.5) / 0.75, 0.0, kTurnReach);
    const QPointF a(s.x(), lane), b(e.x(), lane);
    return {{s, s + QPointF(kTurnReach, 0), a + QPointF(kTurnReach, 0), a},
            straight(a, b),
            {b, b - QPointF(reach, 0), e - QPointF(reach, 0), e}};
}

// The lane heights to try for a connection from `s` to `e`: the heights of
// its ends and kLaneOffset above and below every card near its span, at
// least at the scene's margin, nearest to the two ends first.
std::vector<qreal> laneHeights(const Scene& scene, QPointF s, QPointF e)
{
    const qreal left = std::min(s.x(), e.x()) - kSpanMargin, right = std::max(s.x(), e.x()) + kSpanMargin;
    const qreal top = std::min(s.y(), e.y()) - kReachMargin, bottom = std::max(s.y(), e.y()) + kReachMargin;
    std::vector<qreal> lanes{s.y(), e.y()};
    for (const ConnectionRouter::Card& card : scene.cards()) {
        if (card.rect.right() < left || card.rect.left() > right || card.rect.bottom() < top ||
            card.rect.top() > bottom || card.rect.isEmpty())
            continue;
        lanes.push_back(card.rect.top() - kLaneOffset);
        lanes.push_back(card.rect.bottom() + kLaneOffset);
    }
    for (qreal& lane : lanes)
        lane = std::max(lane, kSceneMargin + 2);
    const auto cost = [&](qreal lane) {
        return std::abs(lane - s.y()) + std::abs(lane - e.y());
    };
    std::stable_sort(lanes.begin(), lanes.end(), [&](qreal a, qreal b) { return cost(a) < cost(b); });
    lanes.erase(
        std::unique(lanes.begin(), lanes.end(), [](qreal a, qreal b) { return std::abs(a - b) < 0.5; }),
        lanes.end());
    if (lanes.size() > kMostLanes)
        lanes.resize(kMostLanes);
    return lanes;
}

// The middle of the gap between the cards above and below `lane` across
// [left, right], when that gap is at most kCentredGap high; else `lane`.
qreal centredLane(const Scene& scene, qreal lane, qreal left, qreal right)
{
    qreal above = -1e300, below = 1e300;
    for (const ConnectionRouter::Card& card : scene.cards()) {
        if (card.rect.right() < left - kPortClearance || card.rect.left() > right + kPortClearance ||
            card.rect.isEmpty())
            continue;
        if (card.rect.bottom() <= lane)
            above = std::max(above, card.rect.bottom());
        else if (card.rect.top() >= lane)
            below = std::min(below, card.rect.top());
    }
    return below - above <= kCentredGap ? (above + below) / 2 : lane;
}

struct Candidate
{
    Path path;
    Score score;
    qreal lane = 0;
    qreal turn = 0;
};

Path lanePath(QPointF s, QPointF e, qreal lane, qreal turn)
{
    return e.x() >= s.x() ? forwardPath(s, e, lane, turn) : backwardPath(s, e, lane);
}

Path routeOne(const Scene& scene, QPointF s, QPointF e, int own, int other, bool* direct)
{
    Path path = directPath(s, e);
    const Score plain = scene.score(path, own, other);
    *direct = true;
    if (plain.clear())
        return path;
    const bool forward = e.x() >= s.x();
    std::vector<qreal> turns(std::begin(kTurnWidths), std::end(kTurnWidths));
    if (!forward)
        turns.resize(1);
    Candidate best;
    bool found = false;
    int afterClear = -1;
    for (const qreal lane : laneHeights(scene, s, e)) {
        // A lane back to the left at the height of an end would run back
        // over that end's card.
        if (!forward && (std::abs(lane - s.y()) < kPortClearance || std::abs(lane - e.y()) < kPortClearance))
            continue;
        for (const qreal turn : turns) {
            Candidate next{lanePath(s, e, lane, turn), {}, lane, turn};
            next.score = scene.score(next.path, own, other, found ? &best.score : nullptr);
            if (!found || better(next.score, best.score)) {
                best = std::move(next);
                found = true;
            }
            if (best.score.clean())
                break;
        }
        if (found && best.score.clean())
            break;
        if (afterClear < 0 && found && best.score.clear())
            afterClear = 0;
        else if (afterClear >= 0 && ++afterClear >= kLanesAfterClear)
            break;
    }
    if (!found ||
        !better(Score{best.score.outside, best.score.ports, 0, 0}, Score{plain.outside, plain.ports, 0, 0}))
        return path;
    if (best.score.clean()) {
        const qreal left = forward ? s.x() + best.turn : e.x(), right = forward ? e.x() - best.turn : s.x();
        const qreal centred = centredLane(scene, best.lane, left, right);
        if (std::abs(centred - best.lane) >= 0.5) {
            Path moved = lanePath(s, e, centred, best.turn);
            if (scene.score(moved, own, other).clean())
                best.path = std::move(moved);
        }
    }
    *direct = false;
    return best.path;
}

qreal finiteOr(const QVariant& value, qreal fallback)
{
    bool ok = false;
    const qreal number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}

int countOf(const QVariant& value)
{
    return std::max(0, int(std::clamp(finiteOr(value, 0), 0.0, 1e6)));
}

int indexOf(const QVariant& value)
{
    return int(std::clamp(finiteOr(value, -1), -1.0, 1e9));
}

} // namespace

ConnectionRouter::ConnectionRouter(QObject* parent) : QObject(parent) {}

QList<ConnectionRouter::Route> ConnectionRouter::routes(const QList<Card>& cards, const QList<Link>& links,
                                                        PortRows rows)
{
    const Scene scene(cards, rows);
    QList<Route> answer;
    answer.reserve(links.size());
    for (const Link& link : links) {
        Route route;
        if (link.source < 0 || link.source >= cards.size() || link.target < 0 ||
            link.target >= cards.size()) {
            route.direct = false;
            answer.push_back(route);
            continue;
        }
        const QPointF s = scene.portAt(link.source, false, link.output);
        const QPointF e = scene.portAt(link.target, true, link.input);
        const Path path = routeOne(scene, s, e, scene.portIndex(link.source, false, link.output),
                                   scene.portIndex(link.target, true, link.input), &route.direct);
        route.start = s;
        qreal left = s.x(), right = s.x(), top = s.y(), bottom = s.y();
        for (const Cubic& c : path) {
            for (const QPointF& p : {c.p1, c.p2, c.p3}) {
                route.segments.push_back(p);
                left = std::min(left, p.x());
                right = std::max(right, p.x());
                top = std::min(top, p.y());
                bottom = std::max(bottom, p.y());
            }
        }
        route.bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
        answer.push_back(route);
    }
    return answer;
}

QVariantList ConnectionRouter::route(const QVariantList& cards, const QVariantList& links, qreal firstRow,
                                     qreal rowPitch) const
{
    QList<Card> plainCards;
    plainCards.reserve(cards.size());
    for (const QVariant& entry : cards) {
        const QVariantMap card = entry.toMap();
        plainCards.push_back({QRectF(finiteOr(card.value(QStringLiteral("x")), 0),
                                     finiteOr(card.value(QStringLiteral("y")), 0),
                                     std::max(0.0, finiteOr(card.value(QStringLiteral("width")), 0)),
                                     std::max(0.0, finiteOr(card.value(QStringLiteral("height")), 0))),
                              countOf(card.value(QStringLiteral("inputs"))),
                              countOf(card.value(QStringLiteral("outputs")))});
    }
    QList<Link> plainLinks;
    plainLinks.reserve(links.size());
    for (const QVariant& entry : links) {
        const QVariantMap link = entry.toMap();
        plainLinks.push_back({indexOf(link.value(QStringLiteral("source"))),
                              std::max(0, indexOf(link.value(QStringLiteral("output")))),
                              indexOf(link.value(QStringLiteral("target"))),
                              std::max(0, indexOf(link.value(QStringLiteral("input"))))});
    }
    const PortRows rows{std::isfinite(firstRow) ? firstRow : 65, std::isfinite(rowPitch) ? rowPitch : 28};
    QVariantList answer;
    answer.reserve(plainLinks.size());
    for (const Route& route : routes(plainCards, plainLinks, rows)) {
        QVariantList path;
        if (!route.segments.isEmpty()) {
            path.reserve(2 + 2 * route.segments.size());
            path << route.start.x() << route.start.y();
            for (const QPointF& p : route.segments)
                path << p.x() << p.y();
        }
        answer.push_back(QVariantMap{{QStringLiteral("path"), path},
                                     {QStringLiteral("direct"), route.direct},
                                     {QStringLiteral("left"), route.bounds.left()},
                                     {QStringLiteral("top"), route.bounds.top()},
                                     {QStringLiteral("right"), route.bounds.right()},
                                     {QStringLiteral("bottom"), route.bounds.bottom()}});
    }
    return answer;
}

} // namespace vovezero
