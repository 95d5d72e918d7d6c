#pragma once

// The triangles of a ring or a disc around a point, with fringes that fade
// over `fringe` on each side: the round marks of the line items.

#include "polyline_builder.h"

#include <QColor>
#include <QPointF>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vovezero::charts {

constexpr int annulusSectors = 16;

// The unit directions at the sectors' edges, the last one the first again.
inline const std::array<QPointF, annulusSectors + 1>& annulusDirections()
{
    static const std::array<QPointF, annulusSectors + 1> unit = [] {
        std::array<QPointF, annulusSectors + 1> directions;
        for (int k = 0; k <= annulusSectors; ++k) {
            const double angle = 2 * std::numbers::pi * k / annulusSectors;
            directions[size_t(k)] = QPointF(std::cos(angle), std::sin(angle));
        }
        return directions;
    }();
    return unit;
}

// An annulus from `inner` to `outer` around `centre`, solid in between, with
// a fringe of `fringe` fading out on each side (inner 0: a disc). The sink
// takes `reserve(count)` before the annulus's vertices, so that a chunked
// sink keeps it whole, then `vertex(point, colouredVertex)` for each.
template <typename Sink>
void appendAnnulus(Sink& sink, const QPointF& centre, double inner, double outer, double fringe,
                   const QColor& colour)
{
    using Vertex = PolylineBuilder::Vertex;
    const Vertex solid = PolylineBuilder::colouredVertex(0, 0, colour, 1.0);
    const Vertex clear{};
    const bool disc = inner <= 0;
    const int perSector = disc ? 3 + 6 : 6 + 12;
    sink.reserve(annulusSectors * perSector);
    const double a0 = std::max(0.0, inner - fringe);
    const double a1 = std::max(0.0, inner);
    const double b0 = std::max(a1, outer);
    const double b1 = b0 + fringe;
    const std::array<QPointF, annulusSectors + 1>& unit = annulusDirections();
    const auto at = [&](double radius, int k) {
        return centre + radius * unit[size_t(k)];
    };
    const auto quad = [&](double r0, const Vertex& c0, double r1, const Vertex& c1, int k) {
        sink.vertex(at(r0, k), c0);
        sink.vertex(at(r1, k), c1);
        sink.vertex(at(r0, k + 1), c0);
        sink.vertex(at(r0, k + 1), c0);
        sink.vertex(at(r1, k), c1);
        sink.vertex(at(r1, k + 1), c1);
    };
    for (int k = 0; k < annulusSectors; ++k) {
        if (disc) {
            sink.vertex(centre, solid);
            sink.vertex(at(b0, k), solid);
            sink.vertex(at(b0, k + 1), solid);
        } else {
            quad(a0, clear, a1, solid, k);
            quad(a1, solid, b0, solid, k);
        }
        quad(b0, solid, b1, clear, k);
    }
}

} // namespace vovezero::charts
