/*
 * Draws the vertical marker lines and peak dots of a spectrum view in two stages. The setters
 * store script data or the view and mark the projection dirty; the polish step then turns both
 * into stamps in item pixels and label rows, and raises m_revision. At the next scene graph sync
 * updatePaintNode sees the new revision, makes sure the atlas holds a sprite for every stamp, and
 * writes six textured vertices per stamp. m_projectionDirty links the setters to polishing and
 * m_revision links polishing to painting, so a change that skips either leaves old marks on
 * screen.
 */
#include "vovezero/charts/spectrum_tools_item.h"

#include "tools_atlas.h"
#include "tools_node.h"

#include <QElapsedTimer>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGTextureMaterial>
#include <QVarLengthArray>

#include <algorithm>
#include <memory>
#include <set>

#include <cmath>

namespace {

// Qt's fuzzy comparison of one double, exact near 0.
bool fuzzyEqual(double a, double b)
{
    // A relative test against 0 would reject every other value, so 0 gets an absolute tolerance.
    // NaN fails both tests and equals nothing, itself included.
    if (a == 0 || b == 0)
        return std::abs(a - b) <= 1e-12;
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

bool fuzzyEqual(const QRectF& a, const QRectF& b)
{
    return fuzzyEqual(a.x(), b.x()) && fuzzyEqual(a.y(), b.y()) && fuzzyEqual(a.width(), b.width()) &&
           fuzzyEqual(a.height(), b.height());
}

quint32 lengthOf(const QJSValue& array)
{
    if (!array.isObject())
        return 0;
    const QJSValue length = array.property(QStringLiteral("length"));
    return length.isNumber() ? length.toUInt() : 0;
}

QColor colorOf(const QJSValue& value)
{
    return QColor::fromString(value.toString());
}

bool profilingRequested()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("KVRD_PROFILE", &ok);
    return ok && value != 0;
}

} // namespace

SpectrumToolsItem::SpectrumToolsItem(QQuickItem* parent)
    : QQuickItem(parent), m_labels(new SpectrumLineModel(this)), m_profiling(profilingRequested())
{
    setFlag(ItemHasContents);
    m_labels->setProfileStage(QStringLiteral("models.tool_labels.sync"));
}

SpectrumToolsItem::~SpectrumToolsItem() = default;

// Replaces both lists in full and reprojects even when the new data equals the old. A missing
// property reads as undefined, whose number is NaN, so the finiteness tests below also test for
// presence.
void SpectrumToolsItem::setData(const QJSValue& lines, const QJSValue& peakSeries)
{
    m_lines.clear();
    m_peaks.clear();
    const quint32 lineCount = lengthOf(lines);
    for (quint32 i = 0; i < lineCount; ++i) {
        const QJSValue element = lines.property(i);
        const double frequency = element.property(QStringLiteral("frequency")).toNumber();
        if (!std::isfinite(frequency))
            continue;
        Line line;
        line.frequency = frequency;
        const double width = element.property(QStringLiteral("width")).toNumber();
        line.width = std::isfinite(width) ? std::max(width, 1.0) : 1.0;
        line.labelColor = colorOf(element.property(QStringLiteral("color")));
        // Opacity fades the line but not its label: a colour of alpha 0.5 with opacity 0.5 draws
        // the line at 0.25 and leaves the label at 0.5.
        line.color = line.labelColor;
        const double opacity = element.property(QStringLiteral("opacity")).toNumber();
        if (std::isfinite(opacity))
            line.color.setAlphaF(line.color.alphaF() * float(std::clamp(opacity, 0.0, 1.0)));
        line.modulation = element.property(QStringLiteral("modulation")).toBool();
        const QJSValue label = element.property(QStringLiteral("label"));
        // An undefined label would otherwise turn into the text "undefined".
        if (label.isString())
            line.label = label.toString();
        line.labelBottom = element.property(QStringLiteral("labelBottom")).toBool();
        line.labelBold = element.property(QStringLiteral("labelBold")).toBool();
        const double offset = element.property(QStringLiteral("labelOffset")).toNumber();
        line.labelOffset = std::isfinite(offset) ? offset : 4.0;
        m_lines.append(std::move(line));
    }
    const quint32 seriesCount = lengthOf(peakSeries);
    for (quint32 s = 0; s < seriesCount; ++s) {
        const QJSValue series = peakSeries.property(s);
        const QColor color = colorOf(series.property(QStringLiteral("color")));
        const QJSValue points = series.property(QStringLiteral("points"));
        const quint32 pointCount = lengthOf(points);
        for (quint32 i = 0; i < pointCount; ++i) {
            const QJSValue point = points.property(i);
            const double x = point.property(QStringLiteral("x")).toNumber();
            const double y = point.property(QStringLiteral("y")).toNumber();
            if (std::isfinite(x) && std::isfinite(y))
                m_peaks.append(Peak{x, y, color});
        }
    }
    invalidateProjection();
}

