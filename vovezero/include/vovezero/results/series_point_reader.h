#pragma once

// SeriesPointReader: the point loops of ResultSeriesParser (seriesPoints over
// a list of values, pairs or point records; parallelPoints over parallel x
// and y lists or y with a sample step) over the script values of one engine,
// with the script road's answer: a new script array of new records {x, y}.
// Every read the script loop makes is made in the same order through the
// engine's own operations (member reads run getters and proxies, a missing
// member is looked up on the prototype chain), a conversion to a number that
// throws counts as NaN as the parser's toNumber answers, and an exception of
// any other read is left pending, so that it reaches the calling script as the
// script loop's own would. The loops walk the engine's values directly, which
// a script loop of 10^4 points and more cannot do within a frame.
//
// valuePoints and elementPoints take a list of the engine's own array kind
// with every element there; elementPoints also no proxy among the elements,
// whose `length` a script read answers otherwise than the engine's read. Any
// other list is declined with undefined, before anything is read, and is
// left to the script loop.
//
// Threads. The engine's thread only.

#include <QJSValue>

class QJSEngine;

namespace vovezero {

class SeriesPointReader
{
public:
    explicit SeriesPointReader(QJSEngine* engine);

    // seriesPoints over a list whose first element is a number: for each i
    // below candidate.length while fewer than `limit` points are made, the
    // number of candidate[i] (NaN skipped) at x = i * step.
    QJSValue valuePoints(const QJSValue& candidate, double step, double limit) const;
    // seriesPoints over a list of pairs [x, y] (an array of at least two
    // elements) and point records (the first set of x, freq, frequency, time,
    // t and of y, amp, amplitude, value, v); an element without a number for
    // both is skipped.
    QJSValue elementPoints(const QJSValue& candidate, double limit) const;
    // parallelPoints over x and y lists of `length` elements: (x[i], y[i])
    // with NaN skipped, and with finiteOnly also infinities.
    QJSValue pairedPoints(const QJSValue& x, const QJSValue& y, double length, bool finiteOnly,
                          double limit) const;
    // parallelPoints over y alone: the number of y[i] (NaN skipped) at
    // x = i * step, for i below `length`.
    QJSValue stepPoints(const QJSValue& y, double length, double step, double limit) const;

private:
    QJSEngine* m_engine;
};

} // namespace vovezero
