/*
 * Runs a diagnostic script over the WAV file of one recording, or over a queue of recordings whose
 * results go to the project database. Every engine gets a new run number, and the notification
 * handlers ignore a call whose number is no longer m_run. A single run goes from start() through
 * evaluate() to finish(), which publishes the results. A batch is queued by startBatch() and then
 * alternates startCurrentRecord() and completeCurrentRecord() through a zero timer until
 * finishBatch(). In both, m_runRecord must be set before configureSignalSelection(), and that must
 * run before evaluate(), which builds the program from the applied ranges.
 */
#include "vovezero/diagnostics/diagnostic_runner.h"

#include "diagnostics/diagnostic_record_inputs.h"
#include "diagnostics/diagnostic_result_store.h"
#include "diagnostics/diagnostic_signal_ranges.h"
#include "diagnostics/diagnostic_spectrum_context.h"
#include "diagnostics/project_script_list.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_core/device_hold.h>
#include <kvr_hw/player.h>
#include <kvr_hw/player_file_wav.h>
#include <kvr_script/diagnostic.h>
#include <kvr_script/engine_diagnostic.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <vovezero/classifier/point_options.h>
#include <vovezero/classifier/record_classification.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Key under which the applied selection travels with a run's record.
const QString signalSelectionField = QStringLiteral("__vovezeroSignalSelection");

const QString chooseScriptText = QStringLiteral("Выберите диагностический JS-файл из папки scripts.");

// Shared by the two ways a recording can run out: a complete pass counted in blocks, and the end
// of the playback thread.
const QString endedFirstText = QStringLiteral("Запись закончилась раньше, чем скрипт завершил диагностику.");

// 1 above 1, the value above 0, else (0, negative, NaN) 0.
double clampedProgress(double value)
{
    if (value > 1.0)
        return 1.0;
    if (value > 0.0)
        return value;
    return 0.0;
}

// The trimmed name when it is a bare "*.js" file name (any letter case).
bool validScriptName(const QString& name)
{
    if (name.isEmpty())
        return false;
    if (name.contains(QLatin1Char('/')))
        return false;
    // The text after the last dot decides: "a.min.JS" passes, while "a.js.txt" and plain "js" do
    // not.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && name.mid(dot + 1).compare(QLatin1String("js"), Qt::CaseInsensitive) == 0;
}

// The player is looked up among the engine's direct children by type alone. The answer is null
// without an engine or without such a child, and callers have to handle that.
kvr::hw::player* playerOf(const kvr::scr::engine_diagnostic* engine)
{
    return engine ? engine->findChild<kvr::hw::player*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// A batch's script name: a bare "*.js" file name that names no folder.
bool validBatchScriptName(const QString& name)
{
    return validScriptName(name) && QFileInfo(name).fileName() == name;
}

// A batch's script file: a regular file of at most maxBytes, read with a cap
// of one byte more so that a file grown since the size check is refused too.
bool readBatchScript(const QString& folder, const QString& name, qint64 maxBytes, QString& text,
                     QString& error)
{
    const QFileInfo info(QDir(folder).filePath(name));
    // One text serves both for a missing file and for one over the limit, whether the size check
    // or the capped read finds it.
    const QString tooLarge = QStringLiteral("Скрипт «%1» не найден или слишком велик.").arg(name);
    if (!info.isFile() || info.size() > maxBytes) {
        error = tooLarge;
        return false;
    }
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Не удалось прочитать скрипт «%1»: %2").arg(name, file.errorString());
        return false;
    }
    const QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("Не удалось прочитать скрипт «%1»: %2").arg(name, file.errorString());
        return false;
    }
    if (bytes.size() > maxBytes) {
        error = tooLarge;
        return false;
    }
    text = QString::fromUtf8(bytes);
    // Trimming serves the emptiness test only; the returned script keeps its white space.
    if (text.trimmed().isEmpty()) {
        error = QStringLiteral("Скрипт «%1» пуст.").arg(name);
        return false;
    }
    return true;
}

QString errorText(const QJSValue& error)
{
    const int line = error.property(QStringLiteral("lineNumber")).toInt();
    return line > 0 ? QStringLiteral("%1 (строка %2)").arg(error.toString()).arg(line) : error.toString();
}

} // namespace

DiagnosticRunner::DiagnosticRunner(QObject* parent) : QObject(parent) {}

// Uses clearEngine() rather than stop(), which could emit stateChanged() from an object under
// destruction.
DiagnosticRunner::~DiagnosticRunner()
{
    clearEngine();
}

// ---------------------------------------------------------------------------
// Life cycle

void DiagnosticRunner::setProject(kvrd::data::project* project)
{
    // The hook is called even when the project is the one already set, because it comes before the
    // comparison.
    if (setProjectHook)
        setProjectHook(project);
    if (project == m_project)
        return;
    // The run must end while m_project is still the project it started with. The status that
    // stop() may leave is cleared further down.
    stop();
    m_project = project;
    // Reads the path from m_project, so it has to follow the assignment; the same holds for
    // refreshScripts() below.
    loadSignalSelections();
    m_results.clear();
    m_plots.clear();
    m_errorMessage.clear();
    m_activeScript.clear();
    m_status.clear();
    emit resultsChanged();
    emit stateChanged();
    refreshScripts();
}

// Ends a single run or a batch without storing the interrupted record and without emitting
// batchFinished(). When nothing was running, the status and the error text stay as they are and no
// signal is emitted.
void DiagnosticRunner::stop()
{
    // Cleared first, because completeCurrentRecord() may have a timer pending: its callback then
    // finds no active batch and starts no further record.
    m_batchActive = false;
    const bool wasRunning = m_running;
    clearEngine();
    m_progress = 0.0;
    m_running = false;
    m_runFailed = false;
    m_recordQueue.clear();
    m_queueIndex = -1;
    if (!wasRunning)
        return;
    m_status = QStringLiteral("Диагностика остановлена");
    m_errorMessage.clear();
    emit stateChanged();
}

// Records a failure and announces it, but leaves the engine alone. Callers that have already
// created one call clearEngine() afterwards.
void DiagnosticRunner::fail(const QString& message)
{
    m_running = false;
    m_runFailed = true;
    m_errorMessage = message;
    m_status = QStringLiteral("Ошибка");
    emit stateChanged();
}

