#pragma once

#include "kvrd/kvrd_global.h"

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

namespace kvrd::data::masterValue {

// One master value of a point: a key, an address into the point's result
// JSON (master_value), three traffic-light boundaries and a display colour.
// Its JSON always has "key", "address" (the steps in stored order), "ab",
// "bc", "cd" and "color" (32-bit ARGB written as a signed integer, so an
// opaque colour is negative). Reading never fails: a key that is absent or of
// another JSON type gives the default.
class KVRD_EXPORT master_value_item : public QObject
{
    Q_OBJECT

public:
    master_value_item(const QString& key, const QList<QVariant>& address, QObject* parent = nullptr);
    explicit master_value_item(const QJsonValue& json, QObject* parent = nullptr);

    // From 32-bit ARGB.
    void setColor(unsigned int argb);
    // alpha << 24 | red << 16 | green << 8 | blue.
    unsigned int getColorToInt() const;
    QString getSerializedAddress() const;
    QJsonObject itemToJson() const;

    // Leaf first: the last element is the step at the root.
    QList<QVariant> address;
    QString key;
    double ab = 0.0;
    double bc = 0.0;
    double cd = 0.0;
    QColor color = defaultColor();

    // Opaque "#0074ff".
    static QColor defaultColor() { return QColor::fromRgba(0xff0074ffu); }
};

} // namespace kvrd::data::masterValue
