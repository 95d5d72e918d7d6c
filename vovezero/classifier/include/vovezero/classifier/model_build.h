#pragma once

// The computation of a point's classifier model: reads the saved training CSV
// (the chosen columns of the chosen rows), checks it, runs the algorithm
// module's buildModel in an engine of its own and adds the training data and
// provenance fields to the model.
//
// Runs on any thread: it gets the settings text and the project folder by
// value and shares nothing. Progress goes to the promise (5 before the rows,
// 5..65 while reading, at most once per 256 rows, 75 before the algorithm, 95
// at the end); its cancel state is polled before every line and before the
// algorithm runs.

#include <QPromise>
#include <QString>
#include <QVariantMap>

namespace vovezero::classifier {

// {success: true, model} or {success: false, error}. Never throws on bad
// input; a cancelled promise gives {success: false, error: "Создание модели отменено."}.
QVariantMap calculateClassifierModel(const QString& settingsText, const QString& projectFolder,
                                     QPromise<QVariantMap>& promise);

} // namespace vovezero::classifier
