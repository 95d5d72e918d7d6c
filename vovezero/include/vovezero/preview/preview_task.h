#pragma once

// One request for a signal or spectrum preview of a recorded WAV file. It runs
// once, on a pool thread: the reply comes from the process-wide preview cache
// when an equal request for the unchanged file was answered before, otherwise
// from preview_builder, and a successful reply built from an unchanged file is
// stored in the cache. With KVRD_PREVIEW_TIMING a non-zero integer (read on
// every run), the reply gains data.performance and the run writes info lines.
//
// Threads. The task belongs to the thread that created it (the GUI thread); its
// signals are emitted from the thread that calls run() and are meant for queued
// connections. cancel() may be called from any thread at any time; the run sees
// it before starting, through the builder's cancel probe and before reporting.
// A ready signal carries the reply and its points packed (PreviewPoints; an
// invalid value when the reply has none in the known shapes), made on the
// running thread. At most one ready signal is emitted, always before finished(); finished() is
// emitted once at the end of every run that completes. A builder that throws
// makes run() throw on, with neither signal emitted.

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>

namespace engine::preview {

class preview_task : public QObject
{
    Q_OBJECT

public:
    enum class request_type
    {
        signal = 0,
        spectrum = 1
    };
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;

    preview_task(request_type type, QString requestId, QString filePath, QJsonObject options);

    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

    request_type type() const { return type_; }
    const QString& requestId() const { return requestId_; }
    const QString& filePath() const { return filePath_; }
    const QJsonObject& options() const { return options_; }

    // Does the work on the calling thread; called once. externalCancel may be
    // empty, or the cancel flag of the job that runs the task.
    void run(const CancelFlag& externalCancel);

signals:
    void signalReady(QString requestId, QJsonObject response, QVariant points);
    void spectrumReady(QString requestId, QJsonObject response, QVariant points);
    void finished(QString requestId);

private:
    bool cancelledBy(const CancelFlag& externalCancel) const
    {
        return cancelled_.load() || (externalCancel && externalCancel->load());
    }

    const request_type type_;
    const QString requestId_;
    const QString filePath_;
    const QJsonObject options_;
    std::atomic<bool> cancelled_{false};
    QElapsedTimer queueTimer_;
};

} // namespace engine::preview
