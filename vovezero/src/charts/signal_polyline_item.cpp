/*
 * Draws one data series as a polyline in the Qt Quick scene graph. The setters reduce their input
 * to finite samples or take a prepared path as it is, raise m_revision and ask for an update;
 * updatePaintNode then picks the visible points within the budget, maps them to item coordinates
 * and writes vertex chunks under one node. That node remembers the inputs of its build, so an
 * unchanged frame reuses its geometry. Finished frames are reported back to the item's own thread,
 * which emits framePrepared. Normalized samples bypass sorting, viewport and budget.
 */
#include "vovezero/charts/signal_polyline_item.h"

#include "geometry_chunk_writer.h"
#include "polyline_builder.h"
#include "vovezero/charts/packed_points.h"
#include "vovezero/charts/prepared_spectrum_path.h"
#include "vovezero/log/performance_diagnostics.h"
#include "vovezero/startup/startup.h"

#include <QJSValue>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The node of the last completed build; its children are the geometry chunks.
class PolylineNode : public QSGNode
{
public:
    ~PolylineNode() override = default; // the chunks go with the node

    // These fields are the inputs of the build, compared in updatePaintNode to decide whether the
    // chunks can stay. vertexCount is kept only so that a reused frame can still report it.
    QSizeF itemSize{-1, -1};
    QColor lineColor;
    double lineWidth = 0;
    double pixelSize = 0;
    quint64 revision = 0;
    qint64 vertexCount = 0;
    bool valid = false;
};

// One buffer per render thread, kept at chunk capacity from frame to frame.
thread_local QList<PolylineBuilder::Vertex> vertexBuffer;

bool finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Accepts a script value, anything convertible to QPointF, or a map with numeric x and y. On false
// the sample may already have been overwritten, so callers must not use it.
bool readSample(QVariant element, QPointF& sample)
{
    if (element.metaType() == QMetaType::fromType<QJSValue>())
        element = element.value<QJSValue>().toVariant();
    if (element.canConvert<QPointF>()) {
        sample = element.toPointF();
    } else {
        const QVariantMap map = element.toMap();
        const auto x = map.constFind(QStringLiteral("x"));
        const auto y = map.constFind(QStringLiteral("y"));
        if (x == map.cend() || y == map.cend())
            return false;
        bool xOk = false;
        bool yOk = false;
        sample = QPointF(x->toDouble(&xOk), y->toDouble(&yOk));
        if (!xOk || !yOk)
            return false;
    }
    return finite(sample);
}

} // namespace

SignalPolylineItem::SignalPolylineItem(QQuickItem* parent)
    : QQuickItem(parent), m_timingEnabled(vovezero::startup::environmentFlag("KVRD_PREVIEW_TIMING")),
      m_profilingEnabled(vovezero::startup::environmentFlag("KVRD_PROFILE"))
{
    // Without this flag Qt Quick never calls updatePaintNode.
    setFlag(ItemHasContents);
}

SignalPolylineItem::~SignalPolylineItem() = default;

