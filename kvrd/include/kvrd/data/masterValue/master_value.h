#pragma once

#include "kvrd/kvrd_global.h"

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

namespace kvrd::data::masterValue {

// Walks a result JSON along a master-value address and turns what it finds
// into a number. An address is a list of steps stored leaf first (the last
// element is the step taken at the root): a text names an object member, a
// number or a numeric text indexes an array. With the address [1, "rms"] and
// the result {"rms": [1.5, 2.5]} the value is 2.5, written {rms}[1].
class KVRD_EXPORT master_value : public QObject
{
    Q_OBJECT

public:
    // A JSON number, or a text of one ("1,5" and " -2.5e3 " too: an optional
    // sign, digits with "." or "," as the separator, an optional exponent);
    // false for everything else and for a value that is not finite. out is
    // written only on success.
    static bool toNumber(const QJsonValue& value, double& out);
    // The value at the address; undefined at any dead end and for a null
    // result, the string "undefined" for an empty address.
    static QJsonValue getMasterValue(const QJsonValue* result, const QList<QVariant>& address);
    // The steps from the root down, "{key}" for a text and "[n]" for anything
    // else; "not specified" for a null or empty address.
    static QString serializeMasterValueAddress(const QList<QVariant>* address);
};

} // namespace kvrd::data::masterValue
