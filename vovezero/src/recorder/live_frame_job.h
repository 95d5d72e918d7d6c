#pragma once

// The oscilloscope frames of one live tick, made on the recorder's pool so that
// the GUI thread neither copies the rings nor walks their samples: the rings
// copied (by the controller's step, under its mutex), the trigger searched on
// the trigger port's copy, every frame cut to the window, its summary taken
// (finite count, extremes, reduced waveform, RMS), and the spans asked of the
// frames it replaces measured again on the new ones, so that the views' next
// questions are answered from the frame.
//
// Threads. The GUI thread makes the job with start() and afterwards calls only
// cancel(), wait() and take(); one pool task runs the copy and make() and then
// calls `finished` on its own thread. A cancelled job still ends and still
// calls `finished`; the caller drops its result.

#include "recorder/live_scope_math.h"
#include "vovezero/recorder/recorder_controller.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QThreadPool;

class LiveFrameJob
{
public:
    using Frame = RecorderController::ScopeFrame;
    using Frames = std::map<int, Frame>;

    // The copy of the rings: each port's samples in time order with its rate,
    // or the capture error (then no frames).
    struct Copy
    {
        QString captureError;
        Frames frames;
    };
    using CopyRings = std::function<Copy()>;

    struct Options
    {
        bool trigger = false;
        int triggerPort = 0;
        vovezero::live::TriggerOptions window;
    };

    // The spans to measure ahead, by port: (minimum time, maximum time).
    using Spans = std::map<int, std::vector<std::pair<double, double>>>;

    enum class Outcome
    {
        NotRun,       // cancelled before its step: nothing changes
        Cut,          // `frames` replace the shown ones
        CaptureError, // the shown frames are dropped, `captureError` is the state
        NoTrigger,    // no crossing: the shown frames stay
    };
    struct Result
    {
        Outcome outcome = Outcome::NotRun;
        QString captureError;
        Frames frames;
        bool complete = false; // every frame holds a whole window
    };

    using Finished = std::function<void(const std::weak_ptr<LiveFrameJob>& job)>;

    // Starts the one task on `pool`.
    static std::shared_ptr<LiveFrameJob> start(QThreadPool* pool, CopyRings copyRings, Options options,
                                               Spans spans, Finished finished);
    // The same job run on the calling thread; it has ended on return.
    static std::shared_ptr<LiveFrameJob> runHere(CopyRings copyRings, Options options, Spans spans);

    // The tick's frame step over a copy, as the controller made it on the GUI
    // thread: the trigger shift, the cut, each frame's summary and its spans.
    static Result make(Copy copy, const Options& options, const Spans& spans);
    // A frame's summary fields from its samples.
    static void summarize(Frame& frame);

    // The copy of `rings` by port and of the capture error, both read under
    // `mutex`. The frames are sized to the rings' capacities and their pages
    // touched before, so a writer waits on the mutex for no more than a plain
    // copy of the samples; a ring that grew in between is copied all the
    // same, with an allocation under the mutex, and a ring dropped in between
    // has no frame. With a capture error there are no frames.
    static Copy copyRings(std::mutex& mutex, const std::map<int, RecorderController::ScopeBuffer>& rings,
                          const QString& captureError);
    // Puts `frames` in place of `shown`; the frames replaced are freed on `pool`.
    static void replaceFrames(Frames& shown, Frames frames, QThreadPool* pool);

    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    // Waits for the task's end.
    void wait();
    // After wait(): the result, moved out.
    Result take();

private:
    void run();

    CopyRings m_copyRings;
    Options m_options;
    Spans m_spans;
    Finished m_finished;
    Result m_result;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finishedRun = false; // under m_mutex
};
