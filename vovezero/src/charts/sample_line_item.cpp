/*
 * Turns a plot description into coloured triangles for the Qt scene graph. show() reads a script
 * object into a Plot, setPlot() takes one directly, and both end in apply(), which stores it,
 * raises a revision and asks for a repaint. updatePaintNode() later compares that revision, the
 * pixel size and the item size with the values kept on the node, and rebuilds when one of them
 * differs. The same build() serves vertices(), where the triangles are gathered in a list instead
 * of geometry nodes. Drawing order is paint order: lines, threshold, dots, then the selection on
 * top.
 */
#include "vovezero/charts/sample_line_item.h"

#include "annulus_geometry.h"
#include "geometry_chunk_writer.h"
#include "polyline_builder.h"
#include "vovezero/charts/packed_points.h"

#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The node of the last build; its children are the geometry chunks.
class PlotNode : public QSGNode
{
public:
    // These starting values cannot match a real build, whose size is positive and whose pixel is
    // above zero, so a new node fails the comparison in updatePaintNode() and gets built.
    QSizeF itemSize{-1, -1};
    double pixelSize = 0;
    quint64 revision = 0;
};

// Collects whole triangles in a buffer and hands it on each time it is full.
struct Sink
{
    // A reference, because the flush target reads and empties this same list. If flush left
    // vertices behind, the equality test in append() would miss the full mark from then on.
    QList<SampleLineItem::Vertex>& buffer;
    PolylineBuilder::FlushFunction flush;
    void* context;

    void append(const SampleLineItem::Vertex& v)
    {
        buffer.append(v);
        if (buffer.size() == PolylineBuilder::chunkVertices)
            flush(context);
    }

    // The annulus's sink: a chunk ends only on whole triangles already.
    void reserve(int) {}

    void vertex(const QPointF& p, const SampleLineItem::Vertex& colour)
    {
        SampleLineItem::Vertex v = colour;
        v.x = float(p.x());
        v.y = float(p.y());
        append(v);
    }
};

struct Collector
{
    QList<SampleLineItem::Vertex> buffer;
    QList<SampleLineItem::Vertex> all;

    // Static with an untyped context so that it fits a plain function pointer; the context has to
    // be the Collector that owns the buffer.
    static void flush(void* context)
    {
        auto* self = static_cast<Collector*>(context);
        self->all.append(self->buffer);
        self->buffer.clear();
    }
};

// Converts nothing: a missing property, null or a string becomes NaN, not 0, so build() can tell
// an absent threshold or selection from one at zero.
double numberOf(const QJSValue& value)
{
    return value.isNumber() ? value.toNumber() : notANumber;
}

QColor colourOf(const QJSValue& value)
{
    // Text goes through QColor's own parser; any other value has to hold a QColor already, else
    // the result is an invalid colour.
    if (value.isString())
        return QColor(value.toString());
    const QVariant variant = value.toVariant();
    return variant.metaType() == QMetaType::fromType<QColor>() ? variant.value<QColor>() : QColor();
}

QList<QPointF> pointsOf(const QJSValue& value)
{
    if (const std::optional<QList<QPointF>> packed = PackedPoints::fromScript(value))
        return *packed;
    return {};
}

// The plot's scale, the Canvas's arithmetic in the same order.
struct Scale
{
    double left;
    double top;
    double width;
    double height;
    double maximum;
    double range;
    // The last index lands on the right edge: with count 5 the divisor is 4. One sample gives 1
    // instead of a division by zero, and so does a NaN count, because std::max keeps its first
    // argument when the comparison fails.
    double denominator;

    explicit Scale(const SampleLineItem::Plot& plot)
        : left(plot.area.left()), top(plot.area.top()), width(plot.area.width()), height(plot.area.height()),
          maximum(plot.maximum), range(plot.maximum - plot.minimum),
          denominator(std::max(1.0, plot.count - 1))
    {
    }

    // One missing number makes the whole plot undrawable. An equal minimum and maximum is refused
    // too, since y() divides by the range.
    bool usable() const
    {
        return std::isfinite(left) && std::isfinite(top) && std::isfinite(width) && std::isfinite(height) &&
               std::isfinite(maximum) && std::isfinite(range) && range > 0 && std::isfinite(denominator);
    }

    double x(double i) const { return left + width * i / denominator; }
    // Pixel y grows downwards, so the maximum maps to top. With top 0, height 200, maximum 10 and
    // range 20, the value 5 gives 200 * 5 / 20 = 50.
    double y(double v) const { return top + height * (maximum - v) / range; }
    QPointF at(const QPointF& sample) const { return {x(sample.x()), y(sample.y())}; }
};

bool finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

static_assert(SampleLineItem::dotSegments == vovezero::charts::annulusSectors);

// A filled disc with a rim that fades over one device pixel.
void addDot(Sink& sink, const QPointF& centre, double radius, double pixel, const QColor& colour)
{
    // Half a pixel is taken off so that the fade straddles the nominal radius: radius 3 with pixel
    // 0.5 passes 2.75, and the fade ends at 3.25.
    vovezero::charts::appendAnnulus(sink, centre, 0, radius - pixel / 2, pixel, colour);
}

