// Live channel values and mnemonic metrics of the recorder controller: the
// 300 ms live tick, the one-second rings of the chosen ports (fed in the data
// thread as the first step of the block capture) and the fourteen metrics
// computed on copies of them on the controller's pool.

#include "common/pool_task.h"
#include "recorder/live_frame_job.h"
#include "recorder/live_scope_math.h"
#include "vovezero/recorder/recorder_controller.h"

#include <kvr_hw/adc.h>
#include <kvr_hw/analog_input.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/signalModels/devices_signals_model.h>
#include <kvrd/hardware/hardware_device.h>

#include <QColor>
#include <QThreadPool>

#include <cmath>
#include <limits>

namespace {

// All one-second mnemonic rings together, in samples.
constexpr double mnemonicBudget = 8388608.0;
// A ring older than this is stale (ms).
constexpr qint64 staleRingMs = 2999;

// An invalid colour becomes the default blue. A fully transparent one is made opaque, as its trace
// would be invisible; partial transparency is kept.
QColor channelColor(QColor color)
{
    if (!color.isValid())
        return QColor(QStringLiteral("#0064d9"));
    if (color.alpha() == 0)
        color.setAlpha(255);
    return color;
}

} // namespace

// Posts one task per port and returns at once. Every task holds the job, so it outlives the
// controller's handle when that is dropped. The last task to end calls finished in its pool
// thread, which is why the caller queues the call back to its own. With no ports no task runs and
// finished is not called; wait would return an empty map.
std::shared_ptr<RecorderController::MnemonicJob>
RecorderController::MnemonicJob::start(QThreadPool* pool, std::vector<Port> ports, Finished finished)
{
    auto job = std::make_shared<MnemonicJob>();
    // Sized before the first task starts: each task writes only its own element, so the vector
    // must not grow while they run.
    job->results.resize(ports.size());
    job->remaining = ports.size();
    job->ports = std::move(ports);
    job->finished = std::move(finished);
    for (std::size_t i = 0; i < job->ports.size(); ++i) {
        auto task = [job, i] {
            // A cancelled job skips the computation but still counts down, otherwise wait would
            // block forever.
            if (!job->cancelled.load(std::memory_order_relaxed)) {
                Port& port = job->ports[i];
                job->results[i] =
                    vovezero::live::mnemonicPortValues(port.unit, port.metrics, port.rate, port.samples);
            }
            bool last = false;
            {
                // The lock makes exactly one task see zero, and it also makes the results written
                // before it visible to the thread that wakes in wait.
                std::lock_guard lock(job->mutex);
                last = --job->remaining == 0;
            }
            if (last) {
                job->allDone.notify_all();
                if (job->finished)
                    job->finished(job);
            }
            return true;
        };
        PoolTask<bool, decltype(task)>::start(pool, std::move(task));
    }
    return job;
}

// Blocks until every task has counted down, then gathers the results under the port number as
// text. A port with an empty result is left out, so a cancelled job may give a partial map.
QVariantMap RecorderController::MnemonicJob::wait()
{
    {
        std::unique_lock lock(mutex);
        allDone.wait(lock, [this] { return remaining == 0; });
    }
    QVariantMap values;
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (!results[i].isEmpty())
            values.insert(QString::number(ports[i].port), results[i]);
    return values;
}

QVariantMap RecorderController::mnemonicMetricNames()
{
    return vovezero::live::mnemonicMetricNames();
}

// A read between the tick and the end of its metrics waits for them, so it gets the latest tick's
// values. Only m_mnemonicJob is released here; m_liveSignalJob stays, so the tick's liveChanged is
// still emitted when the job's end is delivered.
QVariantMap RecorderController::mnemonicValues() const
{
    if (m_mnemonicJob) {
        m_mnemonicValues = m_mnemonicJob->wait();
        m_mnemonicJob.reset();
    }
    return m_mnemonicValues;
}

