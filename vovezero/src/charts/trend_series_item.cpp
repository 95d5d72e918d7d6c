/*
 * Draws the trend chart's lines, dots and axis break marks as coloured triangles in the scene
 * graph. The setters copy script values into plain C++ members, and updatePaintNode works from
 * those copies alone, since it may run on the render thread where the script engine must not be
 * used. The setters shown here emit change signals but schedule no drawing; requestPaint() does
 * that. After a rebuild the counts of what was drawn are posted back to the item's own thread,
 * where painted() is emitted.
 */
#include "vovezero/charts/trend_series_item.h"

#include "annulus_geometry.h"
#include "polyline_builder.h"
#include "vovezero/charts/trend_layout.h"
#include "vovezero/charts/trend_packed_lists.h"

#include <QHash>
#include <QQuickWindow>
#include <QSGClipNode>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using vovezero::charts::TrendLayout;

namespace {

using Vertex = PolylineBuilder::Vertex;

constexpr double dotRadius = 3.5;
constexpr double exceedanceRadius = 5;
// Dash and gap lengths in item units; together they make a period of 10.
constexpr double dashOn = 6;
constexpr double dashOff = 4;

// Math.max and Math.min as the chart's script has them: NaN when either is,
// so that a point without a position is drawn nowhere rather than at a bound.
double scriptMax(double a, double b)
{
    // With a NaN, std::max would return its first argument, so the result would depend on the
    // order of the arguments.
    return std::isnan(a) || std::isnan(b) ? std::numeric_limits<double>::quiet_NaN() : std::max(a, b);
}

double scriptMin(double a, double b)
{
    return std::isnan(a) || std::isnan(b) ? std::numeric_limits<double>::quiet_NaN() : std::min(a, b);
}

// Vertices of triangles, written into geometry nodes under one parent, a
// chunk of at most PolylineBuilder::chunkVertices each.
struct VertexSink
{
    QSGNode* parent = nullptr;
    // PolylineBuilder is handed this same buffer, so lines and dots share chunks and are painted
    // in the order they were appended.
    QList<Vertex> buffer;

    // A plain function for PolylineBuilder to call back, with the sink itself as the context.
    static void flushSink(void* context) { static_cast<VertexSink*>(context)->flush(); }

    void flush()
    {
        if (buffer.isEmpty())
            return;
        const int count = int(buffer.size());
        auto* chunk = new QSGGeometryNode;
        // There are no indices: each three vertices in a row form a triangle, so a flush may only
        // fall between whole triangles.
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), count, 0,
                                         QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        // Copies raw bytes, so Vertex must keep the layout of ColoredPoint2D: two floats, then
        // four colour bytes.
        std::memcpy(geometry->vertexData(), buffer.constData(), size_t(count) * sizeof(Vertex));
        chunk->setGeometry(geometry);
        // With both ownership flags set, deleting the chunk frees its geometry and material;
        // updatePaintNode relies on this when it deletes the old children.
        chunk->setFlag(QSGNode::OwnsGeometry);
        chunk->setMaterial(new QSGVertexColorMaterial);
        chunk->setFlag(QSGNode::OwnsMaterial);
        parent->appendChildNode(chunk);
        buffer.clear();
    }

    // Room for `count` more vertices in the current chunk.
    void reserve(int count)
    {
        // Flushes before a shape rather than within it, which keeps its triangles together in one
        // chunk.
        if (buffer.size() + count > PolylineBuilder::chunkVertices)
            flush();
    }

    void settle()
    {
        if (buffer.size() >= PolylineBuilder::chunkVertices)
            flush();
    }

    // The colour argument is a ready vertex used as a template; its position is overwritten.
    void vertex(const QPointF& p, const Vertex& colour)
    {
        Vertex v = colour;
        v.x = float(p.x());
        v.y = float(p.y());
        buffer.append(v);
    }
};

// An annulus into the node's chunks, a chunk flushed when full after it.
void annulus(VertexSink& sink, const QPointF& centre, double inner, double outer, double fringe,
             const QColor& colour)
{
    vovezero::charts::appendAnnulus(sink, centre, inner, outer, fringe, colour);
    sink.settle();
}