// Takes the engine out of use and deletes it at once. It must therefore not be called from inside
// one of the engine's own signals or from evaluate(); completeCurrentRecord() defers it for that
// reason.
void DiagnosticRunner::clearEngine()
{
    if (!m_engine)
        return;
    kvr::scr::engine_diagnostic* engine = m_engine;
    // The member is cleared and the run number raised before anything is stopped. Disconnecting
    // does not withdraw calls already queued, so the changed number is what makes those do
    // nothing.
    m_engine = nullptr;
    ++m_run;
    disconnect(engine, nullptr, this, nullptr);
    kvr::hw::player* player = playerOf(engine);
    if (player)
        disconnect(player, nullptr, this, nullptr);
    engine->stop();
    // The engine's devices are stopped before the engine goes.
    if (player)
        player->stop();
    delete engine;
}

// Switches the flag alone; no engine is created or stopped. Setting the value it already has emits
// nothing.
void DiagnosticRunner::setTestRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    emit stateChanged();
}

// ---------------------------------------------------------------------------
// Engine set-up shared by both kinds of run

void DiagnosticRunner::createEngine(RunKind kind)
{
    clearEngine();
    // Created without a parent: the runner owns the engine through m_engine, and clearEngine()
    // deletes it.
    m_engine = new kvr::scr::engine_diagnostic(nullptr);
    // The handlers capture this number by value. After a later createEngine(), clearEngine() or
    // completeCurrentRecord() it differs from m_run, and a late notice of this engine is dropped.
    const quint64 run = ++m_run;
    // Automatic connections with the runner as context: queued when the
    // engine emits in its playback thread, direct during evaluate().
    connect(m_engine, &kvr::scr::engine_diagnostic::diagnostic_progress, this,
            [this, run, kind](double value) { onProgress(run, kind, value); });
    connect(m_engine, &kvr::scr::engine::error_occured, this,
            [this, run, kind](const QJSValue& error) { onError(run, kind, error); });
    connect(m_engine, &kvr::scr::engine_diagnostic::diagnostic_stopped, this, [this, run] { finish(run); });
}

// Arranges for a run to end when the script itself does not stop the clock. It needs an engine
// whose recording is already open, and has to be called before evaluate().
void DiagnosticRunner::watchPlayback()
{
    kvr::hw::player* player = playerOf(m_engine);
    auto* clock = m_engine->findChild<kvr::scr::diagnostic*>(QString(), Qt::FindDirectChildrenOnly);
    if (!player)
        return;
    const quint64 run = m_run;
    // The end of the playback thread comes queued after any stop that its
    // last block posted; a run still open then never ends by itself.
    connect(
        player, &QThread::finished, this, [this, run] { onPlaybackEnded(run); }, Qt::QueuedConnection);
    // Without a clock or a device no blocks can be counted, so only the end of the playback thread
    // is watched.
    if (!clock || !player->kvr_device())
        return;
    // The engine plays the recording in a loop, so that thread only ends with
    // the run. Each block is counted in the playback thread instead, after the
    // script has seen it (the engine connected its handler when it opened the
    // recording): when one pass of the played ranges is complete and the clock
    // still runs, the run is marked, then the clock is stopped there, as the
    // script's own stop would be, so that no block of a second pass reaches
    // the script. Only the playback thread touches the count.
    struct Pass
    {
        quint64 frames = 0; // recording frames of one pass, read at the first block
        quint64 played = 0;
    };
    // Shared ownership keeps the count alive for as long as the connection holds the handler, well
    // after this method has returned.
    auto pass = std::make_shared<Pass>();
    connect(
        player->kvr_device(), &kvr::device::recieved_data, this,
        [this, run, player, clock, pass](kvr::device* sender) {
            // Once the clock has been stopped, by the script or below, later blocks leave here, so
            // the notice is not posted again for each of them.
            if (!sender || sender->count_ai() == 0 || !clock->is_running())
                return;
            // The ranges were set before the thread started.
            if (pass->frames == 0)
                pass->frames = player->play_samples();
            // The block's sample count is multiplied by the rate divider to get recording frames,
            // with 1 as the least factor. With 1024 samples and a divider of 4 each block counts
            // 4096 frames, so a pass of 10000 frames is complete at the third block, at 12288.
            pass->played += quint64(sender->ai(0)->count()) * quint64(std::max(player->rate_divider(), 1));
            if (pass->played < pass->frames)
                return;
            // Posted before the clock is stopped: queued calls to one receiver arrive in posting
            // order, so the run is marked as failed before a queued end reaches finish().
            QMetaObject::invokeMethod(
                this, [this, run] { onPassPlayed(run); }, Qt::QueuedConnection);
            clock->stop();
        },
        Qt::DirectConnection);
}

// Hands the program to the engine and returns whether it was accepted. The run may already be over
// when this returns true, and in a batch the record is then completed as well.
bool DiagnosticRunner::evaluate(const QString& program)
{
    // A clock stopped while the program is evaluated (a failing program, or
    // one that stops at its top level) announces the end inside evaluate();
    // it counts only for a program the engine accepted.
    m_evaluating = true;
    m_endedWhileEvaluating = false;
    // The program is wrapped with m_appliedRanges and m_appliedSelection, so
    // configureSignalSelection() must have succeeded for this record beforehand.
    const bool accepted = m_engine->evaluate(signalSelectionProgram(program));
    m_evaluating = false;
    // finish() only set the flag while the engine was evaluating; its work is done here, now that
    // evaluate() has returned. For a refused program the flag is ignored and the caller reports
    // the failure.
    if (accepted && m_endedWhileEvaluating)
        finish(m_run);
    return accepted;
}

// Sets the input scales from the recording's channel list. For a two-channel file, an entry with
// portNumber 1 and scaleFactor 10 scales the second input by 10, and one with portNumber 2 is
// passed over.
void DiagnosticRunner::applyScales(const QJsonObject& recordResult)
{
    const QJsonObject options = recordResult.value(QLatin1String("recordOptions")).toObject();
    QJsonArray channels = options.value(QLatin1String("signalsModel")).toArray();
    // "signals" is read only when "signalsModel" is missing or empty; the two lists are not
    // merged.
    if (channels.isEmpty())
        channels = options.value(QLatin1String("signals")).toArray();
    const int count = m_engine->count_ai();
    for (const QJsonValue& entry : std::as_const(channels)) {
        const QJsonObject channel = entry.toObject();
        // Entries are matched by port number, not by their place in the list. A missing number
        // reads as -1 and is skipped like one beyond the file's inputs.
        const int index = channel.value(QLatin1String("portNumber")).toInt(-1);
        if (index < 0 || index >= count)
            continue;
        // An entry without a scaleFactor sets the scale to 1.
        if (kvr::analog_data* input = m_engine->analog_input(index))
            input->set_scale(channel.value(QLatin1String("scaleFactor")).toDouble(1.0));
    }
}

