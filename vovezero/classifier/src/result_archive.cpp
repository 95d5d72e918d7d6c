/*
 * Converts variant data to JSON, writes a finished JSON object to disk as one compact document,
 * and makes and checks result identifiers. classifierArchiveValue walks nested maps, hashes and
 * lists and sends each floating point number through numberValue. writeClassifierArchive replaces
 * the target file as a whole or reports why it could not. No state is kept between calls.
 */
#include "vovezero/classifier/result_archive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

#include <cmath>

namespace vovezero::classifier {

namespace {

QJsonValue numberValue(double number)
{
    // JSON has no NaN or infinity and Qt would write them as null, so they are kept as text.
    if (std::isnan(number))
        return QStringLiteral("NaN");
    if (std::isinf(number))
        return number > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return number;
}

} // namespace

QString newResultId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool isResultId(const QString& text)
{
    const QUuid uuid = QUuid::fromString(text);
    // The round trip accepts just the spelling newResultId makes: braces or capital letters parse
    // but come back different.
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces) == text;
}

QJsonValue classifierArchiveValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return numberValue(value.toDouble());
    case QMetaType::Float:
        return numberValue(double(value.toFloat()));
    case QMetaType::QVariantMap: {
        const QVariantMap& map = *static_cast<const QVariantMap*>(value.constData());
        QJsonObject object;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            object.insert(it.key(), classifierArchiveValue(it.value()));
        return object;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash& hash = *static_cast<const QVariantHash*>(value.constData());
        QJsonObject object;
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            object.insert(it.key(), classifierArchiveValue(it.value()));
        return object;
    }
    case QMetaType::QVariantList: {
        const QVariantList& list = *static_cast<const QVariantList*>(value.constData());
        QJsonArray array;
        for (const QVariant& element : list)
            array.append(classifierArchiveValue(element));
        return array;
    }
    default:
        return QJsonValue::fromVariant(value);
    }
}

bool writeClassifierArchive(const QString& path, const QJsonObject& object, QString& error, qint64 limitBytes)
{
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // A document of exactly limitBytes still passes.
    if (bytes.size() > limitBytes) {
        error = QStringLiteral("размер документа %1 байт больше допустимых %2 байт")
                    .arg(bytes.size())
                    .arg(limitBytes);
        return false;
    }
    QSaveFile file(path);
    // Without the fallback, open() fails when no temporary file can be made, instead of
    // overwriting the old file in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    // commit() renames the temporary file over path, so the old content stands until then; a short
    // write skips the commit.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    error.clear();
    return true;
}

} // namespace vovezero::classifier
