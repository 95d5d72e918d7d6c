/*
 * Defines what counts as a catalogue entry, when two entries are equal and how entries get their
 * ids. Columns are addressed by index throughout: columnKeys() fixes the order, texts come before
 * numbers, and loops split at textColumnCount. User input goes through validateEntry(), which
 * reads each field, checks its range and then compares the diameters. Shipped data gets only the
 * type check of isShippedElement(), and its ids are derived from content by shippedIds().
 */
#include "catalog/catalog_entries.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonDocument>
#include <QUuid>

#include <cmath>

namespace vovezero::catalog {

namespace {

const QString vendorKey = QStringLiteral("vendor");
const QString nameKey = QStringLiteral("name");

constexpr qsizetype maxTextLength = 200;
constexpr double maxRollCount = 10000;
constexpr double maxAngle = 90;

// Works on single UTF-16 units, so a character stored as a surrogate pair, such as an emoji, is
// refused. Line breaks and tabs fall under Other_Control.
bool isPrintable(QChar unit)
{
    switch (unit.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return false;
    default:
        return true;
    }
}

bool isFiniteNumber(const QJsonValue& value)
{
    return value.isDouble() && std::isfinite(value.toDouble());
}

// A text field of the entry rules: trimmed, 1 to 200 printable UTF-16 units.
bool readText(const QVariant& value, QString& text)
{
    if (value.typeId() != QMetaType::QString)
        return false;
    // Trimming comes before the length check, so outer spaces do not count towards the 200 units
    // and a blank text is refused as empty.
    text = value.toString().trimmed();
    if (text.isEmpty() || text.size() > maxTextLength)
        return false;
    return std::all_of(text.cbegin(), text.cend(), isPrintable);
}

// The case numbers are positions in columnKeys(): 5 is "rollcount" and 6 is "angle". Reordering
// the keys means changing them here too.
bool inRange(int column, double number)
{
    switch (column) {
    case 5:
        // The floor comparison admits whole numbers only: 9 passes, 9.5 does not.
        return number > 0 && number <= maxRollCount && std::floor(number) == number;
    case 6:
        return number >= 0 && number <= maxAngle;
    default:
        return number > 0;
    }
}

bool readNumberField(const QVariant& value, int column, double& number)
{
    // QVariant would convert true to 1, which would pass as a valid number.
    if (value.typeId() == QMetaType::Bool)
        return false;
    return readDecimal(value, number) && inRange(column, number);
}

QString textFailure(int column)
{
    return QStringLiteral("Укажите %1: от 1 до 200 символов без переносов строк.")
        .arg(column == 0 ? QStringLiteral("производителя") : QStringLiteral("модель"));
}

QString numberFailure()
{
    return QStringLiteral("Диаметры должны быть положительными числами, количество тел качения — целым "
                          "числом от 1 до 10000, угол — от 0 до 90°.");
}

// Equal diameters fail as well: with outerD 52, an internalD of 25 passes and one of 52 does not.
QString diameterFailure(const QJsonObject& entry)
{
    const double outer = entry.value(QStringLiteral("outerD")).toDouble();
    if (entry.value(QStringLiteral("internalD")).toDouble() >= outer)
        return QStringLiteral("Наружный диаметр должен быть больше внутреннего.");
    if (entry.value(QStringLiteral("rollerD")).toDouble() >= outer)
        return QStringLiteral("Диаметр тела качения должен быть меньше наружного диаметра.");
    return QString();
}

// Inner runs of white space collapse too, so "AB  12" equals "ab 12". An absent text reads as
// empty and equals an empty one.
bool sameText(const QJsonValue& a, const QJsonValue& b)
{
    return QString::compare(a.toString().simplified(), b.toString().simplified(), Qt::CaseInsensitive) == 0;
}

bool isHexUuid(QStringView text)
{
    // At most one pair of braces is removed, and the length test then insists on the full
    // 36-character form.
    if (text.size() == 38 && text.front() == u'{' && text.back() == u'}')
        text = text.mid(1, 36);
    // fromString() gives a null UUID for malformed text, so this one test refuses both that and
    // the all-zero UUID.
    return text.size() == 36 && !QUuid::fromString(text).isNull();
}

} // namespace

const QStringList& columnKeys()
{
    static const QStringList keys{vendorKey,
                                  nameKey,
                                  QStringLiteral("outerD"),
                                  QStringLiteral("internalD"),
                                  QStringLiteral("rollerD"),
                                  QStringLiteral("rollcount"),
                                  QStringLiteral("angle")};
    return keys;
}

QString headerText(int column)
{
    static const QStringList headers{QStringLiteral("Производитель"),
                                     QStringLiteral("Модель"),
                                     QStringLiteral("Наружный диаметр, мм"),
                                     QStringLiteral("Внутренний диаметр, мм"),
                                     QStringLiteral("Диаметр тела качения, мм"),
                                     QStringLiteral("Количество тел качения, шт."),
                                     QStringLiteral("Угол контакта, °")};
    // value() answers an empty string for an index outside the list.
    return headers.value(column);
}

// The ids of shipped entries are hashes of this text, so any change to its form changes those ids,
// and stored removals would no longer match them.
QByteArray compactJson(const QJsonObject& entry)
{
    return QJsonDocument(entry).toJson(QJsonDocument::Compact);
}

QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Ids depend on content, not position: moving an entry among different ones keeps its id.
// compactArray must be empty on entry, because the comma test below counts from the opening
// bracket.
QStringList shippedIds(const QJsonArray& shipped, QByteArray* compactArray)
{
    QStringList ids;
    ids.reserve(shipped.size());
    QHash<QByteArray, int> seen;
    seen.reserve(shipped.size());
    if (compactArray)
        compactArray->append('[');
    for (const QJsonValue& element : shipped) {
        const QByteArray text = compactJson(element.toObject());
        // Only the bracket is present before the first element, so size 1 means that no comma is
        // needed.
        if (compactArray)
            compactArray->append(compactArray->size() > 1 ? "," : "").append(text);
        const QByteArray hash = sha256Hex(text);
        // A new hash starts at 0, so two identical entries get the endings ":0" and ":1".
        int& count = seen[hash];
        ids.append(QStringLiteral("bundled:%1:%2").arg(QLatin1String(hash)).arg(count++));
    }
    if (compactArray)
        compactArray->append(']');
    return ids;
}

bool isShippedElement(const QJsonValue& element)
{
    if (!element.isObject())
        return false;
    const QJsonObject entry = element.toObject();
    const QJsonValue vendor = entry.value(vendorKey);
    // An absent vendor is allowed, but an explicit JSON null is not undefined and is refused.
    if (!(vendor.isUndefined() || vendor.isString()) || !entry.value(nameKey).isString())
        return false;
    const QStringList& keys = columnKeys();
    return std::all_of(keys.cbegin() + textColumnCount, keys.cend(),
                       [&](const QString& key) { return isFiniteNumber(entry.value(key)); });
}

QString validateEntry(const QVariantMap& values, QJsonObject& normalised)
{
    // Cleared first, so nothing from the caller's object survives. After a failure it may hold
    // some or all of the fields, so the returned text must be checked before using it.
    normalised = QJsonObject();
    const QStringList& keys = columnKeys();
    for (int column = 0; column < textColumnCount; ++column) {
        QString text;
        if (!readText(values.value(keys[column]), text))
            return textFailure(column);
        normalised.insert(keys[column], text);
    }
    for (int column = textColumnCount; column < columnCount; ++column) {
        double number = 0;
        if (!readNumberField(values.value(keys[column]), column, number))
            return numberFailure();
        normalised.insert(keys[column], number);
    }
    // Runs last because it compares fields that must already have been read and found in range.
    return diameterFailure(normalised);
}

bool sameEntry(const QJsonObject& a, const QJsonObject& b)
{
    const QStringList& keys = columnKeys();
    for (int column = 0; column < columnCount; ++column) {
        const QJsonValue x = a.value(keys[column]);
        const QJsonValue y = b.value(keys[column]);
        if (column < textColumnCount ? !sameText(x, y) : x.toDouble() != y.toDouble())
            return false;
    }
    return true;
}

// number may be overwritten even when the answer is false. "12,5" gives 12.5, while "1,234.5"
// becomes "1.234.5" and fails.
bool readDecimal(const QVariant& value, double& number)
{
    bool ok = false;
    if (value.typeId() == QMetaType::QString)
        number = value.toString().trimmed().replace(u',', u'.').toDouble(&ok);
    else
        number = value.toDouble(&ok);
    return ok && std::isfinite(number);
}

bool isUserId(const QString& id)
{
    static const QString prefix = QStringLiteral("user:");
    return id.startsWith(prefix) && isHexUuid(QStringView(id).mid(prefix.size()));
}

QString newUserId()
{
    return QStringLiteral("user:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace vovezero::catalog