// Needs both an engine and a project; neither is checked here. The sub-folder names are appended
// without a separator, so the base has to bring its own at the end.
void DiagnosticRunner::addModulePaths()
{
    const QString base = DiagnosticRecordInputs::baseFolder(m_project);
    m_engine->add_local_import_path(base + QStringLiteral("scripts/libs/"));
    m_engine->add_local_import_path(base + QStringLiteral("modules/"));
    m_engine->add_local_import_path(m_project->getScriptsPath());
    // Relative kvr.io paths of a script resolve below the same folder.
    m_engine->set_base_folder(base);
}

// ---------------------------------------------------------------------------
// Single run

bool DiagnosticRunner::readScript(const QString& name, QString& program, QString& error) const
{
    const QString path = QDir(m_project->getScriptsPath()).filePath(name);
    const QFileInfo info(path);
    if (!info.isFile()) {
        error = QStringLiteral("Скрипт не найден: %1").arg(name);
        return false;
    }
    if (info.size() > maxScriptBytes) {
        error = QStringLiteral("Размер скрипта превышает допустимые 4 МБ.");
        return false;
    }
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Не удалось прочитать скрипт: %1").arg(file.errorString());
        return false;
    }
    // One byte over the limit shows a file that grew after the size check.
    const QByteArray bytes = file.read(maxScriptBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("Не удалось прочитать скрипт: %1").arg(file.errorString());
        return false;
    }
    if (bytes.size() > maxScriptBytes) {
        error = QStringLiteral("Размер скрипта превышает допустимые 4 МБ.");
        return false;
    }
    program = QString::fromUtf8(bytes);
    if (program.trimmed().isEmpty()) {
        error = QStringLiteral("Выбранный скрипт пуст.");
        return false;
    }
    return true;
}

// Starts a single run; true means that the engine accepted the program, not that the diagnostic
// has succeeded. Checks that need no engine come first, and each later failure discards the engine
// just created.
bool DiagnosticRunner::start(const QString& scriptName, const QJsonObject& recordResult)
{
    // A device exchange of the session's project editor blocks every run;
    // a parent without an editor has no exchange.
    if (QObject* owner = parent()) {
        // The editor is found by property name. A parent without that property gives a null
        // pointer, and the run goes ahead.
        auto* editor = owner->property("editor").value<QObject*>();
        if (editor && editor->property("exchangeBusy").toBool()) {
            fail(QStringLiteral("Сначала завершите или отмените получение данных."));
            return false;
        }
    }
    stop();
    // The previous results are dropped and announced before the checks, so a refused start does
    // not leave them on show as if they belonged to it.
    m_results.clear();
    m_plots.clear();
    emit resultsChanged();

    if (!m_project) {
        fail(QStringLiteral("Нет открытого проекта."));
        return false;
    }
    if (!m_selectionError.isEmpty()) {
        fail(m_selectionError);
        return false;
    }
    const QString name = scriptName.trimmed();
    if (!validScriptName(name)) {
        fail(chooseScriptText);
        return false;
    }
    QString program;
    QString error;
    if (!readScript(name, program, error)) {
        fail(error);
        return false;
    }
    const QString wavPath = recordFilePath(recordResult);
    if (wavPath.isEmpty() || !QFileInfo::exists(wavPath)) {
        fail(QStringLiteral("Не найден WAV-файл выбранной записи."));
        return false;
    }

    // From here on an engine exists. Each early return below reports with fail() and then calls
    // clearEngine().
    createEngine(RunKind::single);
    m_progress = 0.0;
    m_running = true;
    m_runFailed = false;
    m_errorMessage.clear();
    m_activeScript = name;
    m_status = QStringLiteral("Подготовка диагностики…");
    emit stateChanged();

    if (!m_engine->set_file(wavPath, {})) {
        fail(QStringLiteral("Не удалось открыть WAV-файл выбранной записи."));
        clearEngine();
        return false;
    }
    if (m_engine->count_ai() < 1) {
        fail(QStringLiteral("В WAV-файле не найдены каналы."));
        clearEngine();
        return false;
    }
    // Follows set_file(), because the block handler is attached to the player's device and has to
    // run after the one the engine connected on opening the file.
    watchPlayback();
    applyScales(recordResult);
    addModulePaths();

    const QJsonObject options = engineOptions(recordResult);
    // Kept for captureResult(), which classifies with the options the run was started with.
    m_runCustomOptions = options.value(QLatin1String("customOptions")).toObject();
    m_runRecord = recordResult;
    m_runRecord.insert(QStringLiteral("script"), m_activeScript);

    // Adds the applied selection to m_runRecord, so it has to follow the assignment above. It
    // leaves its reason in m_errorMessage, which fail() then announces.
    if (!configureSignalSelection(recordResult)) {
        fail(m_errorMessage);
        clearEngine();
        return false;
    }
    m_engine->set_options(options);
    const QString checked = DiagnosticRecordInputs::classifierProgram(program, options);

    m_status = QStringLiteral("Диагностика выполняется…");
    emit stateChanged();

    const bool accepted = evaluate(checked);
    // An error raised during evaluation has already reached onError() and set a specific message;
    // the general one is used only when there is none.
    if (!accepted) {
        if (m_errorMessage.isEmpty())
            m_errorMessage = QStringLiteral("Скрипт не прошёл проверку движком JavaScript.");
        m_running = false;
        m_runFailed = true;
        m_status = QStringLiteral("Ошибка запуска");
        emit stateChanged();
        clearEngine();
    }
    return accepted;
}