// Relative comparison to about twelve digits: 1000 and 1000.0000000005 differ by 5e-10, which
// scales to 500 and is within 1000, so they are equal. NaN equals nothing, itself included.
bool SignalPolylineItem::fuzzyEqual(double a, double b)
{
    // Next to a zero the relative limit would itself be zero and accept only exact equality, so a
    // small absolute one is used.
    if (a == 0 || b == 0)
        return std::abs(a - b) <= 1e-12;
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

void SignalPolylineItem::setPoints(const QList<QVariant>& list)
{
    setSamples(list, false);
}

QVariant SignalPolylineItem::pointsValue() const
{
    return m_packed ? PackedPoints::toVariant(m_packedPoints) : QVariant(m_points);
}

void SignalPolylineItem::setPointsValue(const QVariant& value)
{
    QVariant plain = value;
    if (plain.metaType() == QMetaType::fromType<QJSValue>()) {
        // The packed form is tried before toVariant, which would otherwise turn the script value
        // into a generic variant first.
        const QJSValue script = plain.value<QJSValue>();
        if (const std::optional<QList<QPointF>> packed = PackedPoints::fromScript(script)) {
            setPackedPoints(*packed);
            return;
        }
        plain = script.toVariant();
    }
    if (const std::optional<QList<QPointF>> packed = PackedPoints::fromVariant(plain)) {
        setPackedPoints(*packed);
        return;
    }
    setSamples(plain.toList(), false);
}

void SignalPolylineItem::setPackedPoints(const QList<QPointF>& points)
{
    if (m_timingEnabled)
        m_dataTimer.start();
    // Marks that the next frame must be announced with framePrepared, whether or not its geometry
    // changes.
    m_frameRequested = true;
    m_points.clear();
    m_packedPoints = points;
    m_packed = true;
    m_normalized = false;
    // Looks for the first point that is not finite or steps back in x. Starting from minus
    // infinity lets any finite first point through, and equal x values are allowed.
    double lastX = -std::numeric_limits<double>::infinity();
    bool usable = true;
    for (const QPointF& p : points) {
        if (!finite(p) || p.x() < lastX) {
            usable = false;
            break;
        }
        lastX = p.x();
    }
    if (usable) {
        // Clean, ordered input is taken by implicit sharing, so even a long series is not copied.
        m_samplePoints = points;
    } else {
        m_samplePoints.clear();
        m_samplePoints.reserve(points.size());
        for (const QPointF& p : points) {
            if (finite(p))
                m_samplePoints.append(p);
        }
        // Sorting is needed because selectVisiblePoints searches by bisection. It is stable so
        // that points with equal x keep their order and vertical steps are drawn as given. A
        // series rejected only for NaN is usually still in order and skips the sort.
        const auto byX = [](const QPointF& a, const QPointF& b) {
            return a.x() < b.x();
        };
        if (!std::is_sorted(m_samplePoints.cbegin(), m_samplePoints.cend(), byX))
            std::stable_sort(m_samplePoints.begin(), m_samplePoints.end(), byX);
    }
    // m_revision covers everything that alters the geometry, including viewport and budget.
    // m_dataRevision moves only with the samples, so the extrema tree survives panning and
    // zooming.
    ++m_revision;
    ++m_dataRevision;
    m_selectionDirty = true;
    emit pointsChanged();
    update();
}

// The points are fractions of the item's size with y downwards. They keep the given order, so a
// path may run back in x.
void SignalPolylineItem::setNormalizedPath(const QList<QVariant>& list)
{
    setSamples(list, true);
}

QVariant SignalPolylineItem::preparedPath() const
{
    return QVariant::fromValue(PreparedSpectrumPath{m_samplePoints});
}

void SignalPolylineItem::setPreparedPath(const QVariant& value)
{
    const QMetaType pathType = QMetaType::fromType<PreparedSpectrumPath>();
    PreparedSpectrumPath path;
    QVariant plain = value;
    if (plain.metaType() == QMetaType::fromType<QJSValue>())
        plain = plain.value<QJSValue>().toVariant();
    // A value that is neither a path nor convertible to one leaves `path` empty, which clears the
    // line.
    if (plain.metaType() == pathType)
        path = plain.value<PreparedSpectrumPath>();
    else if (plain.isValid())
        QMetaType::convert(plain.metaType(), plain.constData(), pathType, &path);
    // The same buffer and size mean the same points: m_samplePoints holds a reference, so any
    // other holder would have to detach before writing. The m_normalized test is needed because
    // the same buffer drawn as data would be mapped through the viewport.
    if (m_normalized && path.points.size() == m_samplePoints.size() &&
        path.points.constData() == m_samplePoints.constData())
        return;
    if (m_timingEnabled)
        m_dataTimer.start();
    m_frameRequested = true;
    m_points.clear();
    m_packed = false;
    m_packedPoints.clear();
    ++m_dataRevision;
    // Taken as it comes, with neither the finite filter nor the sort that the other setters apply.
    m_samplePoints = path.points;
    ++m_revision;
    m_selectionDirty = true;
    m_normalized = true;
    emit pointsChanged();
    update();
}

void SignalPolylineItem::setViewport(const QRectF& rect)
{
    if (fuzzyEqual(rect.x(), m_viewport.x()) && fuzzyEqual(rect.y(), m_viewport.y()) &&
        fuzzyEqual(rect.width(), m_viewport.width()) && fuzzyEqual(rect.height(), m_viewport.height()))
        return;
    m_viewport = rect;
    ++m_revision;
    m_selectionDirty = true;
    emit viewportChanged();
    update();
}

void SignalPolylineItem::setLineColor(const QColor& colour)
{
    // Neither colour nor width raises m_revision. The node compares both itself, and the selected
    // points do not depend on them.
    if (colour == m_lineColor)
        return;
    m_lineColor = colour;
    emit lineColorChanged();
    update();
}

void SignalPolylineItem::setLineWidth(double width)
{
    if (!std::isfinite(width))
        return;
    // Clamped before the comparison, so repeating a width below the minimum does not signal a
    // change each time.
    width = std::max(width, minLineWidth);
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    emit lineWidthChanged();
    update();
}

void SignalPolylineItem::setPointBudget(int budget)
{
    budget = std::clamp(budget, minBudget, maxBudget);
    if (budget == m_pointBudget)
        return;
    ++m_revision;
    m_pointBudget = budget;
    m_selectionDirty = true;
    emit pointBudgetChanged();
    update();
}

// Asks for a framePrepared even if nothing changed; the frame may then reuse its geometry and is
// still announced.
void SignalPolylineItem::requestFrame()
{
    m_frameRequested = true;
    update();
}

void SignalPolylineItem::setSamples(const QList<QVariant>& list, bool normalized)
{
    if (m_timingEnabled)
        m_dataTimer.start();
    m_frameRequested = true;
    m_points = list;
    m_packed = false;
    m_packedPoints.clear();
    ++m_dataRevision;
    m_normalized = normalized;
    m_samplePoints.clear();
    m_samplePoints.reserve(list.size());
    QPointF sample;
    for (const QVariant& element : list) {
        if (readSample(element, sample))
            m_samplePoints.append(sample);
    }
    if (!normalized) {
        const auto byX = [](const QPointF& a, const QPointF& b) {
            return a.x() < b.x();
        };
        if (!std::is_sorted(m_samplePoints.cbegin(), m_samplePoints.cend(), byX))
            std::stable_sort(m_samplePoints.begin(), m_samplePoints.end(), byX);
    }
    ++m_revision;
    m_selectionDirty = true;
    if (m_timingEnabled) {
        qInfo() << "[signal-chart]" << this << "revision=" << m_revision
                << "samples=" << m_samplePoints.size() << "convert_ms=" << m_dataTimer.elapsed();
    }
    emit pointsChanged();
    update();
}

// Fills m_visiblePoints from the samples, which must be sorted by x unless they are normalized.
// Clearing the dirty flag here lets later changes of colour, width or item size reuse the
// selection.
void SignalPolylineItem::selectVisiblePoints()
{
    m_selectionDirty = false;
    m_visiblePoints.clear();
    if (m_normalized) {
        m_visiblePoints = m_samplePoints;
        return;
    }
    const QList<QPointF>& samples = m_samplePoints;
    const qsizetype n = samples.size();
    const double x0 = m_viewport.x();
    const double x1 = m_viewport.x() + m_viewport.width();
    const auto lo = std::lower_bound(samples.cbegin(), samples.cend(), x0,
                                     [](const QPointF& p, double x) { return p.x() < x; });
    const auto hi = std::upper_bound(samples.cbegin(), samples.cend(), x1,
                                     [](double x, const QPointF& p) { return x < p.x(); });
    // Takes one extra sample beyond each edge so that the line runs on to the border. With x
    // values 0 to 9 and a viewport from 2.5 to 5.5, lo is 3 and hi is 6, giving samples 2 up to
    // but not including 7. A viewport wholly past the data leaves one sample and so no line.
    const qsizetype first = std::max<qsizetype>(lo - samples.cbegin() - 1, 0);
    const qsizetype last = std::min<qsizetype>(hi - samples.cbegin() + 1, n);
    const qsizetype count = last - first;
    m_visiblePoints.reserve(m_pointBudget);
    if (count <= m_pointBudget) {
        for (qsizetype i = first; i < last; ++i)
            m_visiblePoints.append(samples[i]);
        return;
    }
    // Each bucket gives at most two points, its lowest and highest, which keeps the total within
    // the budget while narrow spikes survive. Since count exceeds the budget here, every bucket
    // holds at least two samples.
    const qsizetype buckets = m_pointBudget / 2;
    // A long series gets its tree once per data; the samples are finite and
    // sorted, so the tree's tie rule (the lower index) is the first extreme.
    if (n >= SpectrumPathCache::treeMinimumPoints) {
        // The tree covers the whole series and is queried with absolute indices, so a new viewport
        // needs no rebuild.
        if (m_indexRevision != m_dataRevision || m_index.points.constData() != samples.constData()) {
            m_index = SpectrumPathCache::Entry();
            m_index.points = samples;
            m_index.length = n;
            m_index.buildIndex();
            m_indexRevision = m_dataRevision;
        }
        for (qsizetype k = 0; k < buckets; ++k) {
            const SpectrumPathCache::Extrema ex =
                m_index.query(first + k * count / buckets, first + (k + 1) * count / buckets);
            if (ex.minIndex < 0)
                continue;
            // The earlier of the two extremes goes first, keeping the output in sample order.
            m_visiblePoints.append(samples[std::min(ex.minIndex, ex.maxIndex)]);
            if (ex.minIndex != ex.maxIndex)
                m_visiblePoints.append(samples[std::max(ex.minIndex, ex.maxIndex)]);
        }
        return;
    }
    for (qsizetype k = 0; k < buckets; ++k) {
        // Multiplying before dividing spreads the remainder and leaves no gaps: 10 samples in 3
        // buckets split at 0, 3, 6 and 10, and each end is the next begin.
        const qsizetype begin = first + k * count / buckets;
        const qsizetype end = first + (k + 1) * count / buckets;
        const QPointF* p = samples.constData();
        qsizetype minIndex = begin;
        qsizetype maxIndex = begin;
        double low = p[begin].y();
        double high = low;
        for (qsizetype i = begin + 1; i < end; ++i) {
            const double y = p[i].y();
            // Strict comparisons keep the first of equal extremes, so a flat bucket gives a single
            // point.
            if (y < low) {
                low = y;
                minIndex = i;
            }
            if (y > high) {
                high = y;
                maxIndex = i;
            }
        }
        m_visiblePoints.append(samples[std::min(minIndex, maxIndex)]);
        if (minIndex != maxIndex)
            m_visiblePoints.append(samples[std::max(minIndex, maxIndex)]);
    }
}

void SignalPolylineItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Moving the item needs no new geometry, because vertices are in item coordinates.
    if (!fuzzyEqual(newGeometry.width(), oldGeometry.width()) ||
        !fuzzyEqual(newGeometry.height(), oldGeometry.height()))
        update();
}

