#pragma once

// Pieces shared by the spectra computed on every frame of a framed FFT: the
// line counts of a transform, the forwarding of its signals, the ring of
// frames behind a moving mean, and the locked store of a setting that
// rebuilds the frame state.

#include "device_of.h"
#include "kvr_math/fft.h"

#include <QObject>

#include <algorithm>
#include <atomic>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace kvr::math::detail {

// The transform's line count M, 0 for none.
inline quint64 lines_of(const fft* t)
{
    return t ? quint64(std::max<qint64>(0, t->size())) : 0;
}

// The bins the transform holds for its current frame.
inline std::size_t bins_of(const fft& t)
{
    return t.std::vector<std::complex<double>>::size();
}

// Mean of the squared window samples; 1 for no window.
inline double window_power(const fft& t)
{
    const std::vector<double>* w = t.window_data();
    if (!w || w->empty())
        return 1.0;
    double sum = 0;
    for (double v : *w)
        sum += v * v;
    return sum / double(w->size());
}

// Stores `value` under the device's input lock and rebuilds the frame state
// with `init`, unless it is already set or not valid. True when it changed;
// the caller notifies after the lock is released.
template <class Init>
bool store_and_init(kvr::device* device, std::atomic<int>& field, int value, bool valid, Init&& init)
{
    kvr::device_hold hold(device);
    if (value == field.load(std::memory_order_relaxed) || !valid)
        return false;
    field.store(value, std::memory_order_relaxed);
    init();
    return true;
}

// How the published spectrum follows the frames of its ring.
enum class averaging
{
    running,        // every frame publishes the mean of the frames held
    running_shares, // the same, each frame divided by the count before it is summed
    when_full,      // nothing until the ring is full, then the mean of all its frames
};

// Forwards the transform's setting and progress signals as the owner's own.
// Direct: frames are processed in the thread that delivers them.
template <class Owner>
void forward_transform_signals(fft* t, Owner* owner)
{
    const auto direct = Qt::DirectConnection;
    QObject::connect(t, &fft::frequency_changed, owner, &Owner::frequency_changed, direct);
    QObject::connect(t, &fft::resolution_changed, owner, &Owner::resolution_changed, direct);
    QObject::connect(t, &fft::window_changed, owner, &Owner::window_changed, direct);
    QObject::connect(t, &fft::lines_changed, owner, &Owner::lines_changed, direct);
    QObject::connect(t, &fft::overlap_changed, owner, &Owner::overlap_changed, direct);
    QObject::connect(t, &fft::progress, owner, &Owner::progress, direct);
}

// The frames behind a moving mean over the last `average` frames, as a view
// of its owner's members. With an average of 1 there is no ring: frames are
// written to the published spectrum itself. Not locked: callers hold the
// device's input lock.
template <class Line>
struct frame_ring
{
    using frame = std::vector<Line>;

    std::vector<frame>& frames;
    int& average; // the count the frames were built for
    int& index;   // the slot the next frame is written to
    bool& full;

    // Empties the ring for `count` frames of `lines` zero lines each, zeroes
    // `published` to `lines` lines and returns the frame the next calculation
    // writes.
    frame* reset(int count, std::size_t lines, frame& published)
    {
        index = 0;
        full = false;
        average = count;
        if (count > 1)
            frames.assign(std::size_t(count), frame(lines));
        else
            frames.clear();
        published.assign(lines, Line{});
        return count > 1 ? &frames.front() : &published;
    }

    // The frame the current calculation writes.
    frame* target(frame& published) { return average > 1 ? &frames[std::size_t(index)] : &published; }

    // Frames held, the current one included.
    int count() const { return full ? average : index + 1; }

    // Moves on past the current frame; the percent of the ring filled with it.
    double advance()
    {
        ++index;
        const double percent = index * 100.0 / average;
        if (index >= average) {
            index = 0;
            full = true;
        }
        return percent;
    }

    // One frame: points `output` at the frame to write, has `calculate` fill
    // it and publishes by `rule`; the percent of the ring filled with it. A
    // calculation may rebuild the ring (an order search moving its reference):
    // the running mean counts the frames as the ring stands after it, the
    // mean of shares as it stood before.
    template <class Calculate>
    double step(frame*& output, frame& published, averaging rule, Calculate&& calculate)
    {
        const int before = count();
        output = target(published);
        calculate();
        if (average > 1) {
            switch (rule) {
            case averaging::running:
                mean(count(), published);
                break;
            case averaging::running_shares:
                mean_of_shares(before, published);
                break;
            case averaging::when_full:
                if (full)
                    mean(average, published);
                break;
            }
        }
        return advance();
    }

    // published[n] = the mean of line n over the first `count` frames.
    void mean(int count, frame& published) const
    {
        const std::size_t L = published.size();
        for (std::size_t n = 0; n < L; ++n) {
            Line sum{};
            for (int s = 0; s < count; ++s)
                add(sum, frames[std::size_t(s)][n]);
            published[n] = divide(sum, double(count));
        }
    }

    // published[n] = the sum over the first `count` frames of line n / count,
    // frame by frame.
    void mean_of_shares(int count, frame& published) const
    {
        const std::size_t L = published.size();
        Line* out = published.data();
        std::fill(out, out + L, Line{});
        for (int s = 0; s < count; ++s) {
            const Line* slot = frames[std::size_t(s)].data();
            for (std::size_t n = 0; n < L; ++n)
                add(out[n], divide(slot[n], double(count)));
        }
    }

private:
    template <class T>
    static void add(T& sum, const T& v)
    {
        sum += v;
    }
    static void add(std::pair<double, double>& sum, const std::pair<double, double>& v)
    {
        sum.first += v.first;
        sum.second += v.second;
    }
    template <class T>
    static T divide(const T& sum, double count)
    {
        return sum / count;
    }
    static std::pair<double, double> divide(const std::pair<double, double>& sum, double count)
    {
        return {sum.first / count, sum.second / count};
    }
};

} // namespace kvr::math::detail