// Checks and loads a script into m_programText without starting anything. m_activeScript changes
// only after every check has passed.
bool DiagnosticRunner::prepareProgram(const QString& scriptName)
{
    if (!m_project) {
        fail(QStringLiteral("Нет открытого проекта."));
        return false;
    }
    const QString name = scriptName.trimmed();
    if (!validScriptName(name)) {
        fail(chooseScriptText);
        return false;
    }
    const QFileInfo info(QDir(m_project->getScriptsPath()).filePath(name));
    if (!info.isFile() || info.size() > maxScriptBytes) {
        fail(QStringLiteral("Диагностический скрипт не найден или слишком велик."));
        return false;
    }
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Не удалось прочитать скрипт: %1").arg(file.errorString()));
        return false;
    }
    const QByteArray bytes = file.read(maxScriptBytes + 1);
    if (bytes.size() > maxScriptBytes) {
        fail(QStringLiteral("Диагностический скрипт не найден или слишком велик."));
        return false;
    }
    m_programText = QString::fromUtf8(bytes);
    if (m_programText.trimmed().isEmpty()) {
        fail(QStringLiteral("Выбранный скрипт пуст."));
        return false;
    }
    m_activeScript = name;
    return true;
}

// ---------------------------------------------------------------------------
// Batch records

bool DiagnosticRunner::startCurrentRecord()
{
    // An index past the end closes the batch. Without an active batch finishBatch() does nothing,
    // so this call is harmless then.
    if (!m_batchActive || m_queueIndex < 0 || m_queueIndex >= m_recordQueue.size()) {
        finishBatch();
        return false;
    }
    const PendingRecord& record = m_recordQueue.at(m_queueIndex);
    m_activeScript = record.scriptName;
    const QJsonObject options = engineOptions(record.recordJson);
    m_runCustomOptions = options.value(QLatin1String("customOptions")).toObject();
    m_runRecord = record.recordJson;
    m_runRecord.insert(QStringLiteral("script"), m_activeScript);
    // Uses the text read when the batch was prepared, not the file, so a script edited meanwhile
    // does not change the records still queued.
    m_programText = DiagnosticRecordInputs::classifierProgram(record.scriptText, options);
    const QString wavPath = recordFilePath(record.recordJson);

    m_runFailed = false;
    m_errorMessage.clear();
    m_status = QStringLiteral("Диагностика записи %1 из %2…").arg(m_queueIndex + 1).arg(m_totalCount);
    emit stateChanged();

    // Failures in this method set m_runFailed and a message and leave the counting to
    // completeCurrentRecord(). fail() is not used, because it would clear m_running while the
    // batch continues.
    if (wavPath.isEmpty() || !QFileInfo::exists(wavPath)) {
        m_runFailed = true;
        m_errorMessage =
            QStringLiteral("Не найден WAV-файл записи %1.")
                .arg(record.recordItem ? record.recordItem->uuid.toString(QUuid::WithoutBraces) : QString());
        completeCurrentRecord();
        return false;
    }
    createEngine(RunKind::batch);
    if (!m_engine->set_file(wavPath, {}) || m_engine->count_ai() < 1) {
        m_runFailed = true;
        m_errorMessage = QStringLiteral("Не удалось открыть WAV-файл записи.");
        completeCurrentRecord();
        return false;
    }
    // Takes the selection that startBatch() put into the record, so ranges are the ones in force
    // when the batch was prepared.
    if (!configureSignalSelection(record.recordJson)) {
        m_runFailed = true;
        completeCurrentRecord();
        return false;
    }
    watchPlayback();
    applyScales(record.recordJson);
    addModulePaths();
    m_engine->set_options(options);
    const bool accepted = evaluate(m_programText);
    if (!accepted) {
        if (m_errorMessage.isEmpty())
            m_errorMessage = QStringLiteral("Скрипт не прошёл проверку движком JavaScript.");
        m_runFailed = true;
        completeCurrentRecord();
    }
    return accepted;
}

// Collects the finished run's output into result and debug, which are emptied first. It needs an
// engine and the m_run... members of this run; false means that the classifier refused, with its
// reason in classifierError.
bool DiagnosticRunner::captureResult(QJsonObject& result, QJsonObject& debug, QString& classifierError)
{
    result = QJsonObject();
    debug = QJsonObject();
    {
        // The playback may still hand a block to the analysis objects until
        // its stop request is processed, under the device's input lock. The
        // order device lock, then script lock (taken by the engine's reads)
        // cannot deadlock: the playback thread only tries the script lock.
        kvr::hw::player* player = playerOf(m_engine);
        const kvr::device_hold hold(player ? player->kvr_device() : nullptr);
        m_engine->get_results(result);
        m_engine->get_state(debug);
        DiagnosticSpectrumContext::capture(*m_engine, debug);
    }
    // The applied selection overrides a key of that name the script wrote.
    result.insert(signalSelectionField, m_appliedSelection);
    // The selection is stored in the result so that isCurrent() can later compare it with the
    // recording's selection.
    debug.insert(signalSelectionField, m_appliedSelection);
    const bool accepted =
        vovezero::classifier::appendResult(m_runCustomOptions, result, classifierError, m_runRecord);
    // Called even after a refused classification, so the caller still has plots to show. It comes
    // second because it works on the result that appendResult() has been given.
    vovezero::classifier::appendPlots(result, debug);
    return accepted;
}

// Writes one result row. Options and date are read from the model now, at storing time, not from
// the JSON the run was started with.
bool DiagnosticRunner::storeRecord(const PendingRecord& record, const QJsonObject& result,
                                   const QJsonObject& debug, QString& error) const
{
    // The row is filed under the point's parent node, a group or an object. startBatch() builds
    // its lookup key from the same holder, otherwise the only-new rule would not find the row.
    kvrd::data::mainModel::main_model_item* objectNode =
        DiagnosticRecordInputs::resultHolder(record.pointNode);
    if (!objectNode || !m_project || !record.pointItem || !record.recordItem) {
        error = QStringLiteral("Не удалось определить запись или хранилище результата.");
        return false;
    }
    DiagnosticResultStore::Row row;
    row.objectUuid = objectNode->uuid;
    row.pointUuid = record.pointItem->uuid;
    row.recordUuid = record.recordItem->uuid;
    row.tag = m_batchTag;
    row.result = result;
    row.debug = debug;
    row.objectOptions = objectNode->getOptions();
    row.pointOptions = record.pointItem->getOptions();
    row.recordOptions = record.recordItem->getOptions();
    row.recordDate = record.recordItem->timestamp;
    return DiagnosticResultStore::write(DiagnosticResultStore::databasePath(m_project), row, error);
}

