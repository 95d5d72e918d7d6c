/*
 * Turns line segments into coloured triangles. addSegment clips a segment, offsets it along its
 * normal and passes core, fringe and join through triangle to append, which flushes full chunks.
 * The end and offsets of the last drawn segment are kept for the next join. Vertices short of a
 * full chunk stay in the buffer for the caller.
 */
#include "polyline_builder.h"

#include "vovezero/charts/signal_polyline_item.h"

#include <cmath>

namespace {

uchar roundedByte(double value)
{
    return uchar(std::lround(value)); // half away from zero
}

} // namespace

PolylineBuilder::PolylineBuilder(QList<Vertex>& buffer, double coreHalfWidth, double outerHalfWidth,
                                 const QRectF& clip, const QColor& colour, FlushFunction flush, void* context)
    : m_buffer(buffer), m_core(coreHalfWidth), m_outer(outerHalfWidth), m_clip(clip),
      m_solid(colouredVertex(0, 0, colour, 1.0)), m_flush(flush), m_context(context)
{
}

PolylineBuilder::Vertex PolylineBuilder::colouredVertex(float x, float y, const QColor& colour,
                                                        double coverage)
{
    const QColor rgb = colour.toRgb();
    // Red 200 at alpha 0.5 and coverage 1 gives red 100 and alpha 128; coverage 0 gives all zeros.
    const double f = coverage * rgb.alphaF();
    Vertex v;
    v.set(x, y, roundedByte(rgb.red() * f), roundedByte(rgb.green() * f), roundedByte(rgb.blue() * f),
          roundedByte(255.0 * f));
    return v;
}

// Liang-Barsky on halved coordinates: the parameters are the same, and the
// differences of two finite values cannot overflow.
bool PolylineBuilder::clip(const QPointF& p, const QPointF& q, QPointF& a, QPointF& b) const
{
    const double dx = q.x() * 0.5 - p.x() * 0.5;
    const double dy = q.y() * 0.5 - p.y() * 0.5;
    double t0 = 0;
    double t1 = 1;
    const auto edge = [&](double den, double num) {
        // den * t <= num keeps the point inside this edge.
        if (den == 0)
            return num >= 0;
        // A negative den means the segment is entering through this edge, which raises t0; a
        // positive one means leaving, which lowers t1.
        const double t = num / den;
        if (den < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        return true;
    };
    // With x limits 0 and 100, a line from x = -50 to 150 gets t0 = 0.25 and t1 = 0.75, so it is
    // cut to 0 and 100.
    if (!edge(-dx, p.x() * 0.5 - m_clip.left() * 0.5) || !edge(dx, m_clip.right() * 0.5 - p.x() * 0.5) ||
        !edge(-dy, p.y() * 0.5 - m_clip.top() * 0.5) || !edge(dy, m_clip.bottom() * 0.5 - p.y() * 0.5))
        return false;
    if (t0 > t1)
        return false;
    // Interpolated so that far ends cannot overflow; exact at t = 0 and t = 1.
    a = (1 - t0) * p + t0 * q;
    b = (1 - t1) * p + t1 * q;
    return true;
}

void PolylineBuilder::append(const QPointF& point, bool covered)
{
    Vertex v = covered ? m_solid : Vertex{};
    v.x = float(point.x());
    v.y = float(point.y());
    m_buffer.append(v);
    // Equality is enough because vertices arrive singly, but the flush must empty the buffer or
    // the size runs past the limit.
    if (m_buffer.size() == chunkVertices)
        m_flush(m_context);
}

void PolylineBuilder::triangle(const QPointF& a, bool ca, const QPointF& b, bool cb, const QPointF& c,
                               bool cc)
{
    append(a, ca);
    append(b, cb);
    append(c, cc);
}

void PolylineBuilder::addSegment(const QPointF& p, const QPointF& q)
{
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(q.x()) || !std::isfinite(q.y())) {
        m_chained = false;
        return;
    }
    QPointF a;
    QPointF b;
    if (!clip(p, q, a, b)) {
        m_chained = false;
        return;
    }
    const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
    // A repeated point draws nothing and leaves the chain intact, so its neighbours still join.
    if (!(length > 0) || !std::isfinite(length))
        return;
    const QPointF n(-(b.y() - a.y()) / length, (b.x() - a.x()) / length);
    const QPointF h = m_core * n;
    const QPointF o = m_outer * n;

    triangle(a + h, true, a - h, true, b + h, true);
    triangle(b + h, true, a - h, true, b - h, true);
    for (const double s : {-1.0, 1.0}) {
        triangle(a + s * h, true, a + s * o, false, b + s * h, true);
        triangle(b + s * h, true, a + s * o, false, b + s * o, false);
    }
    // The clipped start must also meet the last clipped end, so a line that leaves the rectangle
    // and re-enters elsewhere gets no join.
    if (m_chained && SignalPolylineItem::fuzzyEqual(m_lastEnd.x(), a.x()) &&
        SignalPolylineItem::fuzzyEqual(m_lastEnd.y(), a.y())) {
        const double cross = m_lastOuter.x() * o.y() - m_lastOuter.y() * o.x();
        // Picks the outer side of the bend: going right then down, the normals (0, 1) and (-1, 0)
        // give cross > 0, so s = -1 selects the upper right.
        const double s = cross > 0 ? -1.0 : 1.0;
        triangle(a, true, a + s * m_lastCore, true, a + s * h, true);
        triangle(a + s * m_lastCore, true, a + s * m_lastOuter, false, a + s * h, true);
        triangle(a + s * h, true, a + s * m_lastOuter, false, a + s * o, false);
    }
    m_chained = true;
    m_lastEnd = b;
    m_lastCore = h;
    m_lastOuter = o;
}