QVariantList RecorderController::liveChannels() const
{
    // Waits for frames still being cut and publishes their rows, so the list belongs to the same
    // tick as the frames.
    takeFrames();
    return m_liveChannels;
}

// Ends an unfinished tick early: its jobs are dropped and its liveChanged is emitted now instead
// of at their end. The last finished metrics and frames stay readable. With nothing pending there
// is no signal owed, so none is sent.
void RecorderController::supersedeLiveTick()
{
    if (!m_liveSignalJob && !m_frameSignalJob)
        return;
    if (m_mnemonicJob)
        m_mnemonicJob->cancel();
    m_mnemonicJob.reset();
    m_liveSignalJob.reset();
    dropFrameJob();
    emit liveChanged();
}

// One live tick. It collects the channel rows, starts the frames and then the metrics, and emits
// liveChanged itself only if neither is left running; otherwise the later of the two ends emits
// it. m_frameSignalJob and m_liveSignalJob stand for that debt and are separate from the handles
// through which a read takes the results early.
void RecorderController::updateLiveData()
{
    // The previous tick's frames are still being made: they are kept, and
    // this tick makes none but waits for them; at their end a frame job
    // starts for the rings as they are then, with the latest tick's rows. A
    // job slower than the tick so still shows every frame it makes.
    const bool framesUnderWay = bool(m_frameSignalJob);
    // The previous tick's metrics are not in yet: they are dropped, and its
    // liveChanged is emitted now, with the values before it, unless its
    // frames' end emits it.
    if (m_liveSignalJob) {
        if (m_mnemonicJob)
            m_mnemonicJob->cancel();
        m_mnemonicJob.reset();
        m_liveSignalJob.reset();
        if (!framesUnderWay)
            emit liveChanged();
    }
    const kvr::hw::adc* driver = m_device ? m_device->driver : nullptr;
    const kvrd::data::signalModels::devices_item* item = deviceByUuid(m_selectedDeviceUuid);
    if (!m_connected || !driver || !item)
        return;
    const int count = driver->channel_count();
    // Outside the point mode the device's rows must cover every driver channel; when there are
    // fewer they are imported first. The item is looked up again afterwards instead of trusting
    // the pointer from before the import.
    if (!m_pointMode && (!item->signalsModel || item->signalsModel->rowCount() < count)) {
        importDeviceChannels();
        item = deviceByUuid(m_selectedDeviceUuid);
        if (!item)
            return;
    }
    updateChannels();
    updateLiveSpectrum();
    // The channels are published when the frames are in; a read that takes
    // the frames in first finds the tick's rows.
    std::vector<LiveRow> rows;
    int index = -1;
    using Rows = QList<kvrd::data::signalModels::devices_signals_item*>;
    const Rows items = item->signalsModel ? item->signalsModel->items() : Rows();
    for (const kvrd::data::signalModels::devices_signals_item* channel : items) {
        // Counted before any row is skipped, so the index keeps pointing at the same entry of
        // m_availableChannels: with rows A, null, B the index of B is 2.
        ++index;
        if (!channel)
            continue;
        const int port = channel->portNumber;
        // The port comes from the stored row and may not exist on the connected device, so it is
        // checked against the channel count before the driver is asked.
        const kvr::hw::analog_input* input = port >= 0 && port < count ? driver->ai(port) : nullptr;
        if (!input)
            continue;
        const QVariantMap info =
            index < m_availableChannels.size() ? m_availableChannels.at(index).toMap() : QVariantMap();
        rows.push_back(liveRow(index, *channel, *input, info));
    }
    if (framesUnderWay) {
        // The rows under m_liveRows belong to the frames still being made and must not be
        // replaced. These wait beside them, and a newer tick simply overwrites them.
        m_waitingRows = std::move(rows);
        m_waitingRowsReceiving = receiving();
        m_tickWaiting = true;
    } else {
        // Set before the frames are started, because takeFrames publishes these rows as soon as it
        // has the frames.
        m_liveRows = std::move(rows);
        m_liveRowsReceiving = receiving();
        m_tickWaiting = false;
        m_waitingRows.clear();
        updateOscilloscopeFrames();
    }
    const bool metricsPending = updateMnemonicValues();
    // No job means that the frames were cut during the call, so nothing later would publish the
    // rows.
    if (!m_frameSignalJob)
        publishLiveChannels();
    // A second handle to the same job: a read of the values releases the first one, and this one
    // remembers that liveChanged is still due.
    if (metricsPending)
        m_liveSignalJob = m_mnemonicJob;
    if (!m_frameSignalJob && !m_liveSignalJob)
        emit liveChanged();
}

