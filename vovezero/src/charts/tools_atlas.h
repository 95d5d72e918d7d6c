#pragma once

// ToolsAtlas: the sprites of the spectrum tools item. Each distinct kind,
// colour and width gets one anti-aliased sprite (a dashed vertical line or a
// round dot) on a page 40 logical pixels high; a page holds sprites side by side
// up to 2046 texels, each with a border column on both sides copied from its
// outer column so that linear filtering never reaches a neighbour. The dash
// periods divide the page height, so a page repeated vertically has no seam.
//
// Pure processor work, no GPU: callable from any thread.

#include <QImage>
#include <QList>
#include <QtGlobal>

#include <map>
#include <set>

struct AtlasKey
{
    int kind = 0;
    quint32 rgba = 0;
    double width = 0;

    friend bool operator<(const AtlasKey& a, const AtlasKey& b)
    {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.rgba != b.rgba)
            return a.rgba < b.rgba;
        return a.width < b.width;
    }
};

struct AtlasSlot
{
    int page = 0;
    int x = 0;
    int width = 1;
    double extent = 0;
    float u0 = 0;
    float u1 = 0;
};

class ToolsAtlas
{
public:
    static constexpr double pageHeight = 40;
    static constexpr int packingLimit = 2046;
    static constexpr double dotRadius = 3;
    static constexpr int dotKind = 2;

    using Slots = std::map<AtlasKey, AtlasSlot>;

    // Lays out and rasterises the sprites of keys at the given logical size of
    // one device pixel. False when a page image cannot be allocated.
    static bool build(const std::set<AtlasKey>& keys, double pixelSize, Slots& sprites, QList<QImage>& pages);
    // Texels of a page: max(1, ceil(40 / pixelSize)).
    static int pageTexels(double pixelSize);
    // Lit length of a dash pattern between 0 and y.
    static double litLength(double y, double period, double on);
};
