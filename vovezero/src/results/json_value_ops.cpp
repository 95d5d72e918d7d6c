/*
 * Reads Qt JSON values by JavaScript's rules, so that native code gets the truthiness, numbers,
 * texts and member reads that script would get. Numbers from text pass through jsTextNumber(),
 * which picks a radix or a decimal reading; lists become text through joined(), which calls
 * string() again for each element that is not null. Problems are answered as values: NaN for no
 * number, an empty optional where String() would throw, Undefined for an absent member or a
 * refused parse. Callers have to test for these, as no error is reported otherwise.
 */
#include "vovezero/results/json_value_ops.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace vovezero {

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The digits of 0x, 0o and 0b literals; NaN for none or a stray character.
double radixNumber(QStringView digits, int radix)
{
    // A bare "0x" arrives here with no digits, and script reads that as NaN, not as 0.
    if (digits.isEmpty())
        return notANumber;
    double value = 0;
    for (const QChar ch : digits) {
        const char16_t c = ch.unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        // Hex letters and the digits up to 9 are decoded for every radix, so this check is what
        // refuses the 2 in "0b12" or the 8 in "0o18".
        if (digit < 0 || digit >= radix)
            return notANumber;
        // Sums in a double, so a long literal loses precision instead of overflowing an integer.
        // For "ff" the value goes 15, then 15 * 16 + 15 = 255.
        value = value * radix + digit;
    }
    return value;
}

double cLocaleDouble(const QByteArray& text)
{
    // Plain strtod follows the process locale, where the decimal separator may be a comma and
    // "1.5" would end at 1. The C locale is made once and kept for the life of the process.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(text.constData(), nullptr, cLocale);
}

// Array.prototype.join(","): none where an element cannot be turned into text.
std::optional<QString> joined(const QJsonArray& array, const JsonValueOps& ops)
{
    QString out;
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        // Null elements add no text but keep their comma: [1,null,2] gives "1,,2". Nested lists
        // flatten through string(), so [[1,2],3] gives "1,2,3".
        const QJsonValue element = array.at(i);
        if (element.isNull() || element.isUndefined())
            continue;
        const std::optional<QString> part = ops.string(element);
        if (!part)
            return std::nullopt;
        out += *part;
    }
    return out;
}

// What QJsonDocument reads but JSON.parse refuses: a control character or
// an unknown escape in a string, a byte order mark outside one.
bool scriptParsable(const QString& text)
{
    // Quotes are followed only to know whether a character lies inside a string. The grammar
    // itself is left to QJsonDocument, so true here does not yet mean valid JSON.
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (!inString) {
            if (ch == u'"')
                inString = true;
            else if (ch == 0xFEFF)
                return false;
            continue;
        }
        if (ch < 0x20)
            return false;
        if (ch == u'"') {
            inString = false;
        } else if (ch == u'\\') {
            // Steps over the escaped character, so that the quote in \" does not end the string. A
            // text that stops right after the backslash is refused.
            if (++i >= text.size())
                return false;
            switch (text[i].unicode()) {
            case u'"':
            case u'\\':
            case u'/':
            case u'b':
            case u'f':
            case u'n':
            case u'r':
            case u't':
            // The four hex digits are not checked here; they pass as ordinary string characters
            // and are left to the JSON parser.
            case u'u':
                break;
            default:
                return false;
            }
        }
    }
    return true;
}

} // namespace

// The characters script trims around a number. QChar::isSpace() is no substitute: it takes 0x85,
// which script does not, and leaves out 0xFEFF.
bool JsonValueOps::isScriptSpace(char16_t ch)
{
    switch (ch) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return ch >= 0x2000 && ch <= 0x200A;
    }
}

ValueKind JsonValueOps::kind(const QJsonValue& value) const
{
    switch (value.type()) {
    case QJsonValue::Null:
        return ValueKind::Null;
    case QJsonValue::Bool:
        return ValueKind::Bool;
    case QJsonValue::Double:
        return ValueKind::Number;
    case QJsonValue::String:
        return ValueKind::String;
    case QJsonValue::Array:
        return ValueKind::Array;
    case QJsonValue::Object:
        return ValueKind::Object;
    case QJsonValue::Undefined:
        break;
    }
    return ValueKind::Undefined;
}

bool JsonValueOps::truthy(const QJsonValue& value) const
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Zero of either sign and NaN are falsy, as in script.
        return d != 0 && !std::isnan(d);
    }
    case QJsonValue::String:
        return !value.toString().isEmpty();
    case QJsonValue::Array:
    case QJsonValue::Object:
        // Empty lists and records are truthy too, so a truthy value may still hold nothing.
        return true;
    default:
        return false;
    }
}

