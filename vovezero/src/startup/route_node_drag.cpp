/*
 * Makes what a dragged route node needs: compact JSON with the project file and node key, wrapped
 * as mime data, and a round pixmap to show.
 */
#include "vovezero/startup/route_node_drag.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>

namespace vovezero {

QByteArray RouteNodeDrag::payload(const QString& projectFile, const QString& nodeKey)
{
    const QJsonObject object{{QStringLiteral("projectFile"), projectFile},
                             {QStringLiteral("nodeKey"), nodeKey}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QMimeData* RouteNodeDrag::mimeData(const QString& projectFile, const QString& nodeKey)
{
    // It has no parent, so the caller owns it until something like QDrag::setMimeData() takes it
    // over.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(mimeType), payload(projectFile, nodeKey));
    return data;
}

QPixmap RouteNodeDrag::cursor()
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(QStringLiteral("#0066cc")));
    painter.setPen(QPen(Qt::white, 2));
    // The pen is centred on the outline, so the disc spans 2 to 22 of the 24 pixels and its edge
    // is not cut off.
    painter.drawEllipse(QRectF(3, 3, 18, 18));
    return pixmap;
}

} // namespace vovezero
