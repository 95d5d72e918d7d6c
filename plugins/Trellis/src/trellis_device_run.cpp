// The device thread of one acquisition run.
#include "trellis_device.h"
#include "trellis_sample_path.h"

#include <kvr_core/device.h>
#include <kvr_core/thread_sanitizer.h>

#include <memory>

void Trellis_device::run()
{
    // The sample path and its buffer live in the buffer thread; the path is
    // the context of every handler that runs there.
    QThread bufferThread;
    // The join is invisible to the thread sanitizer: the path dies after it.
    connect(
        &bufferThread, &QThread::finished, &bufferThread,
        [&bufferThread] { KVR_TSAN_RELEASE(&bufferThread); }, Qt::DirectConnection);
    auto path = std::make_unique<Trellis_sample_path>(ring_buffer(), buffer_length(),
                                                      [this] { return isInterruptionRequested(); });
    path->moveToThread(&bufferThread);
    Trellis_sample_path* p = path.get();

    Trellis_runtime runtime;
    const quint64 g = generation;

    connect(this, &Trellis_device::sampleTopologyReady, p, &Trellis_sample_path::topologyReady);
    connect(this, &Trellis_device::sampleBlockSizeChanged, p, &Trellis_sample_path::blockSizeChanged);
    connect(p, &Trellis_sample_path::topologyAcknowledged, &runtime, &Trellis_runtime::acknowledgeTopology);
    connect(p, &Trellis_sample_path::samplesAcknowledged, &runtime, &Trellis_runtime::acknowledgeSamples);
    connect(p, &Trellis_sample_path::dataDiscontinuity, kvr_device(), &kvr::device::data_discontinuity,
            Qt::DirectConnection);

    connect(this, &Trellis_device::configureCommand, &runtime, &Trellis_runtime::configure);
    connect(this, &Trellis_device::clearCommand, &runtime, &Trellis_runtime::clearOverrides);
    connect(this, &Trellis_device::documentCommand, &runtime, &Trellis_runtime::replaceDesired);
    connect(this, &Trellis_device::portCommand, &runtime, &Trellis_runtime::setPortMode);
    connect(this, &Trellis_device::shutdownCommand, &runtime, &Trellis_runtime::shutdown);
    connect(this, &Trellis_device::networkCommand, &runtime, &Trellis_runtime::applyNetwork);

    connect(&runtime, &Trellis_runtime::networkSelectorVerified, this,
            [this, g](int index, QString selector, QString memberId) {
                if (current(g))
                    acceptVerifiedSelector(index, selector, memberId);
            });
    // The runtime may stop inside start() or shutdown(), before the loop runs.
    bool ended = false;
    connect(
        &runtime, &Trellis_runtime::stopped, this,
        [this, &ended] {
            ended = true;
            exit(0);
        },
        Qt::DirectConnection);
    connect(&runtime, &Trellis_runtime::topologyChanged, p,
            [this, p, g](QJsonObject topology, quint64 revision) {
                p->topologyChanged(revision);
                QMetaObject::invokeMethod(
                    this,
                    [this, g, topology, revision] {
                        if (current(g))
                            acceptTopology(topology, revision);
                    },
                    Qt::QueuedConnection);
            });
    connect(&runtime, &Trellis_runtime::snapshotChanged, this, [this, g](QJsonObject s) {
        if (!current(g))
            return;
        snapshotReceived = true;
        acceptSnapshot(s);
    });
    connect(&runtime, &Trellis_runtime::statusChanged, this, [this, g](int status, QString message) {
        if (!current(g))
            return;
        m_statusText = message;
        kvr_device()->set_status(status);
        notifySettings();
    });
    connect(&runtime, &Trellis_runtime::samplesReady, p, &Trellis_sample_path::samples);
    connect(&runtime, &Trellis_runtime::operationFinished, this, [this, g](QJsonObject result) {
        if (current(g))
            finishOperation(result);
    });
    connect(&runtime, &Trellis_runtime::discontinuity, p, &Trellis_sample_path::discontinuity);

    bufferThread.start(QThread::NormalPriority);
    runtime.start(selectors, startDocument);
    if (isInterruptionRequested())
        runtime.shutdown();

    if (!ended)
        exec();

    bufferThread.quit();
    bufferThread.wait();
    KVR_TSAN_ACQUIRE(&bufferThread);
    path.reset();
}