// The three single setters come through here with the other two values unchanged, so one
// comparison guards them all and a combined change emits viewChanged once.
void SpectrumToolsItem::setView(const QRectF& viewport, bool logarithmicX, bool markersVisible)
{
    if (fuzzyEqual(viewport, m_viewport) && logarithmicX == m_logarithmicX &&
        markersVisible == m_markersVisible)
        return;
    m_viewport = viewport;
    m_logarithmicX = logarithmicX;
    m_markersVisible = markersVisible;
    invalidateProjection();
    emit viewChanged();
}

void SpectrumToolsItem::setViewport(const QRectF& viewport)
{
    setView(viewport, m_logarithmicX, m_markersVisible);
}

void SpectrumToolsItem::setLogarithmicX(bool logarithmicX)
{
    setView(m_viewport, logarithmicX, m_markersVisible);
}

void SpectrumToolsItem::setMarkersVisible(bool visible)
{
    setView(m_viewport, m_logarithmicX, visible);
}

// Several changes before the next frame share one project() call. While the item is hidden only
// the flag is kept, and itemChange calls this again once the item is shown.
void SpectrumToolsItem::invalidateProjection()
{
    m_projectionDirty = true;
    if (isVisible()) {
        polish();
        update();
    }
}

void SpectrumToolsItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged && value.boolValue && m_projectionDirty)
        invalidateProjection();
}

void SpectrumToolsItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Stamps are in item coordinates, so a mere move needs no new projection.
    if (!fuzzyEqual(newGeometry.width(), oldGeometry.width()) ||
        !fuzzyEqual(newGeometry.height(), oldGeometry.height()))
        invalidateProjection();
}

void SpectrumToolsItem::updatePolish()
{
    if (m_projectionDirty && isVisible())
        project();
}

// Rebuilds the stamps and label rows from scratch. With an unusable view both end up empty but are
// still published, which removes the marks and labels of the previous view.
void SpectrumToolsItem::project()
{
    QElapsedTimer timer;
    if (m_profiling)
        timer.start();
    m_projectionDirty = false;
    m_stamps.clear();
    QVariantList labelRows;

    const double left = m_viewport.x();
    const double right = m_viewport.x() + m_viewport.width();
    // A logarithmic view that starts at 0 or below gives minus infinity or NaN here, which the
    // finiteness test in usable rejects.
    const double lo = m_logarithmicX ? std::log10(left) : left;
    const double hi = m_logarithmicX ? std::log10(right) : right;
    const double w = width();
    const double h = height();
    const bool usable = std::isfinite(lo) && std::isfinite(hi) && hi > lo && std::isfinite(m_viewport.y()) &&
                        std::isfinite(m_viewport.height()) && m_viewport.height() > 0 && w > 0 && h > 0;
    if (usable) {
        // Pixel x of a frequency; NaN when it is outside the view.
        const auto pixelX = [&](double x) {
            if (x < left || x > right)
                return std::nan("");
            if (m_logarithmicX) {
                if (x <= 0)
                    return std::nan("");
                x = std::log10(x);
            }
            // With a logarithmic view from 20 to 20000 on 900 pixels, 200 lies one decade into
            // three and lands at 300.
            return (x - lo) / (hi - lo) * w;
        };
        for (const Peak& peak : std::as_const(m_peaks)) {
            const double px = pixelX(peak.x);
            if (!std::isfinite(px))
                continue;
            // Values grow upwards while pixels grow downwards: with a view from -100 to 0 and a
            // height of 200, -25 lands at 50.
            const double py = (1 - (peak.y - m_viewport.y()) / m_viewport.height()) * h;
            // The slack of 4 is the largest reach of a dot sprite, radius 3 plus one device pixel
            // of at most 1, so a dot is dropped only when no part of it can show.
            if (!std::isfinite(py) || py < -4 || py > h + 4)
                continue;
            // Dots come before lines because stamps are painted in list order. The constant width
            // lets dots of one colour share a sprite.
            m_stamps.append(Stamp{QPointF(px, py), peak.color, 1.0, PeakDot});
        }
        if (m_markersVisible) {
            for (qsizetype i = 0; i < m_lines.size(); ++i) {
                const Line& line = m_lines.at(i);
                const double px = pixelX(line.frequency);
                if (!std::isfinite(px))
                    continue;
                m_stamps.append(Stamp{QPointF(px, 0), line.color, line.width,
                                      line.modulation ? ModulationLine : MarkerLine});
                // The key is the index in m_lines, not the row number, so a label keeps its key
                // while other lines move in and out of view.
                if (!line.label.isEmpty())
                    labelRows.append(QVariantMap{{QStringLiteral("key"), QString::number(i)},
                                                 {QStringLiteral("text"), line.label},
                                                 {QStringLiteral("color"), line.labelColor},
                                                 {QStringLiteral("x"), px + line.labelOffset},
                                                 {QStringLiteral("bottom"), line.labelBottom},
                                                 {QStringLiteral("bold"), line.labelBold}});
            }
        }
    }
    m_labels->sync(labelRows);
    ++m_revision;
    update();
    if (m_profiling)
        emit projectionPrepared(double(timer.nsecsElapsed()) / 1e6);
}

