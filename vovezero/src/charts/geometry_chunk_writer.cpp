/*
 * Moves finished chunks of vertices from the shared buffer into scene graph nodes, walking the
 * parent's children with a cursor and adding nodes once the cursor runs out.
 */
#include "geometry_chunk_writer.h"

#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <cstring>

GeometryChunkWriter::GeometryChunkWriter(QSGNode* node, QList<PolylineBuilder::Vertex>& buffer)
    : m_node(node), m_cursor(node->firstChild()), m_buffer(buffer)
{
}

void GeometryChunkWriter::flush(void* context)
{
    static_cast<GeometryChunkWriter*>(context)->flushChunk();
}

void GeometryChunkWriter::flushChunk()
{
    // A last flush with nothing pending must not use up a child.
    if (m_buffer.isEmpty())
        return;
    const int count = int(m_buffer.size());
    QSGGeometryNode* chunk = nullptr;
    if (m_cursor) {
        chunk = static_cast<QSGGeometryNode*>(m_cursor);
        // Memory is allocated again only when the vertex count differs from the last build.
        if (chunk->geometry()->vertexCount() != count)
            chunk->geometry()->allocate(count, 0);
        m_cursor = m_cursor->nextSibling();
    } else {
        chunk = new QSGGeometryNode;
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), count, 0,
                                         QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        chunk->setGeometry(geometry);
        chunk->setFlag(QSGNode::OwnsGeometry);
        chunk->setMaterial(new QSGVertexColorMaterial);
        chunk->setFlag(QSGNode::OwnsMaterial);
        m_node->appendChildNode(chunk);
    }
    // A raw copy: Vertex must keep the memory layout of the coloured-point attributes.
    std::memcpy(chunk->geometry()->vertexData(), m_buffer.constData(),
                size_t(count) * sizeof(PolylineBuilder::Vertex));
    chunk->markDirty(QSGNode::DirtyGeometry);
    m_written += count;
    m_buffer.clear();
}

void GeometryChunkWriter::removeUnused()
{
    while (m_cursor) {
        // The sibling is read before the delete, since the node is gone afterwards.
        QSGNode* next = m_cursor->nextSibling();
        m_node->removeChildNode(m_cursor);
        delete m_cursor;
        m_cursor = next;
    }
}