bool SignalPolylineItem::drawable() const
{
    const double w = width();
    const double h = height();
    const QRectF& v = m_viewport;
    return w > 0 && h > 0 && m_samplePoints.size() >= 2 && std::isfinite(w) && std::isfinite(h) &&
           std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.width()) &&
           std::isfinite(v.height()) && v.width() > 0 && v.height() > 0;
}

// Qt calls this on the render thread while the GUI thread is blocked, which is why it may read and
// change the item's members without a lock.
QSGNode* SignalPolylineItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    QElapsedTimer frameTimer;
    if (m_timingEnabled || m_profilingEnabled)
        frameTimer.start();
    // Leaves before reportFrame, so a requested frame stays pending until the item can be drawn.
    if (!drawable()) {
        delete oldNode; // Qt does not delete a node that is no longer returned
        return nullptr;
    }
    auto* node = oldNode ? static_cast<PolylineNode*>(oldNode) : new PolylineNode;

    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Size of a device pixel in item units: 0.5 at a ratio of 2, and never more than 1.
    const double pixel = ratio > 1 ? 1.0 / ratio : 1.0;
    const double w = width();
    const double h = height();
    // Size may differ by 1/1024 of a pixel, so rounding noise in a layout does not force a
    // rebuild.
    if (node->valid && node->revision == m_revision && node->lineColor == m_lineColor &&
        node->lineWidth == m_lineWidth && node->pixelSize == pixel &&
        std::abs(w - node->itemSize.width()) <= pixel / 1024 &&
        std::abs(h - node->itemSize.height()) <= pixel / 1024) {
        reportFrame(frameTimer, true, node->vertexCount);
        return node;
    }
    if (m_selectionDirty)
        selectVisiblePoints();

    QList<PolylineBuilder::Vertex>& buffer = vertexBuffer;
    buffer.clear();
    buffer.reserve(PolylineBuilder::chunkVertices);
    GeometryChunkWriter writer(node, buffer);

    // Half-widths around the centre line: a width of 2 with a pixel of 1 gives core 0.5 and outer
    // 1.5. Lines no wider than a pixel get a core of 0.
    const double core = std::max((m_lineWidth - pixel) / 2, 0.0);
    const double outer = core + pixel;
    // Grown by `outer` on each side, because a line centred just outside the item still reaches
    // into it.
    const QRectF clip(-outer, -outer, w + 2 * outer, h + 2 * outer);
    PolylineBuilder builder(buffer, core, outer, clip, m_lineColor, &GeometryChunkWriter::flush, &writer);
    const QRectF v = m_viewport;
    const auto map = [&](const QPointF& p) {
        if (m_normalized)
            return QPointF(p.x() * w, p.y() * h);
        // Data y grows upwards and item y downwards, hence the flip: in a viewport from 0 to 10
        // and a height of 200, the value 7.5 lands at 50.
        return QPointF((p.x() - v.x()) / v.width() * w, h - (p.y() - v.y()) / v.height() * h);
    };
    const qsizetype count = m_visiblePoints.size();
    if (count >= 2) {
        QPointF previous = map(m_visiblePoints[0]);
        for (qsizetype i = 1; i < count; ++i) {
            const QPointF next = map(m_visiblePoints[i]);
            builder.addSegment(previous, next);
            previous = next;
        }
    }
    // Runs even when no segment was added, so that the partly filled buffer is written out and a
    // now empty selection does not keep the previous build's chunks.
    writer.flushChunk();
    writer.removeUnused();

    node->itemSize = QSizeF(w, h);
    node->lineColor = m_lineColor;
    node->lineWidth = m_lineWidth;
    node->pixelSize = pixel;
    node->revision = m_revision;
    node->vertexCount = writer.written();
    node->valid = true;
    reportFrame(frameTimer, false, writer.written());
    return node;
}