double JsonValueOps::number(const QJsonValue& value) const
{
    switch (value.type()) {
    case QJsonValue::Null:
        return 0;
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::String:
        return jsTextNumber(value.toString());
    case QJsonValue::Array: {
        // A list is read through its joined text: [] gives "" and so 0, [7] gives 7, and [1,2]
        // gives "1,2" and so NaN.
        const std::optional<QString> text = joined(value.toArray(), *this);
        return text ? jsTextNumber(*text) : notANumber;
    }
    default:
        return notANumber;
    }
}

std::optional<QString> JsonValueOps::string(const QJsonValue& value) const
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return jsNumberText(value.toDouble());
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return joined(value.toArray(), *this);
    case QJsonValue::Object:
        // Its own "toString" member is no function, and the inherited valueOf
        // answers the record itself: String() throws.
        if (value.toObject().contains(QStringLiteral("toString")))
            return std::nullopt;
        return QStringLiteral("[object Object]");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("undefined");
}

QJsonValue JsonValueOps::get(const QJsonValue& value, const QString& key) const
{
    // Lists and texts answer Undefined here, even for "length"; member() is the read that covers
    // them.
    if (value.isObject())
        return value.toObject().value(key);
    return QJsonValue(QJsonValue::Undefined);
}

QJsonValue JsonValueOps::member(const QJsonValue& value, const QString& name) const
{
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        const auto found = object.constFind(name);
        if (found == object.constEnd())
            return QJsonValue(QJsonValue::Undefined);
        return found.value();
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (name == QLatin1String("length"))
            return QJsonValue(double(array.size()));
        const qint64 index = arrayIndex(name);
        if (index >= 0 && index < array.size())
            return array.at(index);
        return QJsonValue(QJsonValue::Undefined);
    }
    case QJsonValue::String: {
        const QString text = value.toString();
        if (name == QLatin1String("length"))
            return QJsonValue(double(text.size()));
        // Positions count UTF-16 units as in script, so a character outside the basic plane is
        // split into its two halves.
        const qint64 index = arrayIndex(name);
        if (index >= 0 && index < text.size())
            return QJsonValue(QString(text[index]));
        return QJsonValue(QJsonValue::Undefined);
    }
    default:
        return QJsonValue(QJsonValue::Undefined);
    }
}

QJsonValue JsonValueOps::parse(const QJsonValue& text) const
{
    // A value that is not a string becomes an empty text, which is no JSON document, and so ends
    // as Undefined.
    const QString source = text.toString();
    if (!scriptParsable(source))
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(source.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    // Only records and lists are handed on. A top-level number, string or null answers Undefined,
    // the same as a refused text, and a caller cannot tell them apart.
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return QJsonValue(QJsonValue::Undefined);
}

QJsonValue JsonValueOps::emptyObject() const
{
    return QJsonObject();
}

double JsonValueOps::arrayLength(const QJsonValue& value) const
{
    return double(value.toArray().size());
}

QJsonValue JsonValueOps::element(const QJsonValue& value, qint64 index) const
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (index >= 0 && index < array.size())
            return array.at(index);
        return QJsonValue(QJsonValue::Undefined);
    }
    // Script turns an index into a text key on a record, so index 3 reads the member "3".
    if (value.isObject())
        return value.toObject().value(jsNumberText(double(index)));
    return QJsonValue(QJsonValue::Undefined);
}

double JsonValueOps::ownKeyCount(const QJsonValue& value) const
{
    if (value.isObject())
        return double(value.toObject().size());
    if (value.isArray())
        return double(value.toArray().size());
    // A text counts its UTF-16 units, since script gives each of them an own index key.
    if (value.isString())
        return double(value.toString().size());
    return 0;
}

