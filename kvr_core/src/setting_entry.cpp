/*
 * Builds the JSON objects that each describe one setting. Most functions begin with typed(), which
 * sets type, value and label, and then insert the keys their kind needs, such as min, max or
 * items. group() leaves out the value, and shown() and applied_number() leave out the type. Values
 * go in as given: nothing checks that a number lies between min and max.
 */
#include "kvr_core/setting_entry.h"

namespace kvr {

namespace {

QJsonObject typed(const char* type, const QJsonValue& value, const QString& label)
{
    return QJsonObject{{QStringLiteral("type"), QLatin1String(type)},
                       {QStringLiteral("value"), value},
                       {QStringLiteral("label"), label}};
}

} // namespace

QJsonObject setting_entry::text(const QString& value, const QString& label)
{
    return typed("text", value, label);
}

QJsonObject setting_entry::caption(const QJsonValue& value, const QString& label)
{
    // Here "label" is the type; the text beside it still goes under the key of the same name.
    return typed("label", value, label);
}

QJsonObject setting_entry::number(double value, double min, double max, int prec, const QString& label)
{
    // The shorter overload sets the range, so this one adds only prec.
    QJsonObject entry = number(value, min, max, label);
    entry.insert(QStringLiteral("prec"), prec);
    return entry;
}

QJsonObject setting_entry::number(double value, double min, double max, const QString& label)
{
    QJsonObject entry = typed("double", value, label);
    entry.insert(QStringLiteral("min"), min);
    entry.insert(QStringLiteral("max"), max);
    return entry;
}

// Has no min and max keys, so a reader of the entry finds no range in it.
QJsonObject setting_entry::unbounded_number(double value, int prec, const QString& label)
{
    QJsonObject entry = typed("double", value, label);
    entry.insert(QStringLiteral("prec"), prec);
    return entry;
}

QJsonObject setting_entry::color(int value, const QString& label)
{
    return typed("color", value, label);
}

QJsonObject setting_entry::check(bool value, const QString& label)
{
    return typed("checkbox", value, label);
}

QJsonObject setting_entry::choice(const QJsonValue& value, const QJsonArray& items, const QString& label)
{
    QJsonObject entry = typed("combobox", value, label);
    entry.insert(QStringLiteral("items"), items);
    return entry;
}

QJsonObject setting_entry::editable_choice(const QString& value, const QJsonArray& items,
                                           const QString& label)
{
    // The entry stays a combobox; the editable key alone sets it apart from a plain choice.
    QJsonObject entry = choice(value, items, label);
    entry.insert(QStringLiteral("editable"), true);
    return entry;
}

QJsonObject setting_entry::group(const QString& label)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("group")}, {QStringLiteral("label"), label}};
}

QJsonObject setting_entry::shown(const QJsonValue& value, const QString& label)
{
    return QJsonObject{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

QJsonObject setting_entry::applied_number(double value, const QString& label)
{
    QJsonObject entry = shown(value, label);
    entry.insert(QStringLiteral("to_double"), true);
    entry.insert(QStringLiteral("apply_button"), true);
    return entry;
}

} // namespace kvr
