// The point's diagnostic script on the live data beside a record: the script
// found and read from the scripts folder, the point engine configured and
// started over the connected device, and its signals taken back.
//
// The engine's signals may be emitted in the driver's data thread; their
// automatic connections then run the slots here, queued. The results and
// stopped slots read the engine only while it is the record's engine.

#include "vovezero/recorder/recorder_controller.h"

#include <kvr_hw/adc.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/tacho_options.h>
#include <kvrd/engine/daemon_engine.h>
#include <kvrd/hardware/hardware_device.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <memory>

using kvrd::data::pointModels::points_item;

namespace {

// 4 MiB (4 * 1024 * 1024). The size is compared before the file is opened, so a larger script is
// refused without being read into memory.
constexpr qint64 maximumScriptBytes = 4194304;

// The object of a JSON text, empty when the text is not one.
QJsonObject parsedObject(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

} // namespace

// Checks the point and reads its script without touching the engine or the controller's state, so
// a refusal leaves nothing to undo. Each refusal puts a message for the user in error; scriptText
// is written only on success. Both pointers may be null.
bool RecorderController::prepareDiagnostic(points_item* point, QString* scriptText, QString* error) const
{
    const auto refuse = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!point || !point->runAnalizer)
        return refuse(tr("Для точки не включён запуск диагностики."));
    const QString name = point->analizerScriptName.trimmed();
    // The name must be a bare file name, which keeps the lookup inside the scripts folder:
    // "sub/a.js" has the file name "a.js", differs from it and is refused. The suffix is compared
    // without case, so "A.JS" passes.
    if (name.isEmpty() || QFileInfo(name).fileName() != name ||
        QFileInfo(name).suffix().compare(QLatin1String("js"), Qt::CaseInsensitive) != 0)
        return refuse(tr("У точки не выбран корректный JS-скрипт."));
    // The configuration folder wins over the project folder. The subfolder is added by plain
    // concatenation, so the chosen folder has to end with a separator.
    const QString base = m_project && !m_project->configDir.isEmpty() ? m_project->configDir
                         : m_project                                  ? m_project->projectDir
                                                                      : QString();
    const QFileInfo info(QDir(base + QStringLiteral("scripts/")).filePath(name));
    if (!info.isFile() || info.size() > maximumScriptBytes)
        return refuse(tr("Скрипт «%1» не найден или слишком велик.").arg(name));
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return refuse(tr("Не удалось прочитать скрипт: %1").arg(file.errorString()));
    const QString text = QString::fromUtf8(file.readAll());
    if (text.trimmed().isEmpty())
        return refuse(tr("Диагностический скрипт пуст."));
    if (scriptText)
        *scriptText = text;
    return true;
}

// Needs a point, a connected device with a driver and an open project: all of them are
// dereferenced unchecked. Returns true once the engine has accepted the script; its results and
// its end arrive later through the signals.
bool RecorderController::startDiagnostic(points_item* point, const QString& scriptText)
{
    const kvrd::data::mainModel::main_model_item* node =
        m_currentIndex >= 0 && m_currentIndex < m_route.size()
            ? nodeByUuid(m_route.at(m_currentIndex).objectUuid)
            : nullptr;
    auto* engine = new kvrd::engine::daemon_engine(point, m_device, m_project);
    engine->setParent(this);
    m_diagnosticEngine = engine;

    // Options start from those of the route's current object, or empty when the index is outside
    // the route. The keys inserted below replace keys of the same name that the object already
    // had.
    QJsonObject options = node ? node->getOptions() : QJsonObject();
    options.insert(QStringLiteral("customOptions"),
                   parsedObject(options.value(QStringLiteral("customOptionsString")).toString()));
    options.insert(QStringLiteral("point"), point->getOptions());
    kvrd::data::signalModels::tacho_options* completed = nullptr;
    // The call hands back an object through the pointer; the unique_ptr takes it over and frees it
    // on return. If none is handed back, the script gets an empty tacho object.
    point->getCompletedTachoOptions(m_device->driver->channel_count(), &completed);
    const std::unique_ptr<kvrd::data::signalModels::tacho_options> tacho(completed);
    options.insert(QStringLiteral("tacho"), tacho ? tacho->toJson() : QJsonObject());

    const QString base = m_project->configDir.isEmpty() ? m_project->projectDir : m_project->configDir;
    engine->add_local_import_path(base + QStringLiteral("scripts/libs/"));
    engine->add_local_import_path(base + QStringLiteral("modules/"));
    engine->add_local_import_path(base + QStringLiteral("scripts/"));
    engine->set_options(options);

    using kvrd::engine::daemon_engine;
    // The engine is captured and compared because a queued signal can arrive after another engine
    // has taken its place; without the test, an old engine's signal would make the slot read the
    // new one.
    connect(engine, &daemon_engine::results_changed, this, [this, engine] {
        if (engine == m_diagnosticEngine)
            takeDiagnosticResults();
    });
    connect(engine, &daemon_engine::diagnostic_progress, this, &RecorderController::diagnosticProgress);
    connect(engine, &daemon_engine::error_occured, this, &RecorderController::diagnosticError);
    connect(engine, &daemon_engine::diagnostic_stopped, this, [this, engine] {
        if (engine == m_diagnosticEngine)
            diagnosticStopped();
    });

    // Set before evaluate: a stop delivered while evaluate still runs clears the flag, and setting
    // it afterwards would leave the diagnostic marked as running for good.
    m_diagnosticRunning = true;
    emit stateChanged();
    if (engine->evaluate(scriptText))
        return true;
    m_diagnosticRunning = false;
    m_errorMessage = tr("Диагностический скрипт не запущен движком.");
    // A slot run during evaluate may already have replaced or released the engine, so it is
    // deleted only while it is still the current one. Disconnecting first keeps its last signals
    // from reaching the controller.
    if (m_diagnosticEngine == engine) {
        disconnect(engine, nullptr, this, nullptr);
        m_diagnosticEngine.clear();
        delete engine;
    }
    emit stateChanged();
    return false;
}

void RecorderController::takeDiagnosticResults()
{
    if (!m_diagnosticEngine)
        return;
    QJsonObject results;
    m_diagnosticEngine->get_results(results);
    m_diagnosticResults = results.toVariantMap();
    emit diagnosticChanged();
}

// With a set duration the script's own progress is ignored, so it cannot overwrite m_progress.
// Otherwise the value is held to 0..1: 1.7 becomes 1, and NaN, which clamp would let through,
// becomes 0.
void RecorderController::diagnosticProgress(double value)
{
    if (m_durationSeconds > 0)
        return;
    m_progress = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    emit stateChanged();
}

void RecorderController::diagnosticError(const QJSValue& error)
{
    // An error without a lineNumber property gives 0 here, and the message then leaves the line
    // out.
    const int line = error.property(QStringLiteral("lineNumber")).toInt();
    if (line > 0)
        m_errorMessage = tr("Ошибка диагностики: %1 (строка %2)").arg(error.toString()).arg(line);
    else
        m_errorMessage = tr("Ошибка диагностики: %1").arg(error.toString());
    emit stateChanged();
}

void RecorderController::diagnosticStopped()
{
    // The final results are taken before the running flag falls, so whoever reacts to stateChanged
    // finds them in place. The record is stopped last, and only when the script is meant to end it
    // and it is still going.
    takeDiagnosticResults();
    m_diagnosticRunning = false;
    emit stateChanged();
    if (m_scriptStop && m_recording)
        stopRecord();
}
