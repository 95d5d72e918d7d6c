/*
 * Answers one preview request on a pool thread, from the cache or by running a builder. The
 * constructor starts a clock, and run() goes through cancellation check, cache lookup, build,
 * conditional store, optional timings and packed points. At most one ready signal goes out,
 * followed by the finished signal on each normal return; a builder's exception passes through to
 * the caller. Cancellation is polled between the steps and inside the build, so a cancelled
 * request ends with the finished signal alone unless the cancel comes after the last check.
 */
#include "vovezero/preview/preview_task.h"

#include "preview/preview_cache.h"
#include "preview/preview_points.h"
#include "preview/preview_task_p.h"
#include "vovezero/charts/packed_points.h"
#include "vovezero/preview/preview_builder.h"
#include "vovezero/startup/startup.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>

#include <optional>
#include <utility>

namespace engine::preview {

namespace detail {
// Atomic because a test may swap the pointer on one thread while a pool thread is about to load
// it.
std::atomic<build_function> buildSignal{&preview_builder::buildSignal};
std::atomic<build_function> buildSpectrum{&preview_builder::buildSpectrum};
std::atomic<task_hook> taskStarted{nullptr};
} // namespace detail

namespace {

void writeLine(const QString& line)
{
    qInfo().noquote() << line;
}

} // namespace

// The queue clock starts with construction, so the time read at the top of run() is the wait
// between the request and its start.
preview_task::preview_task(request_type type, QString requestId, QString filePath, QJsonObject options)
    : type_(type), requestId_(std::move(requestId)), filePath_(std::move(filePath)),
      options_(std::move(options))
{
    queueTimer_.start();
}

// Runs synchronously on the calling thread. It catches nothing, so a caller that must not let an
// exception out of its thread has to emit the finished signal itself when the builder throws.
void preview_task::run(const CancelFlag& externalCancel)
{
    const qint64 queueMs = queueTimer_.elapsed();
    QElapsedTimer work;
    work.start();
    const bool timing = vovezero::startup::environmentFlag("KVRD_PREVIEW_TIMING");

    if (cancelledBy(externalCancel)) {
        if (timing)
            writeLine(QStringLiteral("[preview] %1 cancelled_before_start queue_ms= %2")
                          .arg(requestId_, QString::number(queueMs)));
        emit finished(requestId_);
        return;
    }

    // Only a regular file (a link to one included) is looked up and stored.
    const QFileInfo before(filePath_);
    const bool cacheable = before.isFile();
    // The key is made from the file information read before the build; an empty key is never used,
    // since lookup and store both require a regular file.
    const QByteArray key = cacheable ? PreviewCache::key(before, type_, options_) : QByteArray();

    PreviewCache& cache = previewCache();
    std::optional<QJsonObject> stored;
    if (cacheable)
        stored = cache.find(type_, key);
    const bool cacheHit = stored.has_value();

    QJsonObject reply;
    if (cacheHit) {
        reply = std::move(*stored);
    } else if (!cancelledBy(externalCancel)) {
        // The pointer is loaded once per build, so a swap during the build affects later tasks
        // only.
        const detail::build_function build =
            (type_ == request_type::spectrum ? detail::buildSpectrum : detail::buildSignal).load();
        // The lambda holds the flag by reference, which is valid because the builder is called
        // synchronously within this frame.
        reply = build(filePath_, options_, [this, &externalCancel] { return cancelledBy(externalCancel); });
        // Failed replies are not stored, so the next request tries again; a cancelled build is not
        // stored either, whatever it returned.
        if (cacheable && !cancelledBy(externalCancel) && reply.value(QLatin1String("ok")).toBool(false)) {
            // QFileInfo caches what it read: a new one looks at the file again.
            const QFileInfo after(filePath_);
            // A file still being written must not leave its reply under the earlier key: with 4096
            // bytes before the build and 8192 after it, the reply is still sent but not cached.
            if (after.size() == before.size() && after.lastModified() == before.lastModified())
                cache.insert(type_, key, reply);
        }
    }

    const char* kind = type_ == request_type::spectrum ? "spectrum" : "signal";
    if (!cancelledBy(externalCancel)) {
        if (timing) {
            const qint64 workMs = work.elapsed();
            QJsonObject data = reply.value(QLatin1String("data")).toObject();
            // Timings go in after the store, so the cached reply stays free of one request's
            // figures and each hit gets its own.
            data.insert(QStringLiteral("performance"),
                        QJsonObject{
                            {QStringLiteral("queueMs"), queueMs},
                            {QStringLiteral("workMs"), workMs},
                            {QStringLiteral("cacheHit"), cacheHit},
                            {QStringLiteral("emittedAt"), QDateTime::currentMSecsSinceEpoch()},
                        });
            reply.insert(QStringLiteral("data"), data);
            writeLine(QStringLiteral("[preview] %1 %2 queue_ms= %3 work_ms= %4 cache_hit= %5")
                          .arg(requestId_, QLatin1String(kind), QString::number(queueMs),
                               QString::number(workMs),
                               cacheHit ? QLatin1String("true") : QLatin1String("false")));
        }
        const bool spectrum = type_ == request_type::spectrum;
        QList<QPointF> points = spectrum ? PreviewPoints::ofSpectrum(reply) : PreviewPoints::ofSignal(reply);
        // An invalid variant tells the receiver that there are no packed points and that it has to
        // convert the reply itself.
        const QVariant packed = points.isEmpty() ? QVariant() : PackedPoints::toVariant(std::move(points));
        if (spectrum)
            emit spectrumReady(requestId_, reply, packed);
        else
            emit signalReady(requestId_, reply, packed);
    }

    if (timing && cancelledBy(externalCancel))
        writeLine(QStringLiteral("[preview] %1 cancelled work_ms= %2")
                      .arg(requestId_, QString::number(work.elapsed())));
    // Comes after the ready signal: the worker forgets the task on this signal, and an answer
    // arriving later would find no entry and be dropped.
    emit finished(requestId_);
}

} // namespace engine::preview