// Builds the published list from the rows and the current frames, then uses the rows up. It must
// run once per set of rows, since a second call would find none and publish an empty list. It is
// const because the read methods reach it through takeFrames.
void RecorderController::publishLiveChannels() const
{
    QVariantList channels;
    channels.reserve(static_cast<qsizetype>(m_liveRows.size()));
    for (const LiveRow& row : m_liveRows)
        channels.append(liveChannelMap(row, m_liveRowsReceiving));
    m_liveChannels = channels;
    m_liveRows.clear();
}

// Copies what the channel and its input say at the tick. The map may be built much later, when the
// frames are in, and then needs neither object. The input's rate is only the fallback for a port
// without a frame.
RecorderController::LiveRow
RecorderController::liveRow(int index, const kvrd::data::signalModels::devices_signals_item& channel,
                            const kvr::hw::analog_input& input, const QVariantMap& info) const
{
    LiveRow row;
    row.port = channel.portNumber;
    row.inputRate = input.get_rate();
    row.info = info;
    row.fixed = {
        {QStringLiteral("index"), index},
        {QStringLiteral("port"), row.port},
        {QStringLiteral("name"), channel.name},
        {QStringLiteral("unit"), channel.units},
        {QStringLiteral("color"), channelColor(channel.color)},
        {QStringLiteral("iepe"), channel.iepe},
        {QStringLiteral("coupling"), channel.coupling},
        {QStringLiteral("warning"), info.value(QStringLiteral("warning"))},
    };
    return row;
}

// The frame's values come from its summary, taken with it by the frame step.
QVariantMap RecorderController::liveChannelMap(const LiveRow& row, bool live) const
{
    static const ScopeFrame none;
    // A port without a frame is shown through the empty one: zero samples make it invalid, while
    // its row still supplies name, colour and rate.
    const auto found = m_scopeFrames.find(row.port);
    const ScopeFrame& frame = found != m_scopeFrames.end() ? found->second : none;
    const double rate = found != m_scopeFrames.end() ? frame.rate : row.inputRate;
    const std::size_t n = frame.samples.size();
    const int invalid = frame.invalid;
    const QVariantMap& info = row.info;
    const bool available = info.value(QStringLiteral("available")).toBool();
    const bool rateOk = std::isfinite(rate) && rate > 0.0;
    // At least two samples are needed because the duration spans the gaps between them: 1001
    // samples at 1000 Hz last 1.0 s. One invalid sample is enough to blank the whole channel.
    const bool valid = live && available && n >= 2 && invalid == 0 && rateOk;
    QString error;
    // The first reason that applies is reported, from the channel itself to its data. For too few
    // samples the oscilloscope's state is preferred, as it says what is being waited for.
    if (!available)
        error = info.contains(QStringLiteral("warning")) ? info.value(QStringLiteral("warning")).toString()
                                                         : tr("Канал недоступен");
    else if (!live)
        error = tr("Нет новых данных");
    else if (n < 2)
        error = m_oscilloscopeState.isEmpty() ? tr("Недостаточно отсчётов") : m_oscilloscopeState;
    else if (!rateOk)
        error = tr("Некорректная частота дискретизации");
    // Comes after the chain on purpose: on live data invalid samples replace whatever reason was
    // chosen above.
    if (live && invalid > 0)
        error = tr("Некорректные отсчёты: %1. Проверьте канал и его калибровку.").arg(invalid);

    QVariantMap map = row.fixed;
    map.insert(QStringLiteral("rate"), rate);
    map.insert(QStringLiteral("duration"), valid ? static_cast<double>(n - 1) / rate : 0.0);
    map.insert(QStringLiteral("valid"), valid);
    map.insert(QStringLiteral("dataError"), error);
    map.insert(QStringLiteral("invalidSamples"), invalid);
    // The newest sample of the frame. An invalid channel gets zeros and an empty waveform instead
    // of leftovers, so a view has to look at valid before it shows a number.
    map.insert(QStringLiteral("value"), valid ? frame.samples.back() : 0.0);
    map.insert(QStringLiteral("minimum"), valid ? frame.minimum : 0.0);
    map.insert(QStringLiteral("maximum"), valid ? frame.maximum : 0.0);
    map.insert(QStringLiteral("samples"), valid ? frame.waveform : QVariantList());
    if (!m_pointMode) {
        map.insert(QStringLiteral("rms"), valid ? frame.rms : 0.0);
        // Counts n sample periods, not the n - 1 gaps of the duration: 1001 samples at 1000 Hz
        // give 1.001 s.
        map.insert(QStringLiteral("rmsWindowSeconds"), rate > 0.0 ? static_cast<double>(n) / rate : 0.0);
    }
    return map;
}

