#pragma once

// The opt-in performance report, published to the UI as "kvrdProfiler".
//
// With KVRD_PROFILE set to a non-zero integer the constructor opens a new
// JSON-lines file (KVRD_PROFILE_FILE, or "performance/<utc>-<pid>.jsonl" below
// the application's local data) and from then on collects, per flush interval
// of 2 s: stage statistics of the UI's timing calls and of the GUI thread's
// event deliveries (PerformanceApplication), slow events over 16 ms, the GUI
// thread's timer lateness, list-model updates and the frame phases of every
// Qt Quick window (FrameState). Each record is one compact JSON object with
// sorted keys on a line. Switched off, every call returns at once and no file
// is created.
//
// Threads. Everything here runs on the GUI thread, except the render-loop
// signal handlers of the watched windows: they touch only their window's
// FrameState, under its lock, and read the time from its copy of the clock.

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QQuickWindow;

class PerformanceDiagnostics : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled CONSTANT)

public:
    // Samples longer than this many ms (strictly) are slow.
    static constexpr double slowMs = 16.0;
    static constexpr int maxStages = 128;
    static constexpr int maxSlowEvents = 256;
    static constexpr int flushIntervalMs = 2000;
    static constexpr int probeIntervalMs = 50;

    struct Statistics
    {
        qint64 count = 0;
        double totalMs = 0;
        double maxMs = 0;
        qint64 over16 = 0;

        void add(double durationMs);
    };

    struct ModelStatistics
    {
        qint64 updates = 0;
        qint64 inserted = 0;
        qint64 removed = 0;
        qint64 moved = 0;
        qint64 changed = 0;
        int peakRows = 0;
    };

    struct FrameState; // frame_state.h

    explicit PerformanceDiagnostics(QObject* parent = nullptr);
    ~PerformanceDiagnostics() override;

    // The instance that writes a report, or null.
    static PerformanceDiagnostics* current();

    Q_INVOKABLE double begin() const;
    Q_INVOKABLE void end(const QString& stage, double started);
    Q_INVOKABLE void mark(const QString& action);
    Q_INVOKABLE void record(const QString& stage, double milliseconds);
    Q_INVOKABLE void recordBatching(const QString& layer, int elements, int batches, int texturePages);
    Q_INVOKABLE void recordModel(const QString& stage, double started, int inserted, int removed, int moved,
                                 int changed, int rows);

    bool isEnabled() const { return enabled_; }
    // The report's path; empty while no report is written.
    QString reportPath() const { return enabled_ ? file_.fileName() : QString(); }

    // Writes the interval's summaries and slow events; run by the flush timer,
    // at aboutToQuit and by the destructor. Public so that tests need no timer.
    void flush();
    // One tick of the 50 ms timer-lateness probe; public for the same reason.
    void probe();

    void watchWindow(QQuickWindow* window);
    void drainWindow(const std::shared_ptr<FrameState>& state);
    // Times one event delivery of the GUI thread (PerformanceApplication).
    void recordEvent(int type, const char* receiverClass, double started);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double clockMs() const;
    void sample(const QString& stage, double duration, double ended);
    void slowEvent(const QJsonObject& record);
    void write(const QJsonObject& record);
    void writeSession();
    void watchAllWindows();
    void shutDown();

    bool enabled_ = false;
    QFile file_;
    QElapsedTimer clock_;
    QTimer flushTimer_;
    QTimer probeTimer_;
    double lastProbe_ = 0;
    QHash<QString, Statistics> stages_;
    QHash<QString, ModelStatistics> models_;
    QJsonArray slowEvents_;
    qint64 droppedSlowEvents_ = 0;
    QHash<QQuickWindow*, std::shared_ptr<FrameState>> windows_;
    int windowCounter_ = 0;
};