// Closes the current record, counts it and schedules the next. Each record raises exactly one of
// saved, skipped and save-failed. With 10 records, 7 saved, 2 failed in script or classifier and 1
// not written, the counts are 7, 2 and 1, with 2 calculation errors.
void DiagnosticRunner::completeCurrentRecord()
{
    if (!m_batchActive || m_queueIndex < 0 || m_queueIndex >= m_recordQueue.size())
        return;
    // A copy, so the record stays valid even if the queue is cleared while the signals below are
    // handled.
    const PendingRecord record = m_recordQueue.at(m_queueIndex);
    // The end of this record is being handled now; a further stop announced by the same engine
    // must not complete the next record in its place.
    if (m_engine)
        disconnect(m_engine, &kvr::scr::engine_diagnostic::diagnostic_stopped, this, nullptr);
    // Notices of this record's engine still queued (the end of a playback
    // that stopped after its last block, say) belong to a completed record.
    ++m_run;

    const QString recordText = record.recordItem ? record.recordItem->uuid.toString() : QString();
    // Checked before anything is read from the engine: a failed run is neither captured nor
    // stored, and the results published earlier stay in place.
    if (m_runFailed) {
        ++m_skippedCount;
        ++m_calculationErrorCount;
        m_lastCalculationError = m_errorMessage;
        noteIssue(record, m_errorMessage);
    } else if (!m_engine || !record.pointNode || !record.pointItem || !record.recordItem) {
        // A record without an engine or without its model items counts as skipped but not as a
        // calculation error, so by itself it does not make the batch fail.
        ++m_skippedCount;
        noteIssue(record, QString());
    } else {
        QJsonObject result;
        QJsonObject debug;
        QString classifierError;
        const bool classified = captureResult(result, debug, classifierError);
        QString saveError;
        // A result that the classifier refused is not written, so an existing row for the
        // recording keeps its old content.
        const bool saved = classified && storeRecord(record, result, debug, saveError);
        // Published whether or not the result was saved, so the last captured record can be shown
        // in either case.
        m_results = result.toVariantMap();
        m_plots = debug.value(QLatin1String("plots")).toArray().toVariantList();
        if (saved) {
            ++m_savedCount;
        } else if (!classified) {
            m_runFailed = true;
            ++m_skippedCount;
            ++m_calculationErrorCount;
            m_lastCalculationError =
                QStringLiteral("Ошибка классификатора записи %1: %2").arg(recordText, classifierError);
            m_errorMessage = m_lastCalculationError;
            noteIssue(record, m_lastCalculationError);
        } else {
            ++m_saveFailedCount;
            m_lastSaveError = QStringLiteral("Не удалось сохранить результат записи %1 (тег «%2»): %3")
                                  .arg(recordText, m_batchTag, saveError);
            m_errorMessage = m_lastSaveError;
            noteIssue(record, m_lastSaveError);
        }
        emit resultsChanged();
    }

    // Advanced before the timer is set, so the callback can decide from the index alone whether to
    // start a record or finish.
    ++m_queueIndex;
    ++m_completedCount;
    m_progress = m_totalCount > 0 ? double(m_completedCount) / m_totalCount : 1.0;
    m_status = QStringLiteral("Обработано %1 из %2 · сохранено %3 · пропущено %4")
                   .arg(m_completedCount)
                   .arg(m_totalCount)
                   .arg(m_savedCount)
                   .arg(m_skippedCount);
    if (m_saveFailedCount > 0)
        m_status += QStringLiteral(" · ошибок сохранения %1").arg(m_saveFailedCount);
    if (m_calculationErrorCount > 0)
        m_status += QStringLiteral(" · ошибок расчёта %1").arg(m_calculationErrorCount);
    emit stateChanged();
    // Deferred to the event loop because this method may have been reached from an engine signal
    // or from evaluate(), and clearEngine() deletes that engine. It also keeps a long row of
    // failing records from nesting calls ever deeper.
    QTimer::singleShot(0, this, [this] {
        clearEngine();
        // stop() may have ended the batch between the scheduling and this call.
        if (!m_batchActive)
            return;
        if (m_queueIndex < m_recordQueue.size())
            startCurrentRecord();
        else
            finishBatch();
    });
}

// Collects the messages of a batch without repeats. Two recordings of one point that fail with the
// same reason give a single entry, while the counters still count both.
void DiagnosticRunner::noteIssue(const PendingRecord& record, const QString& reason)
{
    const QString point = record.pointNode ? record.pointNode->getName() : QString();
    const QString text = QStringLiteral("Точка «%1»: %2")
                             .arg(point, reason.isEmpty() ? QStringLiteral("результат не получен.") : reason);
    if (!m_recordIssues.contains(text))
        m_recordIssues.append(text);
}

// Closes the batch once, since a second call finds it inactive. The counters and the tag are kept,
// so they can still be read after batchFinished().
void DiagnosticRunner::finishBatch()
{
    if (!m_batchActive)
        return;
    clearEngine();
    m_batchActive = false;
    m_running = false;
    m_recordQueue.clear();
    m_queueIndex = -1;
    m_progress = 1.0;
    // Skipped records alone do not make the batch fail; a failed save or a calculation error does.
    m_runFailed = m_saveFailedCount > 0 || m_calculationErrorCount > 0;
    // Only the last error of each kind is shown, the save error first and the calculation error on
    // the next line. The collected texts are in m_recordIssues.
    m_errorMessage = m_lastSaveError;
    if (!m_lastCalculationError.isEmpty()) {
        if (!m_errorMessage.isEmpty())
            m_errorMessage += u'\n';
        m_errorMessage += m_lastCalculationError;
    }
    m_status = QStringLiteral("Диагностика завершена · сохранено %1 · пропущено %2")
                   .arg(m_savedCount)
                   .arg(m_skippedCount);
    if (m_saveFailedCount > 0)
        m_status += QStringLiteral(" · ошибок сохранения %1").arg(m_saveFailedCount);
    if (m_calculationErrorCount > 0)
        m_status += QStringLiteral(" · ошибок расчёта %1").arg(m_calculationErrorCount);
    emit stateChanged();
    emit batchFinished(m_batchTag, m_savedCount, m_skippedCount);
}

// ---------------------------------------------------------------------------
// Batch preparation