// Data thread, under m_mutex (the first step of the block capture).
void RecorderController::feedMnemonicBuffers(const kvr::hw::adc* adc)
{
    if (m_mnemonicMetrics.isEmpty())
        return;
    const qint64 now = monotonicMs();
    // The budget is shared equally by the chosen ports: with four of them each may hold 2097152
    // samples.
    const double perPort = std::floor(mnemonicBudget / static_cast<double>(m_mnemonicMetrics.size()));
    const int count = adc->channel_count();
    for (auto it = m_mnemonicMetrics.cbegin(); it != m_mnemonicMetrics.cend(); ++it) {
        const int port = it.key();
        const kvr::hw::analog_input* input = port < count ? adc->ai(port) : nullptr;
        if (!input || input->empty())
            continue;
        const double rate = input->get_rate();
        // A port whose second does not fit its share, or whose rate is unusable, loses its ring,
        // so updateMnemonicValues finds none and gives no values for it instead of old ones.
        if (!std::isfinite(rate) || rate <= 0.0 || std::ceil(rate) > perPort) {
            m_mnemonicBuffers.erase(port);
            continue;
        }
        MnemonicBuffer& ring = m_mnemonicBuffers[port];
        // After a gap the old samples are forgotten, because a window joined across it would not
        // be one continuous second. The storage itself is kept for reuse.
        if (now - ring.lastUpdateMs > staleRingMs) {
            ring.buffer.write = 0;
            ring.buffer.filled = 0;
        }
        // One second of samples, so the capacity is the rounded rate: 25600 Hz gives 25600 slots.
        // A rate below 0.5 Hz would round to zero and gets one slot.
        ring.buffer.append(*input,
                           std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(rate + 0.5))));
        ring.lastUpdateMs = now;
    }
}

