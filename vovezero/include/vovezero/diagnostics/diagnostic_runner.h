#pragma once

// Runs a diagnostic script of the open project over one recorded WAV file in
// a fresh diagnostic engine per run, and publishes its state, results and
// plots. It also keeps the signal ranges that restrict a recording's
// diagnostics (the project's "_vovezero_signal_ranges.json") and lists the
// project's script files.
//
// GUI thread only. The engine's notifications arrive queued from its playback
// thread; each carries the number of the run it belongs to, and only those of
// the current run are acted on. Failures are reported through errorMessage
// and status (or the reply maps), never thrown.

#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace kvrd::data {
class project;
namespace mainModel {
class main_model_item;
}
namespace pointModels {
class points_item;
}
namespace recordModels {
class records_item;
}
} // namespace kvrd::data

namespace kvr::scr {
class engine_diagnostic;
}

class DiagnosticRunner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString activeScript READ activeScript NOTIFY stateChanged)
    Q_PROPERTY(QVariantList scripts READ scripts NOTIFY scriptsChanged)
    Q_PROPERTY(QVariantMap results READ results NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList plots READ plots NOTIFY resultsChanged)
    Q_PROPERTY(int completedCount READ completedCount NOTIFY stateChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY stateChanged)
    Q_PROPERTY(int savedCount READ savedCount NOTIFY stateChanged)
    Q_PROPERTY(int saveFailedCount READ saveFailedCount NOTIFY stateChanged)
    Q_PROPERTY(int skippedCount READ skippedCount NOTIFY stateChanged)
    Q_PROPERTY(QStringList recordIssues READ recordIssues NOTIFY stateChanged)

public:
    // One recording of a batch with the script chosen for its point.
    struct PendingRecord
    {
        kvrd::data::mainModel::main_model_item* pointNode = nullptr;
        kvrd::data::pointModels::points_item* pointItem = nullptr;
        kvrd::data::recordModels::records_item* recordItem = nullptr;
        QJsonObject recordJson;
        QString scriptName;
        QString scriptText;
    };

    // Largest script file read, in bytes.
    static constexpr qint64 maxScriptBytes = 4194304;

    explicit DiagnosticRunner(QObject* parent = nullptr);
    ~DiagnosticRunner() override;

    // Borrowed; the same pointer does nothing, another one (or null) stops a
    // run, reloads the signal ranges, clears the published state and lists
    // the scripts again.
    void setProject(kvrd::data::project* project);
    kvrd::data::project* project() const { return m_project; }

    bool running() const { return m_running; }
    double progress() const { return m_progress; }
    QString status() const { return m_status; }
    QString errorMessage() const { return m_errorMessage; }
    QString activeScript() const { return m_activeScript; }
    QVariantList scripts() const { return m_scripts; }
    QVariantMap results() const { return m_results; }
    QVariantList plots() const { return m_plots; }
    int completedCount() const { return m_completedCount; }
    int totalCount() const { return m_totalCount; }
    int savedCount() const { return m_savedCount; }
    int saveFailedCount() const { return m_saveFailedCount; }
    int skippedCount() const { return m_skippedCount; }
    // Why records of the last batch were skipped or their results not saved:
    // "Точка «name»: reason", each point and reason once, in the order they
    // occurred.
    QStringList recordIssues() const { return m_recordIssues; }

    Q_INVOKABLE void refreshScripts();
    // A single run of scripts/<scriptName> over the record; true when the
    // engine accepted the program.
    Q_INVOKABLE bool start(const QString& scriptName, const QJsonObject& recordResult);
    // Runs each listed point's script (pointScripts, keyed by the trimmed
    // texts of pointUuids) over every recording of the point marked for
    // diagnostics, one recording per event-loop turn, and stores each result
    // under the trimmed tag. onlyNew leaves out recordings whose stored result
    // is current; quietIfEmpty answers true when nothing is to run. False when
    // the preparation fails or the first recording failed at once (the batch
    // then goes on). Never saves the project.
    Q_INVOKABLE bool startBatch(const QString& tag, const QVariantMap& pointScripts,
                                const QVariantList& pointUuids, bool onlyNew, bool quietIfEmpty = false);
    // The trimmed, non-empty texts that name a point of the project, each
    // point once (the first spelling kept), in the given order.
    QVariantList normalizedPointUuids(const QVariantList& pointUuids) const;
    // Ends any run at once; emits stateChanged only when one was under way.
    Q_INVOKABLE void stop();
    // The stored selection of the record (or the whole recording) with "error".
    Q_INVOKABLE QVariantMap signalSelection(const QJsonObject& recordResult) const;
    // Validates and stores a selection; {success} or {success: false, error}.
    Q_INVOKABLE QVariantMap setSignalSelection(const QJsonObject& recordResult, const QVariantMap& selection);

    // Inputs derived from a record reference and the open project.
    QString recordFilePath(const QJsonObject& recordResult) const;
    QJsonObject engineOptions(const QJsonObject& recordResult) const;
    // The ranges file of the open project, or empty.
    QString signalSelectionPath() const;
    // Loads a script without running it into the batch program text.
    bool prepareProgram(const QString& scriptName);

    // The engine of the current or last run, or null; owned by the runner.
    kvr::scr::engine_diagnostic* engine() const { return m_engine; }

    // Test seam: the run state, and a hook called with every setProject() argument.
    void setTestRunning(bool running);
    std::function<void(kvrd::data::project*)> setProjectHook;

