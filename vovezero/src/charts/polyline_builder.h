#pragma once

// PolylineBuilder: the triangles of an antialiased polyline in item
// coordinates. Each segment is a solid core of half-width `core` with a fringe
// that fades to transparent over (outer - core) on either side, 18 vertices in
// all; a bend adds a bevel join of 9 vertices on its outer side. Segments are
// clipped to the clip rectangle first. Vertices carry the line colour
// premultiplied by alpha times coverage.
//
// The builder appends to a caller's buffer and calls the flush function each
// time the buffer holds `chunkVertices` vertices; the function takes the
// vertices and empties the buffer. Whole triangles only, so a chunk never
// splits one.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSGGeometry>

class PolylineBuilder
{
public:
    using Vertex = QSGGeometry::ColoredPoint2D;
    using FlushFunction = void (*)(void* context);

    static constexpr int chunkVertices = 32760;
    static constexpr int segmentVertices = 18;
    static constexpr int joinVertices = 9;

    PolylineBuilder(QList<Vertex>& buffer, double coreHalfWidth, double outerHalfWidth, const QRectF& clip,
                    const QColor& colour, FlushFunction flush, void* context);

    // The segment from p to q in item coordinates; it joins the previous one
    // when that ended where this one starts.
    void addSegment(const QPointF& p, const QPointF& q);
    // The next segment starts a new chain.
    void breakChain() { m_chained = false; }

    // Premultiplied colour bytes of a vertex of the given coverage.
    static Vertex colouredVertex(float x, float y, const QColor& colour, double coverage);

private:
    bool clip(const QPointF& p, const QPointF& q, QPointF& a, QPointF& b) const;
    void append(const QPointF& point, bool covered);
    void triangle(const QPointF& a, bool ca, const QPointF& b, bool cb, const QPointF& c, bool cc);

    QList<Vertex>& m_buffer;
    double m_core;
    double m_outer;
    QRectF m_clip;
    Vertex m_solid;
    FlushFunction m_flush;
    void* m_context;
    bool m_chained = false;
    QPointF m_lastEnd;
    QPointF m_lastCore;
    QPointF m_lastOuter;
};