// Runs during the scene graph's sync, with the GUI thread held when rendering has its own thread,
// which is why it may read m_stamps and m_revision without a lock. The scene graph owns the
// returned node, but a node that is replaced must be deleted here.
QSGNode* SpectrumToolsItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<ToolsNode*>(oldNode);
    QQuickWindow* const win = window();
    if (!win) {
        delete node;
        return nullptr;
    }
    QElapsedTimer timer;
    if (m_profiling)
        timer.start();
    const double ratio = win->effectiveDevicePixelRatio();
    const double p = ratio > 1 ? 1 / ratio : 1.0;
    if (node && node->pixelSize == p && node->ready && node->revision == m_revision)
        return node;

    const double itemWidth = width();
    const double itemHeight = height();
    // A line's centre lies inside the item, so half of this cap, itemWidth + p, covers the item
    // from either edge. Wider lines would look the same, and the cap stops their sprites from
    // growing with the requested width.
    const double widthCap = 2 * itemWidth + 2 * p;
    const auto keyOf = [widthCap](const Stamp& s) {
        return AtlasKey{s.kind, s.color.rgba(), std::min(s.width, widthCap)};
    };
    std::set<AtlasKey> needed;
    for (const Stamp& s : std::as_const(m_stamps))
        needed.insert(keyOf(s));
    // Sprites are never added to an existing atlas: a new pixel size or one missing key rebuilds
    // it whole.
    bool rebuild = !node || node->pixelSize != p;
    if (!rebuild)
        rebuild = std::any_of(needed.begin(), needed.end(), [node](const AtlasKey& k) {
            return node->sprites.find(k) == node->sprites.end();
        });
    // Sheds sprites no longer in use: with 10 needed, an atlas of 53 or more is rebuilt.
    if (!rebuild && node->sprites.size() > 2 * needed.size() + 32)
        rebuild = true;

    // Everything is built in a separate node, so a failure below returns the old node, if there is
    // one, with its old picture. Its revision or pixel size still differs, so the next call tries
    // again.
    if (rebuild) {
        auto fresh = std::make_unique<ToolsNode>();
        fresh->pixelSize = p;
        QList<QImage> images;
        if (!ToolsAtlas::build(needed, p, fresh->sprites, images))
            return node;
        for (const QImage& image : std::as_const(images)) {
            QSGTexture* texture = win->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel);
            if (!texture)
                return node; // fresh and the pages made so far go with it
            auto* material = new QSGTextureMaterial;
            material->setTexture(texture);
            material->setFiltering(QSGTexture::Linear);
            material->setMipmapFiltering(QSGTexture::None);
            material->setHorizontalWrapMode(QSGTexture::ClampToEdge);
            // Lines run past the end of the page: an item 100 high samples v from 0 to 2.5.
            material->setVerticalWrapMode(QSGTexture::Repeat);
            fresh->pages.emplace_back(texture, material);
        }
        delete node;
        node = fresh.release();
    }

    // Batches: runs of stamps on one page, at most maxBatchStamps each.
    struct Batch
    {
        int page;
        int first;
        int count;
    };
    QVarLengthArray<Batch, 8> batches;
    QVarLengthArray<const AtlasSlot*, 256> stampSlots(m_stamps.size());
    for (int i = 0; i < m_stamps.size(); ++i) {
        // find cannot miss, because needed was built with the same keyOf. The slot pointers stay
        // valid as the map is not changed from here on.
        const AtlasSlot& slot = node->sprites.find(keyOf(m_stamps.at(i)))->second;
        stampSlots[i] = &slot;
        // Only neighbouring stamps are joined, which keeps the paint order: pages 0, 0, 1, 0 give
        // three batches.
        if (!batches.isEmpty() && batches.last().page == slot.page && batches.last().count < maxBatchStamps)
            ++batches.last().count;
        else
            batches.append(Batch{slot.page, i, 1});
    }

    // Existing children are reused by position, the first for the first batch and so on. Once
    // child is null, the remaining batches get new nodes appended at the end.
    QSGNode* child = node->firstChild();
    for (const Batch& batch : std::as_const(batches)) {
        auto* geometryNode = static_cast<QSGGeometryNode*>(child);
        const bool created = !geometryNode;
        if (created) {
            geometryNode = new QSGGeometryNode;
            auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0);
            geometry->setDrawingMode(QSGGeometry::DrawTriangles);
            geometryNode->setGeometry(geometry);
            // OwnsMaterial stays unset because several batches may share one page's material.
            geometryNode->setFlag(QSGNode::OwnsGeometry);
        } else {
            child = child->nextSibling();
        }
        QSGTextureMaterial* material = node->pages[batch.page].second;
        if (geometryNode->material() != material) {
            geometryNode->setMaterial(material);
            geometryNode->markDirty(QSGNode::DirtyMaterial);
        }
        QSGGeometry* geometry = geometryNode->geometry();
        if (geometry->vertexCount() != 6 * batch.count)
            geometry->allocate(6 * batch.count);
        fillVertices(geometry->vertexDataAsTexturedPoint2D(), m_stamps.constData() + batch.first,
                     stampSlots.constData() + batch.first, batch.count, itemHeight);
        geometryNode->markDirty(QSGNode::DirtyGeometry);
        if (created)
            node->appendChildNode(geometryNode);
    }
    // What remains comes from an earlier frame with more batches.
    while (child) {
        QSGNode* next = child->nextSibling();
        node->removeChildNode(child);
        delete child;
        child = next;
    }
    // Set last, once the vertices match the stamps; from now on the early return above can apply.
    node->ready = true;
    node->revision = m_revision;
    if (m_profiling) {
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const int stamps = int(m_stamps.size());
        const int batchCount = int(batches.size());
        const int pageCount = int(node->pages.size());
        // Queued so that the signal is emitted on the item's own thread; the figures are captured
        // by value because the lambda runs later.
        QMetaObject::invokeMethod(
            this,
            [this, ms, stamps, batchCount, pageCount] {
                emit geometryPrepared(ms, stamps, batchCount, pageCount);
            },
            Qt::QueuedConnection);
    }
    return node;
}