signals:
    void stateChanged();
    void scriptsChanged();
    void resultsChanged();
    void batchFinished(const QString& tag, int savedCount, int skippedCount);
    void signalSelectionsChanged();

private:
    enum class RunKind
    {
        single,
        batch
    };

    void fail(const QString& message);
    void clearEngine();
    // Creates the engine of a new run and connects its notifications.
    void createEngine(RunKind kind);
    // Watches the opened recording's playback: one complete pass, and the end
    // of its thread.
    void watchPlayback();
    // Evaluates the program with the range suffix.
    bool evaluate(const QString& program);
    void applyScales(const QJsonObject& recordResult);
    void addModulePaths();
    bool startCurrentRecord();
    // Takes the engine's results and state into the result and debug
    // documents; false with the message when the classifier refuses.
    bool captureResult(QJsonObject& result, QJsonObject& debug, QString& classifierError);
    // Stores the result row of a captured batch record; false with the text.
    bool storeRecord(const PendingRecord& record, const QJsonObject& result, const QJsonObject& debug,
                     QString& error) const;
    void completeCurrentRecord();
    void noteIssue(const PendingRecord& record, const QString& reason);
    void finishBatch();
    void finish(quint64 run);
    void onProgress(quint64 run, RunKind kind, double value);
    void onError(quint64 run, RunKind kind, const QJSValue& error);
    // One pass of the recording was played while the clock still ran.
    void onPassPlayed(quint64 run);
    void onPlaybackEnded(quint64 run);
    // Reads and checks scripts/<name>; the program, or a refusal in error.
    bool readScript(const QString& name, QString& program, QString& error) const;

    void loadSignalSelections();
    bool configureSignalSelection(const QJsonObject& recordResult);
    QString signalSelectionProgram(const QString& programText) const;

    kvrd::data::project* m_project = nullptr;
    kvr::scr::engine_diagnostic* m_engine = nullptr;
    // Number of the current engine's run; notifications of others are dropped.
    quint64 m_run = 0;
    bool m_running = false;
    bool m_evaluating = false;
    bool m_endedWhileEvaluating = false;
    bool m_runFailed = false;
    double m_progress = 0.0;
    QString m_status;
    QString m_errorMessage;
    QString m_activeScript;
    QVariantList m_scripts;
    QVariantMap m_results;
    QVariantList m_plots;
    QList<PendingRecord> m_recordQueue;
    QString m_programText;
    QJsonObject m_runCustomOptions;
    QJsonObject m_runRecord;
    QString m_batchTag;
    int m_queueIndex = -1;
    int m_completedCount = 0;
    int m_totalCount = 0;
    int m_savedCount = 0;
    int m_saveFailedCount = 0;
    QString m_lastSaveError;
    int m_calculationErrorCount = 0;
    QString m_lastCalculationError;
    int m_skippedCount = 0;
    QStringList m_recordIssues;
    bool m_batchActive = false;

    QJsonObject m_signalSelections;
    QString m_selectionError;
    QJsonObject m_appliedSelection;
    QJsonArray m_appliedRanges;
};
