#include "tools_node.h"

#include <QSGTexture>
#include <QSGTextureMaterial>

ToolsNode::~ToolsNode()
{
    // Children do not own their materials; they go before the pages.
    while (QSGNode* child = firstChild()) {
        removeChildNode(child);
        delete child;
    }
    for (auto& [texture, material] : pages) {
        delete material;
        delete texture;
    }
    pages.clear();
    sprites.clear();
}
