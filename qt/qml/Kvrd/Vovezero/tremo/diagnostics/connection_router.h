#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// ConnectionRouter (a singleton of Kvrd.Vovezero): the paths of the
// connections of the diagnostic node canvas, in scene units.
//
// A connection runs from the centre of its source's output port, on the
// source card's right edge, to the centre of its target's input port, on the
// target card's left edge, as one cubic curve that leaves and enters
// horizontally: control points (start.x + bend, start.y) and
// (end.x - bend, end.y), bend = max(42, 0.45 |end.x - start.x|).
//
// When that curve would pass over a port other than its own two (it would
// then read as two connections meeting at that port: a wire from card 1 to
// card 3 straight through the ports of card 2 between them reads as
// 1 -> 2 -> 3), or would leave the scene at its left or top edge (a wire back
// to a card at the left swings out beyond it), the connection takes a lane
// instead: a level run above or below the cards in its way, joined to both
// ports by curves of the same kind, an S-turn where the lane runs on to the
// right and a C-turn where it runs back to the left. Lanes are tried from the
// nearest one outwards; the first that keeps inside the scene, passes no port
// and crosses no card wins, else the one that keeps inside, then passes the
// fewest ports, then crosses the fewest cards, then is shortest. A lane
// between two rows of cards is centred in the gap. A connection that no lane
// routes better keeps its curve.
//
// Pure functions; the object holds no state.
namespace vovezero {

class ConnectionRouter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // A card: its rectangle and the number of its input and output rows.
    struct Card
    {
        QRectF rect;
        int inputs = 0;
        int outputs = 0;
    };
    // A connection: card and row indices of its output and input.
    struct Link
    {
        int source = -1;
        int output = 0;
        int target = -1;
        int input = 0;
    };
    // The port rows: the centre of the first row below the card's top and
    // the distance between rows.
    struct PortRows
    {
        qreal first = 65;
        qreal pitch = 28;
    };
    // A path: its start and its cubic segments, three points each (two
    // control points and the segment's end); `direct` for the single curve.
    // An empty path for a link whose cards do not exist.
    struct Route
    {
        QPointF start;
        QList<QPointF> segments;
        bool direct = true;
        QRectF bounds;
    };

    explicit ConnectionRouter(QObject* parent = nullptr);

    static QList<Route> routes(const QList<Card>& cards, const QList<Link>& links, PortRows rows);

    // The script face: cards as maps {x, y, width, height, inputs, outputs},
    // links as maps {source, output, target, input}; one map {path, direct,
    // left, top, right, bottom} per link, path = [x0, y0] followed by
    // [c1x, c1y, c2x, c2y, x, y] per segment, empty for a link whose cards do
    // not exist. A row index below 0 counts as 0.
    Q_INVOKABLE QVariantList route(const QVariantList& cards, const QVariantList& links, qreal firstRow,
                                   qreal rowPitch) const;
};

} // namespace vovezero
