/*
 * Packs sprites into pages and rasterises them by working out how much of each texel is covered.
 * build makes two passes: the first assigns a page and columns to each key, and the second paints
 * and sets the texture coordinates, which depend on page widths known only after packing. Slots
 * and images belong together and fit one pixel size.
 */
#include "tools_atlas.h"

#include <QColor>

#include <algorithm>
#include <cmath>

int ToolsAtlas::pageTexels(double pixelSize)
{
    return std::max(1, int(std::ceil(pageHeight / pixelSize)));
}

double ToolsAtlas::litLength(double y, double period, double on)
{
    // Whole periods plus the lit part of the last one: y 13, period 10, on 8 gives 8 + 3 = 11.
    return on * std::floor(y / period) + std::min(on, std::fmod(y, period));
}

bool ToolsAtlas::build(const std::set<AtlasKey>& keys, double pixelSize, Slots& sprites, QList<QImage>& pages)
{
    const double p = pixelSize;
    sprites.clear();
    pages.clear();
    QList<int> used;
    for (const AtlasKey& key : keys) {
        const double half = key.kind == dotKind ? dotRadius : key.width / 2;
        // One extra device pixel per side gives the edge room to fade: width 1 at p 0.5 makes e 1
        // and four columns, of which the middle two are covered.
        const double e = half + p;
        const int w = std::max(1, int(std::ceil(2 * e / p)));
        // A page ends at 2048 texels at most, borders included, except that a sprite over the
        // limit gets a wider page to itself.
        if (used.isEmpty() || used.last() + w > packingLimit)
            used.append(0);
        sprites.emplace(key, AtlasSlot{int(used.size() - 1), used.last() + 1, w, e, 0, 0});
        used.last() += w + 2;
    }
    const int rows = pageTexels(p);
    for (const int width : std::as_const(used)) {
        QImage image(width, rows, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            sprites.clear();
            pages.clear();
            return false;
        }
        image.fill(Qt::transparent);
        pages.append(std::move(image));
    }
    for (auto& [key, slot] : sprites) {
        QImage& image = pages[slot.page];
        const double pageWidth = image.width();
        slot.u0 = float(slot.x / pageWidth);
        slot.u1 = float((slot.x + slot.width) / pageWidth);
        const QColor color = QColor::fromRgba(key.rgba);
        const int alpha = color.alpha();
        const double e = slot.extent;
        const int w = slot.width;
        const bool dot = key.kind == dotKind;
        const double period = key.kind == 0 ? 10 : 8;
        const double on = key.kind == 0 ? 8 : 6;
        const double halfWidth = key.width / 2;
        for (int r = 0; r < rows; ++r) {
            const double yT = r * pageHeight / rows;
            const double yB = (r + 1) * pageHeight / rows;
            const double vertical =
                dot ? 0 : (litLength(yB, period, on) - litLength(yT, period, on)) / (yB - yT);
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(r));
            for (int i = 0; i < w; ++i) {
                const double x0 = i * 2 * e / w - e;
                const double x1 = (i + 1) * 2 * e / w - e;
                double c;
                if (dot) {
                    const double d = std::hypot((x0 + x1) / 2, (yT + yB) / 2 - e);
                    // The edge fades over one device pixel: 0.5 exactly on the radius, 1 from half
                    // a pixel inside.
                    c = (dotRadius - d) / p + 0.5;
                } else {
                    const double h =
                        std::max(0.0, std::min(halfWidth, x1) - std::max(-halfWidth, x0)) / (x1 - x0);
                    c = h * vertical;
                }
                c = std::clamp(c, 0.0, 1.0);
                const int a = int(std::lround(alpha * c));
                line[slot.x + i] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
            }
            line[slot.x - 1] = line[slot.x];
            line[slot.x + w] = line[slot.x + w - 1];
        }
    }
    return true;
}
