/*
 * Turns a device folder's URL into a plain path, reads the folder's description into a map, and
 * strips names and values for route files of semicolons and line breaks. The functions share no
 * state. Node name cleaning ends in the value cleaning, so its result obeys both sets of rules.
 */
#include "editor/device_folder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace vovezero::exchange {

QString localDirectory(const QUrl& url)
{
    if (!url.isValid())
        return QString();
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

QVariantMap readDeviceDescription(const QString& rootPath)
{
    QFile file(QDir(rootPath).filePath(QStringLiteral("device.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject json = document.object();
    // The default covers a missing key and also a value that is no JSON string, so {"sn": 42}
    // gives the serial "w/o SN".
    const QString model = json.value(QLatin1String("model")).toString(QStringLiteral("unknownDevice"));
    const QString serial = json.value(QLatin1String("sn")).toString(QStringLiteral("w/o SN"));
    const QString root = QDir::cleanPath(rootPath);
    return QVariantMap{{QStringLiteral("model"), model},
                       {QStringLiteral("serial"), serial},
                       {QStringLiteral("rootPath"), root},
                       {QStringLiteral("url"), QUrl::fromLocalFile(root)},
                       {QStringLiteral("label"), QStringLiteral("%1 [sn: %2]").arg(model, serial)}};
}

QString cleanRouteValue(const QString& text)
{
    QString value = text;
    value.replace(u';', u',');
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

QString cleanRouteNodeName(const QString& name)
{
    QString value = name;
    if (const qsizetype open = value.indexOf(u'('); open >= 0) {
        // The cut runs from the first "(" to the last ")", so "A (b) c (d)" leaves "A ". With no
        // ")" after the "(", the rest of the name goes.
        const qsizetype close = value.lastIndexOf(u')');
        if (close >= open)
            value.remove(open, close - open + 1);
        else
            value.truncate(open);
    }
    value = value.trimmed();
    value.replace(QStringLiteral("ТПО ГПА"), QStringLiteral("ТПО"), Qt::CaseInsensitive);
    // Tested after the brackets are gone, so a "диапазон" inside them does not count. "НЧ диапазон
    // 1" becomes "НЧ", while "НЧ вход" stays as it is.
    const bool range = value.contains(QStringLiteral("диапазон"), Qt::CaseInsensitive);
    if (range && value.startsWith(QStringLiteral("НЧ"), Qt::CaseInsensitive))
        value = QStringLiteral("НЧ");
    else if (range && value.startsWith(QStringLiteral("ВЧ"), Qt::CaseInsensitive))
        value = QStringLiteral("ВЧ");
    return cleanRouteValue(value);
}

} // namespace vovezero::exchange
