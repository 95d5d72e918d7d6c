#pragma once

// Seams of the preview pipeline for its tests and benchmark: the builder that
// tasks call, and a hook that sees every task the worker starts. Production
// code never changes them.

#include "vovezero/preview/preview_task.h"

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <functional>

namespace engine::preview::detail {

using build_function = QJsonObject (*)(const QString& filePath, const QJsonObject& options,
                                       std::function<bool()> cancelTest);
using task_hook = void (*)(preview_task* task);

// Default to preview_builder::buildSignal and preview_builder::buildSpectrum.
extern std::atomic<build_function> buildSignal;
extern std::atomic<build_function> buildSpectrum;

// Called on the GUI thread by the worker for each task before it is started;
// empty by default.
extern std::atomic<task_hook> taskStarted;

} // namespace engine::preview::detail