QString JsonValueOps::jsNumberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    // Caught before the sign is looked at; negative zero prints as "0" too.
    if (value == 0)
        return QStringLiteral("0");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // "d.ddde+XX": the shortest digits that read back as the value.
    const QString scientific = QString::number(std::fabs(value), 'e', QLocale::FloatingPointShortest);
    const qsizetype e = scientific.indexOf(QLatin1Char('e'));
    QString digits = scientific.left(e);
    digits.remove(QLatin1Char('.'));
    const int exponent = scientific.mid(e + 1).toInt();
    const qsizetype k = digits.size();
    // n is the place of the decimal point counted from the first digit, k the number of digits.
    // 1234.5 is "1.2345e+03", so the digits are "12345", k is 5 and n is 4.
    const qsizetype n = exponent + 1;
    QString out = value < 0 ? QStringLiteral("-") : QString();
    // Whole numbers are padded with zeros up to 21 digits: 1e20 has n = 21 and prints in full,
    // 1e21 has n = 22 and falls through to the exponent form.
    if (k <= n && n <= 21) {
        out += digits + QString(n - k, QLatin1Char('0'));
    } else if (0 < n && n <= 21) {
        // The point falls among the digits: "12345" with n = 4 gives "1234.5".
        out += digits.left(n) + QLatin1Char('.') + digits.mid(n);
    } else if (-6 < n && n <= 0) {
        // 0.000001 has n = -5 and gives five zeros and the 1 after "0."; 1e-7 has n = -6 and takes
        // the exponent form.
        out += QStringLiteral("0.") + QString(-n, QLatin1Char('0')) + digits;
    } else {
        const qsizetype shown = n - 1;
        const QString power =
            (shown >= 0 ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(qAbs(shown));
        // A single digit gets no decimal point: "1e+21", but "1.5e+21".
        if (k == 1)
            out += digits + QLatin1Char('e') + power;
        else
            out += digits.left(1) + QLatin1Char('.') + digits.mid(1) + QLatin1Char('e') + power;
    }
    return out;
}

QStringView JsonValueOps::scriptTrimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isScriptSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isScriptSpace(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin);
}

bool JsonValueOps::isDecimalLiteral(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digit = [&](qsizetype at) {
        return at < n && text[at] >= u'0' && text[at] <= u'9';
    };
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "+" do not.
    qsizetype digits = 0;
    while (digit(i)) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (digit(i)) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        // An exponent needs a digit of its own, so "1e" and "1e+" are refused.
        if (!digit(i))
            return false;
        while (digit(i))
            ++i;
    }
    return i == n;
}

double JsonValueOps::jsTextNumber(const QString& text)
{
    const QStringView trimmed = scriptTrimmed(text);
    // Blank text is 0 in script, not NaN. Callers for whom blank means no value must test for it
    // first.
    if (trimmed.isEmpty())
        return 0;
    if (trimmed == u"Infinity" || trimmed == u"+Infinity")
        return std::numeric_limits<double>::infinity();
    if (trimmed == u"-Infinity")
        return -std::numeric_limits<double>::infinity();
    // The prefix must come first: "-0x10" skips this branch, fails the decimal check and gives
    // NaN, as script has it.
    if (trimmed.size() > 1 && trimmed[0] == u'0') {
        const char16_t prefix = trimmed[1].unicode();
        if (prefix == u'x' || prefix == u'X')
            return radixNumber(trimmed.mid(2), 16);
        if (prefix == u'o' || prefix == u'O')
            return radixNumber(trimmed.mid(2), 8);
        if (prefix == u'b' || prefix == u'B')
            return radixNumber(trimmed.mid(2), 2);
    }
    // strtod alone would be too lenient: it reads "inf", and it takes 12 from "12px". What passes
    // this check is plain ASCII, so the conversion to Latin-1 loses nothing.
    if (!isDecimalLiteral(trimmed))
        return notANumber;
    return cLocaleDouble(trimmed.toLatin1());
}

qint64 JsonValueOps::arrayIndex(const QString& name)
{
    // Ten digits at most keep the sum below well inside qint64. "0" is an index, but "01" is an
    // ordinary member name.
    if (name.isEmpty() || name.size() > 10 || (name.size() > 1 && name[0] == u'0'))
        return -1;
    qint64 index = 0;
    for (const QChar ch : name) {
        if (ch < u'0' || ch > u'9')
            return -1;
        index = index * 10 + (ch.unicode() - u'0');
    }
    // Ten digits reach 9999999999, while the last index of a script array is 4294967294; larger
    // names are no index.
    return index < 4294967295LL ? index : -1;
}

// Looks through records and lists at any depth, recursing once per level. In script this key
// reaches the prototype, whereas QJsonObject holds it as a plain member, so the two could read
// such a value differently.
bool JsonValueOps::holdsProtoKey(const QJsonValue& value)
{
    static const QString protoKey = QStringLiteral("__proto__");
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (it.key() == protoKey || holdsProtoKey(it.value()))
                return true;
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue& element : array) {
            if (holdsProtoKey(element))
                return true;
        }
    }
    return false;
}

} // namespace vovezero