QVariantList DiagnosticRunner::normalizedPointUuids(const QVariantList& pointUuids) const
{
    QVariantList out;
    if (!m_project || !m_project->pointsModel)
        return out;
    // Compared as UUIDs, so that a braced and an unbraced spelling of one
    // point run (and count) once.
    QSet<QUuid> seen;
    for (const QVariant& value : pointUuids) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            continue;
        const QUuid uuid(text);
        if (uuid.isNull() || seen.contains(uuid) || !m_project->pointsModel->getPointByUuid(uuid))
            continue;
        seen.insert(uuid);
        // The trimmed text is kept in the caller's spelling, because startBatch() uses it as the
        // key into pointScripts. Of two spellings of one point the first one stays.
        out.append(text);
    }
    return out;
}

// Prepares the whole queue before the first record runs, so a missing tag or an unusable script
// refuses the batch without running anything. Returns the outcome of starting the first record, or
// true for an empty batch with quietIfEmpty.
bool DiagnosticRunner::startBatch(const QString& tag, const QVariantMap& pointScripts,
                                  const QVariantList& pointUuids, bool onlyNew, bool quietIfEmpty)
{
    if (QObject* owner = parent()) {
        auto* editor = owner->property("editor").value<QObject*>();
        if (editor && editor->property("exchangeBusy").toBool()) {
            fail(QStringLiteral("Сначала завершите или отмените получение данных."));
            return false;
        }
    }
    stop();
    m_completedCount = 0;
    m_totalCount = 0;
    m_savedCount = 0;
    m_saveFailedCount = 0;
    m_calculationErrorCount = 0;
    m_skippedCount = 0;
    m_recordIssues.clear();
    m_lastSaveError.clear();
    m_lastCalculationError.clear();
    m_results.clear();
    m_plots.clear();
    emit resultsChanged();

    if (!m_project) {
        fail(QStringLiteral("Нет открытого проекта."));
        return false;
    }
    m_batchTag = tag.trimmed();
    if (!m_selectionError.isEmpty()) {
        fail(m_selectionError);
        return false;
    }
    if (m_batchTag.isEmpty()) {
        fail(QStringLiteral("Введите тег диагностики."));
        return false;
    }
    const QVariantList points = normalizedPointUuids(pointUuids);

    DiagnosticResultStore::StoredResults stored;
    // Read once for the whole batch. A failed read refuses the batch, as an empty hash would make
    // every recording look new.
    if (onlyNew) {
        // Only rows of the batch's points can be looked up below.
        QList<QUuid> pointKeys;
        pointKeys.reserve(points.size());
        for (const QVariant& value : points)
            pointKeys.append(QUuid(value.toString()));
        QString error;
        if (!DiagnosticResultStore::read(DiagnosticResultStore::databasePath(m_project), m_batchTag,
                                         pointKeys, stored, error)) {
            fail(error);
            return false;
        }
    }

    using kvrd::data::mainModel::main_model_item;
    QStandardItem* root = m_project->mainModel ? m_project->mainModel->invisibleRootItem() : nullptr;
    QHash<QString, QString> scriptTexts;
    QList<QPair<main_model_item*, QString>> assignments;
    const QHash<QUuid, QList<main_model_item*>> placements = DiagnosticRecordInputs::nodesByUuid(root);
    QList<PendingRecord> queue;
    for (const QVariant& value : points) {
        const QString text = value.toString();
        const QUuid uuid(text);
        kvrd::data::pointModels::points_item* point = m_project->pointsModel->getPointByUuid(uuid);
        // The point runs once, in the context of its first node, with one
        // script: every placement of it in the tree is given that script, so
        // that none keeps one that did not run.
        const QList<main_model_item*> nodes = placements.value(uuid);
        main_model_item* node = nodes.value(0, nullptr);
        const QString assigned = pointScripts.value(text).toString().trimmed();
        for (main_model_item* placement : nodes)
            assignments.append({placement, assigned});
        main_model_item* object = DiagnosticRecordInputs::owningObject(node);
        // A point that is not in the tree, or not below an object, is passed over without an
        // error.
        if (!point || !node || !object)
            continue;
        if (!validBatchScriptName(assigned)) {
            fail(QStringLiteral("Для точки «%1» не выбран диагностический скрипт.").arg(node->getName()));
            return false;
        }
        // Each script file is read once per batch, so all points assigned to it run the same text.
        if (!scriptTexts.contains(assigned)) {
            QString script;
            QString error;
            if (!readBatchScript(m_project->getScriptsPath(), assigned, maxScriptBytes, script, error)) {
                fail(error);
                return false;
            }
            scriptTexts.insert(assigned, script);
        }
        const QString& scriptText = scriptTexts[assigned];

        QJsonObject customOptions;
        QString fingerprint;
        if (onlyNew) {
            // Derived once per point from a reference without a recording, since isCurrent() takes
            // the same options for all recordings of the point.
            customOptions =
                engineOptions(QJsonObject{{"pointUUID", uuid.toString(QUuid::WithoutBraces)},
                                          {"objectUUID", object->uuid.toString(QUuid::WithoutBraces)}})
                    .value(QLatin1String("customOptions"))
                    .toObject();
            // The fingerprint stays empty while the classifier is off; isCurrent() compares it
            // only when classifier_enabled is set.
            if (customOptions.value(QLatin1String("classifier_enabled")).toBool())
                fingerprint = vovezero::classifier::configurationFingerprint(customOptions);
        }
        if (!point->recordsModel)
            continue;
        // Stored rows name the node the point is stored under (its group,
        // when it has one), not the owning object.
        const main_model_item* holder = DiagnosticRecordInputs::resultHolder(node);
        const QUuid holderUuid = holder ? holder->uuid : QUuid();
        const QJsonObject objectOptions = object->getOptions();
        const QJsonObject pointOptions = point->getOptions();
        for (kvrd::data::recordModels::records_item* recording : point->recordsModel->items()) {
            if (!recording || !recording->isUseForDiagn)
                continue;
            QJsonObject reference{{"objectUUID", object->uuid.toString(QUuid::WithoutBraces)},
                                  {"pointUUID", point->uuid.toString(QUuid::WithoutBraces)},
                                  {"recordUUID", recording->uuid.toString(QUuid::WithoutBraces)},
                                  {"objectOptions", objectOptions},
                                  {"pointOptions", pointOptions},
                                  {"recordOptions", recording->getOptions()},
                                  {"recordDate", recording->timestamp.toString(Qt::ISODate)}};
            // signalSelection() adds an "error" member for its callers. It has to go, or the
            // selection would differ from every stored one and each recording would count as new.
            QJsonObject selection = QJsonObject::fromVariantMap(signalSelection(reference));
            selection.remove(QStringLiteral("error"));
            reference.insert(signalSelectionField, selection);
            if (onlyNew && DiagnosticResultStore::isCurrent(
                               stored, DiagnosticResultStore::key(holderUuid, point->uuid, recording->uuid),
                               customOptions, fingerprint, assigned, point->uuid, recording->uuid, selection))
                continue;
            // The script text is a shared QString, so queueing it with every recording does not
            // copy it.
            queue.append(PendingRecord{node, point, recording, reference, assigned, scriptText});
        }
    }

    m_totalCount = int(queue.size());
    // Script assignments reach the tree only here, when there is something to run; a refused or
    // empty batch leaves the nodes as they were.
    if (m_totalCount > 0) {
        // The assignment the caller saves with the project.
        for (const auto& [node, name] : std::as_const(assignments))
            node->scriptName = name;
        m_recordQueue = queue;
        m_batchActive = true;
        m_running = true;
        m_runFailed = false;
        m_queueIndex = 0;
        m_completedCount = 0;
        m_savedCount = 0;
        m_skippedCount = 0;
        m_progress = 0.0;
        m_errorMessage.clear();
        m_status = QStringLiteral("Подготовка пакетной диагностики…");
        emit stateChanged();
        return startCurrentRecord();
    }
    // Lets a caller that asks repeatedly find nothing new without an error. No batch was started,
    // so batchFinished() is not emitted either.
    if (quietIfEmpty) {
        m_errorMessage.clear();
        m_status = QStringLiteral("Ожидание новых записей.");
        emit stateChanged();
        return true;
    }
    fail(onlyNew ? QStringLiteral("Новых записей без диагностики не найдено.")
                 : QStringLiteral("Записи для диагностики не найдены."));
    return false;
}