void SignalPolylineItem::reportFrame(const QElapsedTimer& frameTimer, bool reused, qint64 vertices)
{
    if (m_timingEnabled) {
        const qint64 sinceData = m_frameRequested && m_dataTimer.isValid() ? m_dataTimer.elapsed() : -1;
        qInfo() << "[signal-chart]" << this << "revision=" << m_revision
                << "visible_points=" << m_visiblePoints.size() << "vertices=" << vertices
                << "geometry_reused=" << reused << "geometry_ms=" << frameTimer.elapsed()
                << "points_to_geometry_ms=" << sinceData;
    }
    // A reused frame that nobody requested is not announced, and is only timed when profiling. Any
    // rebuilt or requested frame is announced once and clears the request.
    bool notify = true;
    double ms = -1;
    if (!m_frameRequested && reused) {
        if (!m_profilingEnabled)
            return;
        notify = false;
        ms = double(frameTimer.nsecsElapsed()) / 1e6;
    } else {
        m_frameRequested = false;
        if (m_profilingEnabled)
            ms = double(frameTimer.nsecsElapsed()) / 1e6;
    }
    const quint64 revision = m_revision;
    // -1 means nothing new was selected or drawn, so deliverFrame keeps the previous count.
    const qsizetype drawn = reused ? -1 : m_visiblePoints.size();
    // Queued, so that it runs on the item's thread and not on the render thread. With `this` as
    // context Qt drops the call if the item is destroyed first, and the values are captured by
    // copy because the members may have moved on by then.
    QMetaObject::invokeMethod(
        this,
        [this, revision, notify, ms, reused, drawn] { deliverFrame(revision, notify, ms, reused, drawn); },
        Qt::QueuedConnection);
}

void SignalPolylineItem::deliverFrame(quint64 revision, bool notify, double ms, bool reused, qsizetype drawn)
{
    if (drawn >= 0)
        m_drawnPoints = drawn;
    if (ms >= 0) {
        if (PerformanceDiagnostics* diagnostics = PerformanceDiagnostics::current()) {
            diagnostics->record(
                reused ? QStringLiteral("lines.geometry_reused") : QStringLiteral("lines.geometry"), ms);
        }
    }
    // A frame overtaken by a newer revision is not announced; the frame built for that revision
    // brings its own signal.
    if (notify && revision == m_revision)
        emit framePrepared();
}
