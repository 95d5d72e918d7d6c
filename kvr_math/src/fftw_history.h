#pragma once

#include <QtGlobal>

#include <deque>
#include <utility>

namespace kvr::math::fftw::detail {

// The averaging kinds keep one entry per frame pair, the newest `average` of
// them. An entry to fill: the storage of the oldest one when the history is
// full, so a steady history allocates nothing; empty otherwise.
template <class Entry>
Entry recycled_entry(std::deque<Entry>& history, qint64 average)
{
    Entry entry;
    if (average > 0 && qint64(history.size()) >= average) {
        entry = std::move(history.front());
        history.pop_front();
    }
    return entry;
}

// Appends entry and drops the oldest ones beyond average (all for 0).
template <class Entry>
void keep_newest(std::deque<Entry>& history, Entry&& entry, qint64 average)
{
    history.push_back(std::move(entry));
    while (!history.empty() && qint64(history.size()) > average)
        history.pop_front();
}

} // namespace kvr::math::fftw::detail
