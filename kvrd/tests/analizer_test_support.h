#pragma once
// Helpers of the result browser tests: results stored through the project
// database and read back as the result objects the models receive, and
// stored spectrum states.

#include "points_test_support.h"

#include <kvrd/storage/local_storage.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace analizer_test {

inline QString text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// One stored result; an "Analizer" tag goes to analizerResults.
struct stored_result
{
    QString object;
    QString point;
    QString record;
    QString tag;
    QJsonObject result;
    QJsonObject debug;
    QJsonObject objectOptions;
    QJsonObject pointOptions;
    QJsonObject recordOptions;
    QDateTime recordDate = QDateTime(QDate(2024, 3, 1), QTime(8, 5, 9));
    QDateTime calcDate = QDateTime(QDate(2024, 3, 2), QTime(14, 30, 0));

    bool analizer() const { return tag == QLatin1String("Analizer"); }

    void store(kvrd::storage::local_storage* storage) const
    {
        if (analizer())
            storage->insertAnalizerPointResult(point, record, text(result), text(debug), text(pointOptions),
                                               text(recordOptions), recordDate, calcDate);
        else
            storage->insertPointResult(object, point, record, tag, text(result), text(debug),
                                       text(objectOptions), text(pointOptions), text(recordOptions),
                                       recordDate, calcDate);
    }

    // The row as the project store answers it.
    QJsonObject load(kvrd::storage::local_storage* storage) const
    {
        return analizer() ? storage->selectAnalizerPointResult(point, record)
                          : storage->loadPointLastResult(point, object, record, tag);
    }
};

// A harmonic set's stored state.
inline QJsonObject harmSet(const QString& name, bool visible)
{
    return QJsonObject{{"name", name}, {"visible", visible}, {"harms", QJsonArray()}};
}

// A script spectrum's stored state with a few lines and its harmonic sets.
inline QJsonObject specState(const QString& name, const QJsonArray& sets = {})
{
    return QJsonObject{{"name", name},
                       {"type", "ausp"},
                       {"unit", "units"},
                       {"res", 0.5},
                       {"spec", QJsonObject{{"color", 255}, {"data", QJsonArray{0.0, 1.0, 4.0, 1.0, 0.5}}}},
                       {"base", QJsonObject{{"color", 0}, {"data", QJsonArray{0.5, 0.5, 0.5, 0.5, 0.5}}}},
                       {"harmonics", QJsonObject{{"tolerance", 1.0}, {"harms_sets", sets}}}};
}

} // namespace analizer_test
