#pragma once

// The GUI-thread front of the preview pipeline. Each request becomes one
// preview_task that runs on the BackgroundTasks pool when a task queue is set
// (listed as "Подготовка спектра" or "Подготовка временного сигнала", priority
// 5), otherwise on one of two process-wide one-thread pools, one for signal and
// one for spectrum previews. Answers come back on the GUI thread under the
// caller's request id.
//
// Delivery. A request that runs to its end is answered once by its reply while
// it is registered and not cancelled here. cancelPreview() and cancelAll()
// silence a request for good. A BackgroundTasks job cancelled from outside (the
// job list or a shutdown whose completion still arrives) is answered with the
// "cancelled" reply; when that happens after the reply was posted, the reply
// comes first and the cancelled answer follows under the same id. A task whose
// builder throws is never answered.
//
// Ownership. Tasks are shared by the registry, the pool job and, on the
// BackgroundTasks path, the job's completion; the last owner hands the task to
// deleteLater(), so tasks are deleted on the GUI thread only. The destructor
// cancels every request; running tasks end on their pools and are answered
// nowhere.

#include "vovezero/preview/preview_task.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class BackgroundTasks;
class QThreadPool;

namespace engine::preview {

class preview_worker : public QObject
{
    Q_OBJECT

public:
    using request_type = preview_task::request_type;

    explicit preview_worker(QObject* parent = nullptr);
    ~preview_worker() override;

    // Set by the owner before the first request; null runs tasks on the own pools.
    void setTaskQueue(BackgroundTasks* queue) { taskQueue_ = queue; }
    BackgroundTasks* taskQueue() const { return taskQueue_; }

    void requestSignalPreview(const QString& requestId, const QString& filePath,
                              const QJsonObject& options = {});
    void requestSpectrumPreview(const QString& requestId, const QString& filePath,
                                const QJsonObject& options = {});

    // Flags the registered request; false for an unknown or finished id.
    bool cancelPreview(const QString& requestId);
    // Flags every registered request and empties the registry.
    void cancelAll();

    // Empties both preview caches of the process.
    static void clearCache();

    // {"ok": false, "errorCode": "cancelled", "errorMessage": "Подготовка графика отменена."}
    static QJsonObject cancelledAnswer();

    // The own pool of a type, made on first use (after the preview cache, so
    // that the pools are destroyed first at exit): one thread, 30 s expiry.
    static QThreadPool* previewThreadPool(request_type type);

signals:
    // points: the reply's points packed, or an invalid value (preview_task).
    void signalPreviewReady(QString requestId, QJsonObject response, QVariant points);
    void spectrumPreviewReady(QString requestId, QJsonObject response, QVariant points);

private:
    void startTask(preview_task* task);
    void deliver(request_type type, const QString& requestId, const QJsonObject& response,
                 const QVariant& points = QVariant());

    QPointer<BackgroundTasks> taskQueue_;
    QHash<QString, std::shared_ptr<preview_task>> tasks_;
};

} // namespace engine::preview
