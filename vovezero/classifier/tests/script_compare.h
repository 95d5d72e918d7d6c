// Test helpers: the algorithm module in a fresh engine, fixtures, and a
// comparison of script answers with JSON references (null stands for NaN or
// an infinity, numbers compare within a relative tolerance).
#pragma once

#include "vovezero/classifier/algorithm.h"

#include <QFile>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>

namespace classifier_test {

inline QJsonObject fixture(const QString& name)
{
    QFile file(qEnvironmentVariable("KVR_TEST_SOURCE_DIR") + QStringLiteral("/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(name));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Empty when actual matches expected; else the first difference with its path.
inline QString difference(const QJsonValue& expected, const QJSValue& actual, const QString& path = "$",
                          double tolerance = 1e-11)
{
    if (expected.isNull()) {
        if (actual.isNull() || (actual.isNumber() && !std::isfinite(actual.toNumber())))
            return {};
        return path + ": expected NaN/null, got " + actual.toString();
    }
    if (expected.isDouble()) {
        if (!actual.isNumber())
            return path + ": expected a number, got " + actual.toString();
        const double e = expected.toDouble();
        const double a = actual.toNumber();
        if (std::abs(a - e) <= tolerance * std::max(1.0, std::abs(e)))
            return {};
        return path + QStringLiteral(": expected %1, got %2").arg(e, 0, 'g', 17).arg(a, 0, 'g', 17);
    }
    if (expected.isArray()) {
        const QJsonArray list = expected.toArray();
        if (!actual.isArray() || actual.property("length").toInt() != list.size())
            return path + ": list length differs";
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString d = difference(list.at(i), actual.property(quint32(i)),
                                         path + "[" + QString::number(i) + "]", tolerance);
            if (!d.isEmpty())
                return d;
        }
        return {};
    }
    if (expected.isObject()) {
        const QJsonObject object = expected.toObject();
        if (!actual.isObject())
            return path + ": expected an object";
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString d =
                difference(it.value(), actual.property(it.key()), path + "." + it.key(), tolerance);
            if (!d.isEmpty())
                return d;
        }
        return {};
    }
    if (expected.toVariant() != actual.toVariant())
        return path + ": expected " + expected.toVariant().toString() + ", got " + actual.toString();
    return {};
}

// Own keys of a script object in their order.
inline QStringList keys(QJSEngine& engine, const QJSValue& object)
{
    const QJSValue list = engine.globalObject().property("Object").property("keys").call({object});
    return list.toVariant().toStringList();
}

} // namespace classifier_test
