#pragma once

// The vertices that a line item's paint node holds: every child geometry
// node's coloured points, in drawing order.

#include <QList>
#include <QSGGeometryNode>

namespace geometry_node_test {

inline QList<QSGGeometry::ColoredPoint2D> vertices(const QSGNode* node)
{
    QList<QSGGeometry::ColoredPoint2D> all;
    for (const QSGNode* c = node ? node->firstChild() : nullptr; c; c = c->nextSibling()) {
        const QSGGeometry* g = static_cast<const QSGGeometryNode*>(c)->geometry();
        const QSGGeometry::ColoredPoint2D* v = g->vertexDataAsColoredPoint2D();
        all.append(QList<QSGGeometry::ColoredPoint2D>(v, v + g->vertexCount()));
    }
    return all;
}

} // namespace geometry_node_test
