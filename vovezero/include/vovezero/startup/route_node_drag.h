#pragma once

// The pieces of a route-node drag to other views: its MIME payload and its
// drawn cursor.

#include <QByteArray>
#include <QPixmap>
#include <QString>

class QMimeData;

namespace vovezero {

class RouteNodeDrag
{
public:
    static constexpr const char* mimeType = "application/x-kvrd-vovezero-route-node";

    // Compact JSON {"projectFile", "nodeKey"}.
    static QByteArray payload(const QString& projectFile, const QString& nodeKey);
    // A new MIME data object holding the payload under mimeType.
    static QMimeData* mimeData(const QString& projectFile, const QString& nodeKey);
    // 24x24, transparent, a "#0066cc" disc in (3, 3, 18, 18) outlined in white, 2 px.
    static QPixmap cursor();
};

} // namespace vovezero