// ---------------------------------------------------------------------------
// Notifications

void DiagnosticRunner::onProgress(quint64 run, RunKind kind, double value)
{
    if (run != m_run || !m_engine)
        return;
    const double clamped = clampedProgress(value);
    // A batch adds the running record's share to the completed ones: with 3 of 10 completed and a
    // value of 0.5, the progress is 3.5 / 10 = 0.35.
    if (kind == RunKind::single)
        m_progress = clamped;
    else
        m_progress = m_totalCount < 1 ? 0.0 : (m_completedCount + clamped) / m_totalCount;
    emit stateChanged();
}

// Only marks the run as failed and keeps the message; it does not end the run. That comes from the
// announced stop, or from evaluate() refusing the program.
void DiagnosticRunner::onError(quint64 run, RunKind kind, const QJSValue& error)
{
    if (run != m_run || !m_engine)
        return;
    m_runFailed = true;
    m_errorMessage = errorText(error);
    m_status = kind == RunKind::single
                   ? QStringLiteral("Ошибка выполнения")
                   : QStringLiteral("Ошибка в записи %1 из %2").arg(m_queueIndex + 1).arg(m_totalCount);
    emit stateChanged();
}

void DiagnosticRunner::onPassPlayed(quint64 run)
{
    if (run != m_run || !m_engine || !m_running)
        return;
    // The playback thread stopped the clock right after posting this; the
    // end that stop announces follows and finds the run failed.
    m_runFailed = true;
    m_errorMessage = endedFirstText;
}

void DiagnosticRunner::onPlaybackEnded(quint64 run)
{
    if (run != m_run || !m_engine || !m_running)
        return;
    // The recording (or its ranges) ran out before the script ended the
    // diagnostic: the run fails, and stopping the clock takes the normal end.
    m_runFailed = true;
    m_errorMessage = endedFirstText;
    auto* clock = m_engine->findChild<kvr::scr::diagnostic*>(QString(), Qt::FindDirectChildrenOnly);
    // A running clock announces its stop, which leads to finish() by the usual connection. If none
    // is running, finish() is called directly, so the run does not stay open.
    if (clock && clock->is_running())
        clock->stop();
    else
        finish(run);
}

// The common end of both kinds of run. The first call of a single run clears m_running, so a
// second notice for the same run returns at once.
void DiagnosticRunner::finish(quint64 run)
{
    if (run != m_run || !m_engine || !m_running)
        return;
    // The engine is still inside evaluate() here, so the end is only noted, and evaluate() calls
    // again once the program has been accepted.
    if (m_evaluating) {
        m_endedWhileEvaluating = true;
        return;
    }
    if (m_batchActive) {
        completeCurrentRecord();
        return;
    }
    QJsonObject results;
    QJsonObject state;
    QString classifierError;
    // A single run is captured even if it has failed, so partial results can be shown. A
    // classifier error replaces an earlier message.
    if (!captureResult(results, state, classifierError)) {
        m_runFailed = true;
        m_errorMessage = classifierError;
    }
    m_results = results.toVariantMap();
    m_plots = state.value(QLatin1String("plots")).toArray().toVariantList();
    // The engine is kept until the next run, stop() or destruction; only the run is over.
    m_running = false;
    m_progress = 1.0;
    m_status = m_runFailed ? QStringLiteral("Диагностика завершена с ошибкой")
                           : QStringLiteral("Диагностика завершена");
    emit resultsChanged();
    emit stateChanged();
}

// ---------------------------------------------------------------------------
// Record inputs

QString DiagnosticRunner::recordFilePath(const QJsonObject& recordResult) const
{
    return DiagnosticRecordInputs::recordFilePath(m_project, recordResult);
}

QJsonObject DiagnosticRunner::engineOptions(const QJsonObject& recordResult) const
{
    return DiagnosticRecordInputs::engineOptions(m_project, recordResult);
}

// ---------------------------------------------------------------------------
// Script list

void DiagnosticRunner::refreshScripts()
{
    const QVariantList list =
        m_project ? ProjectScriptList::list(m_project->getScriptsPath()) : QVariantList();
    // An unchanged list emits nothing, so views are not rebuilt on every refresh.
    if (list == m_scripts)
        return;
    m_scripts = list;
    emit scriptsChanged();
}

// ---------------------------------------------------------------------------
// Signal ranges