void SpectrumToolsItem::fillVertices(QSGGeometry::TexturedPoint2D* v, const Stamp* stamps,
                                     const AtlasSlot* const* stampSlots, int count, double itemHeight)
{
    const float lineV = float(itemHeight / ToolsAtlas::pageHeight);
    for (int i = 0; i < count; ++i, v += 6) {
        const Stamp& s = stamps[i];
        const AtlasSlot& slot = *stampSlots[i];
        const double e = slot.extent;
        const float x0 = float(s.position.x() - e);
        const float x1 = float(s.position.x() + e);
        float y0, y1, tv;
        if (s.kind == PeakDot) {
            y0 = float(s.position.y() - e);
            y1 = float(s.position.y() + e);
            // The dot fills only the top 2 * extent of its page: an extent of 4 gives 0.2.
            tv = float(2 * e / ToolsAtlas::pageHeight);
        } else {
            y0 = float(s.position.y());
            y1 = float(itemHeight + s.position.y());
            tv = lineV;
        }
        v[0].set(x0, y0, slot.u0, 0);
        v[1].set(x0, y1, slot.u0, tv);
        v[2].set(x1, y0, slot.u1, 0);
        v[3].set(x1, y0, slot.u1, 0);
        v[4].set(x0, y1, slot.u0, tv);
        v[5].set(x1, y1, slot.u1, tv);
    }
}