// The dashes of a segment from p to q, its pattern starting at p.
template <typename F>
void dashes(const QPointF& p, const QPointF& q, F&& piece)
{
    const double length = std::hypot(q.x() - p.x(), q.y() - p.y());
    // Written as a negation so that a NaN length is rejected along with zero. An infinite length
    // must go too, as the loop would never end.
    if (!(length > 0) || !std::isfinite(length))
        return;
    const QPointF step = (q - p) / length;
    // For a length of 23 the pieces are 0 to 6, 10 to 16 and 20 to 23, the last one cut off at q.
    for (double t = 0; t < length; t += dashOn + dashOff)
        piece(p + t * step, p + std::min(length, t + dashOn) * step);
}

bool readBool(const QJSValue& value)
{
    return value.toBool();
}

QString readText(const QJSValue& value)
{
    return value.isUndefined() || value.isNull() ? QString() : value.toString();
}

} // namespace

TrendSeriesItem::TrendSeriesItem(QQuickItem* parent) : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode.
    setFlag(ItemHasContents);
}

TrendSeriesItem::~TrendSeriesItem() = default;

// FNV-1a taken over UTF-16 units instead of bytes, with 32-bit wraparound intended. Unlike qHash
// it has no seed that may vary between runs, so a tag keeps its palette colour.
quint32 TrendSeriesItem::stableTagHash(const QString& tag)
{
    quint32 hash = 2166136261u;
    for (const QChar c : tag) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

void TrendSeriesItem::setPoints(const QJSValue& value)
{
    m_pointsValue = value;
    m_points.clear();
    if (value.isObject()) {
        const QString x = QStringLiteral("x");
        const QString y = QStringLiteral("y");
        const QString tag = QStringLiteral("tag");
        const QString exceeded = QStringLiteral("hasExceedance");
        const QString state = QStringLiteral("stateColor");
        const quint32 n = value.property(QStringLiteral("length")).toUInt();
        m_points.reserve(n);
        TrendLayout::MidnightCache midnights;
        for (quint32 i = 0; i < n; ++i) {
            const QJSValue point = value.property(i);
            Point p;
            if (point.isObject()) {
                p.x = point.property(x).toNumber();
                p.y = point.property(y).toNumber();
                p.tag = readText(point.property(tag));
                p.exceeded = readBool(point.property(exceeded));
                // The colour is parsed for exceeded points alone. Empty or unreadable text leaves
                // it invalid, and painting then uses m_exceedanceColor.
                if (p.exceeded) {
                    const QString text = readText(point.property(state));
                    if (!text.isEmpty())
                        p.stateColor = QColor::fromString(text);
                }
            } else {
                // An entry that is no object still takes a slot, because offsets are matched to
                // points by index. Its NaN position keeps the dot from being drawn.
                p.x = p.y = std::numeric_limits<double>::quiet_NaN();
            }
            // Worked out once here, so painting can count the days between points without any date
            // arithmetic.
            p.midnight =
                std::isfinite(p.x) ? midnights.midnight(p.x) : std::numeric_limits<double>::quiet_NaN();
            m_points.append(p);
        }
    }
    emit pointsChanged();
}

void TrendSeriesItem::setXOffsets(const QJSValue& value)
{
    m_offsetsValue = value;
    m_offsets.clear();
    // A list marked by TrendTools::mark, such as the offsets of dayLayout, is taken over as
    // doubles; any other list is read element by element.
    if (const QList<double>* packed = vovezero::charts::TrendPackedLists::find(value)) {
        m_offsets = *packed;
    } else if (value.isObject()) {
        const quint32 n = value.property(QStringLiteral("length")).toUInt();
        m_offsets.reserve(n);
        for (quint32 i = 0; i < n; ++i)
            m_offsets.append(value.property(i).toNumber());
    }
    emit layoutChanged();
}

void TrendSeriesItem::setGaps(const QJSValue& value)
{
    m_gapsValue = value;
    m_gapCentres.clear();
    if (value.isObject()) {
        const QString centre = QStringLiteral("centreX");
        const quint32 n = value.property(QStringLiteral("length")).toUInt();
        for (quint32 i = 0; i < n; ++i) {
            const QJSValue gap = value.property(i);
            // Entries that are no objects are dropped without a placeholder, since nothing refers
            // to gaps by index.
            if (gap.isObject())
                m_gapCentres.append(gap.property(centre).toNumber());
        }
    }
    emit layoutChanged();
}

// Colours arrive as QColor or as text. Unreadable text is kept as an invalid colour, so the
// palette size, which decides the colour of each tag, does not change.
void TrendSeriesItem::setSeriesColors(const QVariantList& colours)
{
    m_seriesColorValues = colours;
    m_seriesColors.clear();
    for (const QVariant& colour : colours)
        m_seriesColors.append(colour.metaType() == QMetaType::fromType<QColor>()
                                  ? colour.value<QColor>()
                                  : QColor::fromString(colour.toString()));
    emit appearanceChanged();
}

void TrendSeriesItem::requestPaint()
{
    m_paintRequested = true;
    update();
}

QSGNode* TrendSeriesItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    // The scene graph may ask for a node without requestPaint(), and the existing one then serves
    // unchanged. With no old node everything is built whatever the flag says.
    if (oldNode && !m_paintRequested)
        return oldNode;
    m_paintRequested = false;
    QSGNode* root = oldNode ? oldNode : new QSGNode;
    while (QSGNode* child = root->firstChild()) {
        root->removeChildNode(child);
        delete child;
    }

    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // One device pixel in item units, at most 1: a ratio of 2 gives 0.5.
    const double pixel = ratio > 1 ? 1.0 / ratio : 1.0;
    // Half widths of the solid core and of the line with its soft edge. A width of 2 at ratio 2
    // gives 0.75 and 1.25, whose mean is the nominal half width of 1. Lines thinner than a pixel
    // have a core of 0.
    const double core = std::max((m_seriesWidth - pixel) / 2, 0.0);
    const double outer = core + pixel;

    // Break marks on the x axis, not clipped to the plot.
    VertexSink marks;
    marks.parent = root;
    {
        // Large enough that the builder cuts nothing off the marks in practice.
        const QRectF everywhere(-1e6, -1e6, 2e6, 2e6);
        PolylineBuilder builder(marks.buffer, core, outer, everywhere, m_axisColor, &VertexSink::flushSink,
                                &marks);
        const double b = m_plotTop + m_plotHeight;
        // Each gap gets two slanted strokes across the axis. With cx 100 and the plot's bottom at
        // 200 they run from (94, 205) to (98, 197) and from (101, 205) to (105, 197). Breaking the
        // chain keeps them from being joined.
        for (const double cx : m_gapCentres) {
            builder.breakChain();
            builder.addSegment(QPointF(cx - 6, b + 5), QPointF(cx - 2, b - 3));
            builder.breakChain();
            builder.addSegment(QPointF(cx + 1, b + 5), QPointF(cx + 5, b - 3));
        }
        marks.flush();
    }

    int segments = 0;
    int dashed = 0;
    int dots = 0;
    const qsizetype n = m_points.size();
    if (n > 0) {
        // Lines and dots hang under this node and are cut at the plot's edge; the marks above hang
        // from the root and may reach below the axis.
        auto* clip = new QSGClipNode;
        const QRectF plot(m_plotLeft, m_plotTop, m_plotWidth, m_plotHeight);
        clip->setIsRectangular(true);
        clip->setClipRect(plot);
        root->appendChildNode(clip);

        // Positions as the chart's pointX and pointY give them.
        QList<QPointF> at(n);
        // At least 1, so equal bounds do not divide by zero: a single time then lands on the left
        // edge before its offset.
        const double range = scriptMax(1.0, m_maximumX - m_minimumX);
        const double left = m_plotLeft + m_edgeInset;
        const double right = m_plotLeft + m_plotWidth - m_edgeInset;
        for (qsizetype i = 0; i < n; ++i) {
            const Point& p = m_points[i];
            const double offset = i < m_offsets.size() ? m_offsets[i] : 0.0;
            double x = m_plotLeft + (p.x - m_minimumX) / range * m_plotWidth + offset;
            // With insets wider than the plot there is no room to clamp into, so points go to the
            // middle: left 0, width 10 and inset 6 give bounds 6 and 4, and x 5.
            if (right < left)
                x = m_plotLeft + m_plotWidth / 2;
            else
                x = scriptMax(left, scriptMin(right, x));
            // Screen y grows downwards, so the minimum lies at the bottom: with top 20, height 100
            // and bounds 0 to 10, the value 4 lands at 80. Unlike x, y is not clamped; the clip
            // node cuts it.
            const double y =
                m_plotTop + m_plotHeight - (p.y - m_minimumY) / (m_maximumY - m_minimumY) * m_plotHeight;
            at[i] = QPointF(x, y);
        }

        // Series by tag in first-seen order.
        QHash<QString, int> seriesOfTag;
        QList<QList<qsizetype>> series;
        QList<QString> tags;
        for (qsizetype i = 0; i < n; ++i) {
            const auto found = seriesOfTag.constFind(m_points[i].tag);
            int s = 0;
            if (found == seriesOfTag.cend()) {
                s = int(series.size());
                seriesOfTag.insert(m_points[i].tag, s);
                series.append(QList<qsizetype>());
                tags.append(m_points[i].tag);
            } else {
                s = *found;
            }
            // Points keep their list order within a series, and the lines connect them in that
            // order.
            series[s].append(i);
        }

        VertexSink sink;
        sink.parent = clip;
        // Widened by the half line width, so a line just outside the plot still shows the part of
        // its stroke that reaches in.
        const QRectF clipRect = plot.adjusted(-outer, -outer, outer, outer);
        const double fringe = pixel;
        for (qsizetype s = 0; s < series.size(); ++s) {
            const QString& tag = tags[s];
            QColor colour = m_lineColor;
            // An empty tag and the primary tag keep the line colour. Others pick from the palette
            // by hash, so a tag's colour does not depend on which other tags are shown, though two
            // tags may share one.
            if (!tag.isEmpty() && !(!m_primaryTag.isEmpty() && m_primaryTag == tag) &&
                !m_seriesColors.isEmpty())
                colour = m_seriesColors[qsizetype(stableTagHash(tag) % quint32(m_seriesColors.size()))];
            const QList<qsizetype>& indexes = series[s];
            {
                PolylineBuilder builder(sink.buffer, core, outer, clipRect, colour, &VertexSink::flushSink,
                                        &sink);
                for (qsizetype k = 1; k < indexes.size(); ++k) {
                    const Point& from = m_points[indexes[k - 1]];
                    const Point& to = m_points[indexes[k]];
                    const QPointF p = at[indexes[k - 1]];
                    const QPointF q = at[indexes[k]];
                    // Rounds to whole days, so midnights 23 or 25 hours apart still count as one
                    // day: 25 / 24 + 0.5 is 1.54, which floors to 1.
                    const double days = std::floor(
                        std::abs(to.midnight - from.midnight) / TrendLayout::millisecondsPerDay + 0.5);
                    // True when at least one whole day lies between the points: the 1st to the 2nd
                    // gives 1 day and a solid line, the 1st to the 3rd gives 2 and a dashed one.
                    const bool skipped = std::isfinite(from.x) && std::isfinite(to.x) && days - 1 > 0;
                    // Counts pairs of neighbouring points, dashed ones included, even where a
                    // missing position leaves nothing to draw.
                    ++segments;
                    if (skipped) {
                        ++dashed;
                        dashes(p, q, [&](const QPointF& a, const QPointF& b) {
                            builder.breakChain();
                            builder.addSegment(a, b);
                        });
                    } else {
                        builder.breakChain();
                        builder.addSegment(p, q);
                    }
                }
            }
            // Dots follow the lines of their series in the buffer and so are painted over them.
            for (const qsizetype index : indexes) {
                const Point& p = m_points[index];
                const QPointF centre = at[index];
                if (!std::isfinite(centre.x()) || !std::isfinite(centre.y()))
                    continue;
                ++dots;
                if (p.exceeded) {
                    const QColor fill = p.stateColor.isValid() ? p.stateColor : m_exceedanceColor;
                    // Radii are pulled in by half the fringe so that the soft edge is centred on
                    // the nominal radius.
                    annulus(sink, centre, 0, exceedanceRadius - fringe / 2, fringe, fill);
                    const double half = m_markerBorderWidth / 2;
                    const double inner = exceedanceRadius - half + fringe / 2;
                    // A border of 2 with a fringe of 1 spans 4.5 to 5.5. For a border thinner than
                    // the fringe the outer edge would fall inside the inner one, for 0.5 at 4.75
                    // against 5.25, so it is raised to match.
                    const double outerEdge = std::max(inner, exceedanceRadius + half - fringe / 2);
                    annulus(sink, centre, inner, outerEdge, fringe, m_markerBorderColor);
                } else {
                    annulus(sink, centre, 0, dotRadius - fringe / 2, fringe, colour);
                }
            }
        }
        // Writes out the last, partly filled chunk; without it the remaining vertices would never
        // reach a node.
        sink.flush();
    }

    // Queued because this may be the render thread. With the item as context, the call is dropped
    // if the item is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, segments, dashed, dots] { deliverPainted(segments, dashed, dots); },
        Qt::QueuedConnection);
    return root;
}

void TrendSeriesItem::deliverPainted(int segments, int dashed, int dots)
{
    // All three counts are stored before the signal, so a handler reads figures from the same
    // paint.
    m_paintedSegments = segments;
    m_paintedDashed = dashed;
    m_paintedDots = dots;
    emit painted();
}
