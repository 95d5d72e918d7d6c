#pragma once

// ToolsNode: the root node of a spectrum tools item. Its children are the
// batch geometry nodes; it owns the atlas textures and their materials, which
// are created and destroyed on the render thread only, with the node.

#include "tools_atlas.h"

#include <QSGNode>

#include <utility>
#include <vector>

class QSGTexture;
class QSGTextureMaterial;

class ToolsNode : public QSGNode
{
public:
    ~ToolsNode() override;

    ToolsAtlas::Slots sprites; // "slots" is a Qt keyword
    std::vector<std::pair<QSGTexture*, QSGTextureMaterial*>> pages;
    double pixelSize = 1;
    quint64 revision = 0;
    bool ready = false;
};
