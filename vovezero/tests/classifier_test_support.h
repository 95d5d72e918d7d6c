#pragma once

// A real project with a built classifier model on the fan's single point
// "Gear", its test CSV files and a follower of one CSV test's signals, shared
// by the CSV test's and the result archive's tests.

#include "classifier_settings_support.h"

#include "session/classifier_point_settings.h"

#include "vovezero/classifier/result_archive.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace classifier_run {

using namespace classifier_test;

inline constexpr int trainingRows = 40;

// `rows` rows of a time label and two varying columns.
inline QByteArray csvOf(int rows, int seed)
{
    QByteArray csv = "time;p1;p2\n";
    for (int r = 0; r < rows; ++r)
        csv += "t" + QByteArray::number(r) + ';' + QByteArray::number(((r * (7 + seed) + 13) % 23) + 3) +
               ';' + QByteArray::number(((r * (7 + seed) + 26) % 23) + 5) + '\n';
    return csv;
}

inline QJsonObject trainingSettings()
{
    return {{"quantity_params", 2},
            {"name_params_arr", QJsonArray{"a", "b"}},
            {"weights", QJsonArray{1.0, 0.5}},
            {"deviation_limits", QJsonArray{0.1, 30.0}},
            {"deviation_limit_types", QJsonArray{"absolute", "percent"}},
            {"class_limit_coef", 1.5},
            {"classifier_training_column_indexes", QJsonArray{1, 2}},
            {"name_file_learnData", "train.csv"},
            {"classifier_training_rows", trainingRows},
            {"classifier_training_range_start", 0},
            {"classifier_training_range_end", trainingRows - 1},
            {"classifier_training_ranges", QJsonArray{QJsonObject{{"start", 0}, {"end", trainingRows - 1}}}}};
}

// The fixture project with a model built for the gear point and "test.csv" of 33 rows.
struct ModelFixture : Fixture
{
    ModelFixture()
    {
        QVERIFY(session_test::writeFile(dir.filePath("train.csv"), csvOf(trainingRows, 0)));
        QVERIFY(session_test::writeFile(dir.filePath("test.csv"), csvOf(33, 3)));
        fan()->customOptionsString = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"classifier_points", QJsonObject{{gearKey(), trainingSettings()}}}})
                .toJson(QJsonDocument::Compact));
        const QVariantMap built = session->buildClassifierModel(gear());
        QVERIFY2(built.value("success").toBool(), qPrintable(built.value("error").toString()));
    }

    QString testFile() const { return dir.filePath("test.csv"); }
    QString resultsFolder() const
    {
        return dir.filePath("plant.classifier-results/") + fanNode.toString(QUuid::WithoutBraces);
    }
    // Names of the files in the results folder.
    QStringList results() const { return QDir(resultsFolder()).entryList(QDir::Files | QDir::Hidden); }
    QVariantMap start(const QString& file, const QVariantList& columns = {1, 2}, const QString& tag = "проба")
    {
        return session->testClassifierModel(gear(), file, columns, tag, ";");
    }
};

// Waits for the one finish of a request.
inline QVariantMap finishOf(ProjectSession* session, const QString& requestId, int timeout = 60000)
{
    QSignalSpy finished(session, &ProjectSession::classifierTestFinished);
    if (!finished.wait(timeout) || finished.count() != 1 || finished.at(0).at(0).toString() != requestId)
        return {{"success", false}, {"error", "no finish"}};
    return finished.at(0).at(1).toMap();
}

// Leftover snapshot copies in the temporary folder.
inline QStringList snapshots()
{
    return QDir(QDir::tempPath()).entryList({"kvrd-classifier-test-*"}, QDir::Files | QDir::Hidden);
}

} // namespace classifier_run
