#pragma once

#include "kvr_core_global.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace kvr {

// Builds one entry of a settings descriptor: the object that a settings()
// inserts under its ordered key ("11_scale") and that a generic editor turns
// into one control. Each function writes exactly the fields its control
// reads, so every producer spells an entry kind the same way:
//
//     s.insert(QStringLiteral("11_scale"),
//              kvr::setting_entry::number(scale(), 1e-06, 1000000, 6, tr("Scale")));
//
// A whole number is written as a JSON integer, whether it comes in as an int
// or as a double (QJsonValue keeps integral doubles so).
class KVR_CORE_EXPORT setting_entry
{
public:
    setting_entry() = delete;

    // "text": an editable single-line text.
    static QJsonObject text(const QString& value, const QString& label);
    // "label": a read-only text, such as a driver's identifier.
    static QJsonObject caption(const QJsonValue& value, const QString& label);
    // "double": a number bounded by min and max, shown with prec decimals.
    static QJsonObject number(double value, double min, double max, int prec, const QString& label);
    // "double" bounded by min and max, with the editor's own decimals.
    static QJsonObject number(double value, double min, double max, const QString& label);
    // "double" with prec decimals and no bounds.
    static QJsonObject unbounded_number(double value, int prec, const QString& label);
    // "color": 0xRRGGBB as an integer.
    static QJsonObject color(int value, const QString& label);
    // "checkbox".
    static QJsonObject check(bool value, const QString& label);
    // "combobox": the index of a string item, or the "data" of an item object.
    static QJsonObject choice(const QJsonValue& value, const QJsonArray& items, const QString& label);
    // "combobox" whose text may also be typed: the value is the text itself.
    static QJsonObject editable_choice(const QString& value, const QJsonArray& items, const QString& label);
    // "group": a heading over the entries that follow it.
    static QJsonObject group(const QString& label);
    // No type: a read-only display of the value beside the label.
    static QJsonObject shown(const QJsonValue& value, const QString& label);
    // No type, with an apply button: an editable value written back only when
    // applied, the typed text going back as a number.
    static QJsonObject applied_number(double value, const QString& label);
};

} // namespace kvr