QString DiagnosticRunner::signalSelectionPath() const
{
    if (!m_project)
        return QString();
    // The file lies in the project folder and carries the project name, like the results database.
    return QDir(m_project->projectDir)
        .filePath(m_project->projectName + QStringLiteral("_vovezero_signal_ranges.json"));
}

void DiagnosticRunner::loadSignalSelections()
{
    // A load error stays in m_selectionError and blocks both kinds of run as well as changes to
    // the ranges, until a later load clears it.
    m_signalSelections = DiagnosticSignalRanges::load(signalSelectionPath(), m_selectionError);
    emit signalSelectionsChanged();
}

// Returns the recording's stored selection, or the full one when it has no key or no stored
// object. The "error" member is present even when its text is empty, so it must be removed before
// the selection is compared or stored.
QVariantMap DiagnosticRunner::signalSelection(const QJsonObject& recordResult) const
{
    const QString key = DiagnosticSignalRanges::recordKey(recordResult);
    const QJsonValue stored = key.isEmpty() ? QJsonValue() : m_signalSelections.value(key);
    QVariantMap out = stored.isObject() ? stored.toObject().toVariantMap()
                                        : DiagnosticSignalRanges::fullSelection().toVariantMap();
    out.insert(QStringLiteral("error"), m_selectionError);
    return out;
}

// Validates and saves the ranges of one recording, answering with "success" and, on refusal, an
// "error" text. Nothing in memory changes unless the file has been written.
QVariantMap DiagnosticRunner::setSignalSelection(const QJsonObject& recordResult,
                                                 const QVariantMap& selection)
{
    const auto refused = [](const QString& error) {
        return QVariantMap{{QStringLiteral("success"), false}, {QStringLiteral("error"), error}};
    };
    // Starts from the load error, so ranges are not saved over a file that could not be read.
    QString error = m_selectionError;
    const QString key = DiagnosticSignalRanges::recordKey(recordResult);
    if (m_running)
        error = QStringLiteral("Дождитесь завершения диагностики перед изменением диапазонов.");
    else if (!m_project || key.isEmpty())
        error = QStringLiteral("Выберите сохранённую запись проекта.");
    if (!error.isEmpty())
        return refused(error);

    const QString wavPath = recordFilePath(recordResult);
    const QString unreadable = QStringLiteral("Не удалось прочитать WAV-файл записи.");
    if (wavPath.isEmpty())
        return refused(unreadable);
    // Opened only to learn the recording's length. 480000 frames at a rate of 48000 give 10
    // seconds, the duration the ranges are checked against.
    const kvr::hw::player_file_wav wav(nullptr, wavPath);
    const double rate = wav.rate;
    const quint64 frames = wav.is_open ? wav.samples() : 0;
    // Written as a negated comparison so that a rate of NaN is refused along with zero and
    // negative ones.
    if (!wav.is_open || !(rate > 0.0) || frames == 0)
        return refused(unreadable);

    QJsonObject validated;
    if (!DiagnosticSignalRanges::validate(QJsonObject::fromVariantMap(selection), double(frames) / rate, rate,
                                          validated, error))
        return refused(error);
    // An unchanged selection succeeds without rewriting the file or emitting a signal. The
    // comparison uses the validated form, which is also the stored one.
    if (m_signalSelections.value(key) == QJsonValue(validated))
        return QVariantMap{{QStringLiteral("success"), true}};

    // The change is made on a copy that replaces the member only after a successful save, so
    // memory and file keep the same content when writing fails.
    QJsonObject records = m_signalSelections;
    records.insert(key, validated);
    if (!DiagnosticSignalRanges::save(signalSelectionPath(), records, error))
        return refused(QStringLiteral("Не удалось сохранить диапазоны: %1").arg(error));
    m_signalSelections = records;
    emit signalSelectionsChanged();
    return QVariantMap{{QStringLiteral("success"), true}};
}

// Validates the record's selection and sets up the player with it. It needs an engine with an open
// file; on failure it returns false with the reason in m_errorMessage and leaves reporting to the
// caller.
bool DiagnosticRunner::configureSignalSelection(const QJsonObject& recordResult)
{
    // Reset first, so ranges of the previous record cannot reach the program of this one.
    m_appliedRanges = QJsonArray();
    m_appliedSelection = DiagnosticSignalRanges::fullSelection();
    if (!m_selectionError.isEmpty()) {
        m_errorMessage = m_selectionError;
        return false;
    }
    kvr::hw::player* player = playerOf(m_engine);
    kvr::hw::player_file* file = player ? player->file() : nullptr;
    if (!file || !(player->rate() > 0.0) || !(file->rate > 0.0)) {
        m_errorMessage = QStringLiteral("Не удалось настроить диапазоны чтения записи.");
        return false;
    }
    QJsonObject selection;
    // A selection carried by the record itself takes precedence over the stored one; records
    // queued by startBatch() carry theirs.
    if (recordResult.contains(signalSelectionField)) {
        selection = recordResult.value(signalSelectionField).toObject();
    } else {
        selection = QJsonObject::fromVariantMap(signalSelection(recordResult));
        selection.remove(QStringLiteral("error"));
    }
    // The file's own length: total_time() would answer the summed length of
    // ranges stored with the recording and refuse valid selections.
    const double duration = double(file->samples()) / file->rate;
    QString error;
    if (!DiagnosticSignalRanges::validate(selection, duration, player->rate(), m_appliedSelection, error)) {
        m_errorMessage = error;
        return false;
    }
    const bool enabled = m_appliedSelection.value(QLatin1String("enabled")).toBool();
    // The player and the script wrapper in signalSelectionProgram() both take these merged ranges,
    // so what is played and what the script is told agree.
    m_appliedRanges = DiagnosticSignalRanges::mergedRanges(m_appliedSelection);
    player->set_custom_ranges(m_appliedRanges);
    player->set_target_samples(0);
    // Ranges restrict playback only when the selection is enabled; otherwise the whole recording
    // is played.
    player->set_play_all(!enabled);
    // Goes into the run's record, which captureResult() hands to the classifier together with the
    // result.
    m_runRecord.insert(signalSelectionField, m_appliedSelection);
    return true;
}

// Relies on the values that configureSignalSelection() left for the current record; called
// earlier, it would use those of the previous one.
QString DiagnosticRunner::signalSelectionProgram(const QString& programText) const
{
    return DiagnosticSignalRanges::program(programText, m_appliedRanges,
                                           m_appliedSelection.value(QLatin1String("enabled")).toBool());
}