// Copies the full rings of the available ports and starts a job on the copies. True means that a
// job is under way, and the previous values stay until it ends; false means that there is nothing
// to compute, and the values are cleared.
bool RecorderController::updateMnemonicValues()
{
    if (!receiving()) {
        m_mnemonicValues.clear();
        return false;
    }
    QHash<int, QStringList> choice;
    {
        // The choice is copied so that the lock is not held while the channels are gone through.
        std::lock_guard lock(m_mutex);
        choice = m_mnemonicMetrics;
    }
    if (choice.isEmpty()) {
        m_mnemonicValues.clear();
        return false;
    }
    const qint64 now = monotonicMs();
    std::vector<MnemonicJob::Port> ports;
    for (const QVariant& entry : std::as_const(m_availableChannels)) {
        const QVariantMap info = entry.toMap();
        const int port = info.value(QStringLiteral("port")).toInt();
        const QStringList metrics = choice.value(port);
        if (!info.value(QStringLiteral("available")).toBool() || metrics.isEmpty())
            continue;
        MnemonicJob::Port copy{port, info.value(QStringLiteral("unit")), metrics, 0.0, {}};
        {
            // Locked anew for each port, so the data thread waits for the copy of one ring at
            // most.
            std::lock_guard lock(m_mutex);
            const auto it = m_mnemonicBuffers.find(port);
            // Only a fresh and completely filled ring is used: a partial one would give metrics
            // over less than a second.
            if (it != m_mnemonicBuffers.end() && now - it->second.lastUpdateMs <= staleRingMs &&
                it->second.buffer.filled == it->second.buffer.samples.size()) {
                copy.rate = it->second.buffer.rate;
                it->second.buffer.snapshotInto(copy.samples);
            }
        }
        if (!copy.samples.empty())
            ports.push_back(std::move(copy));
    }
    if (ports.empty()) {
        m_mnemonicValues.clear();
        return false;
    }
    // The job's end comes back to this thread; the destructor waits for the
    // pool, so the controller outlives every task.
    m_mnemonicJob = MnemonicJob::start(
        m_metricsPool.get(), std::move(ports), [this](const std::weak_ptr<MnemonicJob>& job) {
            QMetaObject::invokeMethod(
                this, [this, job] { finishMnemonicJob(job.lock()); }, Qt::QueuedConnection);
        });
    return true;
}

// Runs in the controller's thread after the last task, so wait does not block here. The two
// handles are tested apart: if a read has already taken the values, the first no longer matches
// but the signal is still due. While frames are pending, their end emits it instead.
void RecorderController::finishMnemonicJob(const std::shared_ptr<MnemonicJob>& job)
{
    if (!job)
        return;
    if (job == m_mnemonicJob) {
        m_mnemonicValues = job->wait();
        m_mnemonicJob.reset();
    }
    if (job == m_liveSignalJob) {
        m_liveSignalJob.reset();
        if (!m_frameSignalJob)
            emit liveChanged();
    }
}

// Forgets the running job and the values but emits nothing; the caller has to send liveChanged.
void RecorderController::dropMnemonicValues()
{
    if (m_mnemonicJob)
        m_mnemonicJob->cancel();
    m_mnemonicJob.reset();
    m_liveSignalJob.reset();
    m_mnemonicValues.clear();
}

// Keeps only entries with a non-negative numeric key and a non-empty list: of "3", "x" and "-1"
// only port 3 remains. An unchanged choice returns early, so repeated calls neither drop running
// metrics nor emit.
void RecorderController::setMnemonicMetrics(const QVariantMap& metricsByPort)
{
    QHash<int, QStringList> choice;
    for (auto it = metricsByPort.cbegin(); it != metricsByPort.cend(); ++it) {
        bool ok = false;
        const int port = it.key().toInt(&ok);
        const QStringList metrics = it.value().toStringList();
        if (ok && port >= 0 && !metrics.isEmpty())
            choice.insert(port, metrics);
    }
    {
        std::lock_guard lock(m_mutex);
        if (choice == m_mnemonicMetrics)
            return;
        m_mnemonicMetrics = choice;
        // Rings of ports that stay chosen are kept, so their values need not wait another second
        // to fill. Only the others are freed.
        for (auto it = m_mnemonicBuffers.begin(); it != m_mnemonicBuffers.end();)
            it = choice.contains(it->first) ? std::next(it) : m_mnemonicBuffers.erase(it);
    }
    // The job under way was started for the old choice. It is dropped and the signal sent with the
    // lock released, so the slots do not hold up the data thread.
    dropMnemonicValues();
    emit liveChanged();
}
