/*
 * Holds the progress figures of a running diagnostic in atomics, so that one thread can report
 * while another reads. Each setter stores first and signals afterwards, so a directly connected
 * receiver already reads the new value.
 */
#include "kvr_script/diagnostic.h"

#include <QDebug>

#include <cmath>

namespace kvr::scr {

namespace {

// Setters change only by more than 1e-9.
bool differs(double a, double b)
{
    // With 0.5 stored, 0.5000000001 is ignored and 0.51 is taken. A NaN compares false and is
    // ignored too.
    return std::abs(a - b) > 1e-9;
}

} // namespace

diagnostic::diagnostic(QObject* parent) : QObject(parent) {}

void diagnostic::set_interval(double value)
{
    if (!differs(value, m_interval.load()))
        return;
    qDebug().noquote().nospace() << "set_interval: " << value;
    m_interval.store(value);
    emit interval_changed();
}

void diagnostic::set_time(double value)
{
    if (!differs(value, m_time.load()))
        return;
    m_time.store(value);
    emit time_changed();
}

void diagnostic::set_progress(double value)
{
    if (!differs(value, m_progress.load()))
        return;
    m_progress.store(value);
    emit progress_changed();
    emit progress_(value);
}

void diagnostic::start()
{
    m_running.store(true);
    m_samples.store(0);
}

void diagnostic::stop()
{
    // The exchange lets just one of several concurrent calls see true, so stopped() goes out once
    // per start().
    if (m_running.exchange(false))
        emit stopped();
}

void diagnostic::inc_samples(quint64 n)
{
    m_samples.fetch_add(n);
    emit samples_changed();
}

} // namespace kvr::scr