void build(const SampleLineItem::Plot& plot, const QSizeF& size, double pixel, Sink sink)
{
    const Scale scale(plot);
    if (!scale.usable())
        return;
    const auto stroke = [&](double lineWidth, const QColor& colour) {
        // The half width splits into a solid core and a one pixel fade. Width 1.5 at pixel 0.5
        // gives core 0.5 and outer 1.0, centred on 0.75; a line thinner than a pixel has no core
        // left.
        const double core = std::max((lineWidth - pixel) / 2, 0.0);
        const double outer = core + pixel;
        // Grown by the outer half width, so a line whose centre lies just outside the item still
        // shows the part that reaches in.
        const QRectF clip(-outer, -outer, size.width() + 2 * outer, size.height() + 2 * outer);
        return PolylineBuilder(sink.buffer, core, outer, clip, colour, sink.flush, sink.context);
    };
    for (const SampleLineItem::Line& line : plot.lines) {
        PolylineBuilder builder = stroke(line.width, line.colour);
        bool drawing = false;
        QPointF previous;
        for (const QPointF& sample : line.points) {
            // A non-finite sample leaves a gap: the next finite one just becomes a new start, so a
            // single sample between two gaps adds no segment.
            if (!finite(sample)) {
                drawing = false;
                builder.breakChain();
                continue;
            }
            const QPointF next = scale.at(sample);
            if (drawing)
                builder.addSegment(previous, next);
            previous = next;
            drawing = true;
        }
    }
    const double right = scale.left + scale.width;
    if (std::isfinite(plot.threshold)) {
        const double y = scale.y(plot.threshold);
        stroke(SampleLineItem::thresholdWidth, plot.thresholdColour).addSegment({scale.left, y}, {right, y});
    }
    for (const QPointF& dot : plot.dots) {
        if (finite(dot))
            addDot(sink, scale.at(dot), SampleLineItem::dotRadius, pixel, plot.dotColour);
    }
    // The selection is a sample index on the same x scale as the lines, and NaN means there is
    // none.
    if (std::isfinite(plot.selected)) {
        const double x = scale.x(plot.selected);
        stroke(SampleLineItem::selectedWidth, plot.selectedColour)
            .addSegment({x, scale.top}, {x, scale.top + scale.height});
    }
}

} // namespace

SampleLineItem::SampleLineItem(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

SampleLineItem::~SampleLineItem() = default;

void SampleLineItem::show(const QJSValue& plot)
{
    Plot next;
    next.area = QRectF(
        numberOf(plot.property(QStringLiteral("left"))), numberOf(plot.property(QStringLiteral("top"))),
        numberOf(plot.property(QStringLiteral("width"))), numberOf(plot.property(QStringLiteral("height"))));
    next.minimum = numberOf(plot.property(QStringLiteral("minimum")));
    next.maximum = numberOf(plot.property(QStringLiteral("maximum")));
    next.count = numberOf(plot.property(QStringLiteral("count")));
    const QJSValue lines = plot.property(QStringLiteral("lines"));
    const int lineCount = lines.isArray() ? lines.property(QStringLiteral("length")).toInt() : 0;
    for (int k = 0; k < lineCount; ++k) {
        const QJSValue line = lines.property(quint32(k));
        const double width = numberOf(line.property(QStringLiteral("width")));
        // A line without a usable width is drawn 1.5 wide.
        next.lines.append({pointsOf(line.property(QStringLiteral("points"))),
                           colourOf(line.property(QStringLiteral("color"))),
                           std::isfinite(width) ? width : 1.5});
    }
    next.threshold = numberOf(plot.property(QStringLiteral("threshold")));
    next.thresholdColour = colourOf(plot.property(QStringLiteral("thresholdColor")));
    next.dots = pointsOf(plot.property(QStringLiteral("dots")));
    next.dotColour = colourOf(plot.property(QStringLiteral("dotColor")));
    next.selected = numberOf(plot.property(QStringLiteral("selected")));
    next.selectedColour = colourOf(plot.property(QStringLiteral("selectedColor")));
    setPlot(std::move(next));
}

void SampleLineItem::clear()
{
    apply(Plot(), true);
}

void SampleLineItem::setPlot(Plot plot)
{
    apply(std::move(plot), false);
}

// Emptiness is a flag of its own, so a plot without lines set through setPlot() still counts as
// shown. The signal comes last, when the new state is in place, and is skipped when a plot just
// replaces another.
void SampleLineItem::apply(Plot plot, bool empty)
{
    m_plot = std::move(plot);
    const bool changed = empty != m_empty;
    m_empty = empty;
    ++m_revision;
    update();
    if (changed)
        emit plotChanged();
}

QList<SampleLineItem::Vertex> SampleLineItem::vertices(const Plot& plot, const QSizeF& size, double pixel)
{
    Collector collector;
    build(plot, size, pixel, Sink{collector.buffer, &Collector::flush, &collector});
    // The sink flushes on a full buffer, so the remainder has to be collected here.
    Collector::flush(&collector);
    return collector.all;
}

void SampleLineItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Vertices are relative to the item, so a mere move needs no new geometry.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* SampleLineItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    const QSizeF size(width(), height());
    // Written as negated comparisons so that a NaN size is refused as well.
    if (m_empty || !(size.width() > 0) || !(size.height() > 0)) {
        delete oldNode; // Qt does not delete a node that is no longer returned
        return nullptr;
    }
    auto* node = oldNode ? static_cast<PlotNode*>(oldNode) : new PlotNode;
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // One device pixel in item units: a ratio of 2 gives 0.5. Ratios below 1 keep a whole unit.
    const double pixel = ratio > 1 ? 1.0 / ratio : 1.0;
    if (node->revision == m_revision && node->pixelSize == pixel && node->itemSize == size)
        return node;
    QList<Vertex> buffer;
    buffer.reserve(PolylineBuilder::chunkVertices);
    GeometryChunkWriter writer(node, buffer);
    build(m_plot, size, pixel, Sink{buffer, &GeometryChunkWriter::flush, &writer});
    writer.flushChunk();
    // Has to follow the last flushChunk(), because the number of chunks this build needs is not
    // known earlier.
    writer.removeUnused();
    node->itemSize = size;
    node->pixelSize = pixel;
    node->revision = m_revision;
    return node;
}
