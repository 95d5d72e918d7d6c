#pragma once

// GeometryChunkWriter: writes the vertex chunks of one build of a line item
// into a node's children in order, reusing the children of the last build
// (each a coloured-vertex geometry node drawn as triangles) and dropping those
// left over. The caller's buffer holds the chunk under way; flush() is the
// builder's callback when it is full.
//
// Threads. The render thread, inside updatePaintNode.

#include "polyline_builder.h"

#include <QList>

class QSGNode;

class GeometryChunkWriter
{
public:
    GeometryChunkWriter(QSGNode* node, QList<PolylineBuilder::Vertex>& buffer);

    // The callback form of flushChunk, for PolylineBuilder::FlushFunction.
    static void flush(void* context);
    // Writes the buffer's vertices into the next child and empties it.
    void flushChunk();
    // Drops the children this build did not write.
    void removeUnused();
    // Vertices written so far.
    qint64 written() const { return m_written; }

private:
    QSGNode* m_node;
    QSGNode* m_cursor;
    QList<PolylineBuilder::Vertex>& m_buffer;
    qint64 m_written = 0;
};
