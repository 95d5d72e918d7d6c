// The oscilloscope frames of one live tick on the recorder's pool; see live_frame_job.h.

#include "recorder/live_frame_job.h"

#include "common/pool_task.h"

#include <cmath>
#include <limits>
#include <optional>

using namespace vovezero::live;

// The task's lambda holds a share of the job, so the job outlives a caller that drops its pointer.
// The callback runs after run() has marked the end, so a waiting thread may have taken the result
// before it is called.
std::shared_ptr<LiveFrameJob> LiveFrameJob::start(QThreadPool* pool, CopyRings copyRings, Options options,
                                                  Spans spans, Finished finished)
{
    auto job = std::make_shared<LiveFrameJob>();
    job->m_copyRings = std::move(copyRings);
    job->m_options = options;
    job->m_spans = std::move(spans);
    job->m_finished = std::move(finished);
    auto task = [job] {
        job->run();
        if (job->m_finished)
            job->m_finished(job);
        return true;
    };
    PoolTask<bool, decltype(task)>::start(pool, std::move(task));
    return job;
}

// No callback is stored and none is called; the caller can use take() straight away.
std::shared_ptr<LiveFrameJob> LiveFrameJob::runHere(CopyRings copyRings, Options options, Spans spans)
{
    auto job = std::make_shared<LiveFrameJob>();
    job->m_copyRings = std::move(copyRings);
    job->m_options = options;
    job->m_spans = std::move(spans);
    job->run();
    return job;
}

void LiveFrameJob::run()
{
    // Asked before the copy, to spare the work, and again after it, since a cancel may come while
    // the frames are made. In both cases the outcome stays NotRun.
    if (!cancelled()) {
        Result result = make(m_copyRings(), m_options, m_spans);
        // A dropped answer's frames are freed here, not on the GUI thread.
        if (!cancelled())
            m_result = std::move(result);
    }
    {
        // Setting the flag under the mutex keeps a waiter from missing the notification between
        // its test and its sleep, and makes the result written above visible to it.
        std::lock_guard lock(m_mutex);
        m_finishedRun = true;
    }
    m_done.notify_all();
}

void LiveFrameJob::wait()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_finishedRun; });
}

LiveFrameJob::Result LiveFrameJob::take()
{
    // Reads without the lock, so it is valid only once the end has been seen. A second call finds
    // the frames moved out.
    return std::move(m_result);
}

// A capture error comes before everything else, then a missing trigger; both return without
// frames. Otherwise the copied frames are cut, summarised and measured in place, then moved into
// the result.
LiveFrameJob::Result LiveFrameJob::make(Copy copy, const Options& options, const Spans& spans)
{
    Result result;
    if (!copy.captureError.isEmpty()) {
        result.outcome = Outcome::CaptureError;
        result.captureError = copy.captureError;
        return result;
    }
    Frames& frames = copy.frames;
    double shift = 0.0;
    bool complete = !frames.empty();
    if (options.trigger) {
        const auto it = frames.find(options.triggerPort);
        // A trigger port without a frame counts as no crossing.
        const std::optional<double> found =
            it == frames.end() ? std::nullopt
                               : findTriggerShift(it->second.samples, it->second.rate, options.window);
        if (!found) {
            result.outcome = Outcome::NoTrigger;
            return result;
        }
        shift = *found;
        complete = true;
    }
    // One shift serves all ports, which keeps their traces aligned in time. A frame that cannot be
    // cut to a whole window stays in the result and only marks it incomplete.
    for (auto& [port, frame] : frames) {
        if (!cutFrame(frame.samples, frame.rate, options.window.windowSeconds, shift))
            complete = false;
        // Must follow the cut, so that the summary and the spans below describe the samples shown.
        summarize(frame);
        frame.spans.clear();
        const auto asked = spans.find(port);
        if (asked == spans.end())
            continue;
        for (const auto& [from, to] : asked->second)
            frame.spans.push_back({from, to, spanMeasurements(frame.samples, frame.rate, from, to), false});
    }
    result.outcome = Outcome::Cut;
    result.frames = std::move(frames);
    result.complete = complete;
    return result;
}

// Locks twice: once to read the capacities, then, after allocating without the lock, to copy. The
// rings may change in between: if ports 1 and 2 were sized, then 2 dropped and 3 added, the result
// has frames 1 and 3.
LiveFrameJob::Copy LiveFrameJob::copyRings(std::mutex& mutex,
                                           const std::map<int, RecorderController::ScopeBuffer>& rings,
                                           const QString& captureError)
{
    Copy out;
    std::vector<std::pair<int, std::size_t>> capacities;
    {
        std::lock_guard lock(mutex);
        capacities.reserve(rings.size());
        for (const auto& [port, ring] : rings)
            capacities.emplace_back(port, ring.samples.size());
    }
    for (const auto& [port, capacity] : capacities)
        out.frames[port].samples.resize(capacity);
    std::vector<int> gone;
    {
        std::lock_guard lock(mutex);
        out.captureError = captureError;
        if (out.captureError.isEmpty()) {
            for (const auto& [port, ring] : rings) {
                // Creates the frame if the port appeared after the first lock.
                Frame& frame = out.frames[port];
                frame.rate = ring.rate;
                ring.snapshotInto(frame.samples);
            }
            // The comparison reads the rings and so needs the lock; the erasing, which frees
            // memory, waits until after it.
            for (auto& [port, frame] : out.frames)
                if (rings.count(port) == 0)
                    gone.push_back(port);
        }
    }
    // Dropped frames are freed outside the mutex.
    if (!out.captureError.isEmpty())
        out.frames.clear();
    for (const int port : gone)
        out.frames.erase(port);
    return out;
}

void LiveFrameJob::replaceFrames(Frames& shown, Frames frames, QThreadPool* pool)
{
    // After the swap the parameter holds the old frames.
    shown.swap(frames);
    if (frames.empty())
        return;
    // The closure owns the old frames, so they are freed with the task. The returned value only
    // satisfies the task's bool result.
    auto release = [old = std::move(frames)] {
        return !old.empty();
    };
    PoolTask<bool, decltype(release)>::start(pool, std::move(release));
}

// Samples 1, NaN, 3 give one invalid, minimum 1 and maximum 3, but no waveform and an RMS of 0.
void LiveFrameJob::summarize(Frame& frame)
{
    frame.invalid = 0;
    // Starting from the infinities lets the first finite sample set both extremes. With no finite
    // sample the minimum stays above the maximum.
    frame.minimum = std::numeric_limits<double>::infinity();
    frame.maximum = -std::numeric_limits<double>::infinity();
    for (const double x : frame.samples) {
        if (!std::isfinite(x)) {
            ++frame.invalid;
            continue;
        }
        frame.minimum = std::min(frame.minimum, x);
        frame.maximum = std::max(frame.maximum, x);
    }
    frame.waveform.clear();
    frame.rms = 0.0;
    // One non-finite sample is enough to leave out the waveform and the RMS, so neither is
    // computed from NaN or infinity; a single sample is too few as well.
    if (frame.samples.size() >= 2 && frame.invalid == 0) {
        frame.waveform = reducedWaveform(frame.samples);
        frame.rms = scaledRms(frame.samples, frame.minimum, frame.maximum);
    }
}
