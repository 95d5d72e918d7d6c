#include "kvr_script/engine_diagnostic.h"

#include "kvr_script/ceps.h"
#include "kvr_script/spec.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_core/device_hold.h>
#include <kvr_core/logger.h>
#include <kvr_hw/player.h>
#include <kvr_math/instant_value.h>

#include <cmath>
#include <mutex>

namespace kvr::scr {

engine_diagnostic::engine_diagnostic(QObject* parent) : engine(parent)
{
    diagnostic = new kvr::scr::diagnostic(this);
    connect(diagnostic, &diagnostic::stopped, this, &engine_diagnostic::diagnostic_stopped);
    // A stop from the delivering thread arrives queued; should the next run
    // have started its clock by then, the stop belonged to the run before.
    connect(diagnostic, &diagnostic::stopped, this, [this] {
        if (!diagnostic->is_running())
            stop();
    });
    connect(diagnostic, &diagnostic::progress_, this, &engine_diagnostic::diagnostic_progress);
    connect(this, &engine::spec_created, this, &engine_diagnostic::connect_spec);
    connect(this, &engine::ceps_created, this, &engine_diagnostic::connect_ceps);
    connect(this, &engine::base_index_created, this, &engine_diagnostic::connect_base_index);
    watch(diagnostic);
}

engine_diagnostic::~engine_diagnostic()
{
    // No block may reach this object while its members go.
    detach_devices();
    diagnostic->stop();
}

bool engine_diagnostic::evaluate(QString script)
{
    const std::lock_guard locker(script_lock());
    stop();

    // Each device delivers one interval per block. The clock is reset under
    // the script lock, which keeps every data callback out meanwhile.
    QList<kvr::device*> devices;
    for (int i = 0; i < count_ai(); ++i) {
        kvr::analog_data* ad = analog_input(i);
        auto* device = ad ? qobject_cast<kvr::device*>(ad->root()) : nullptr;
        if (device && !devices.contains(device))
            devices.append(device);
    }
    for (kvr::device* device : std::as_const(devices)) {
        const kvr::device_hold hold(device);
        device->set_data_block(diagnostic->interval());
    }
    m_accumulated_time.clear();
    diagnostic->start();
    diagnostic->set_time(0.0);
    m_diagnose_callback = QJSValue();

    if (script.isEmpty()) {
        kvr::logger::warning(QStringLiteral("diagnostic engine"), QStringLiteral("script is empty."));
        diagnostic->stop();
        return true;
    }
    if (!engine::evaluate(script)) {
        diagnostic->stop();
        return false;
    }
    m_diagnose_callback = qml_engine()->globalObject().property(QStringLiteral("diagnose"));
    // The end of the interval ends the playback: one connection, made by the
    // first run that plays, serves every later run and recording.
    if (player && !m_player_stop) {
        m_player_stop = connect(diagnostic, &diagnostic::stopped, this, [this] {
            if (player && !diagnostic->is_running())
                player->stop();
        });
    }
    return true;
}

void engine_diagnostic::connect_spec(kvr::scr::spec* spectrum)
{
    if (spectrum)
        connect(diagnostic, &diagnostic::stopped, spectrum, &kvr::math::spec::stop_acq);
}

void engine_diagnostic::connect_ceps(kvr::scr::ceps* cepstrum)
{
    if (cepstrum)
        connect(diagnostic, &diagnostic::stopped, cepstrum, &kvr::math::ceps::stop_acq);
}

void engine_diagnostic::connect_base_index(kvr::math::instant::value* value)
{
    if (value)
        connect(diagnostic, &diagnostic::stopped, value, &kvr::math::instant::value::stop_acq);
}

void engine_diagnostic::init()
{
    engine::init();
    QJSValue kvr = qml_engine()->globalObject().property(QStringLiteral("kvr"));
    QJSEngine::setObjectOwnership(diagnostic, QJSEngine::CppOwnership);
    kvr.setProperty(QStringLiteral("diagnostic"), qml_engine()->newQObject(diagnostic));
}

void engine_diagnostic::device_recieved_data(kvr::device* sender)
{
    // A block that finds the script busy is left out entirely.
    std::unique_lock<std::recursive_mutex> locker(script_lock(), std::try_to_lock);
    if (!locker.owns_lock() || !sender)
        return;
    engine::device_recieved_data(sender);

    if (!m_diagnose_callback.isCallable() || !diagnostic->is_running())
        return;

    const double rate = player ? player->rate() : sender->rate();
    kvr::device* key = player ? nullptr : sender;
    kvr::analog_data* channel = nullptr;
    if (player) {
        channel = analog_input(0);
    } else {
        for (int i = 0; i < count_ai() && !channel; ++i) {
            kvr::analog_data* ad = analog_input(i);
            if (ad && ad->root() == sender)
                channel = ad;
        }
    }
    // Without a channel (a recording that opened none) or a usable rate the
    // block cannot be measured.
    if (!channel || !(rate > 0.0) || !std::isfinite(rate))
        return;

    const size_t n = channel->size();
    const double dt = double(n) / rate;
    double acc = m_accumulated_time.value(key, 0.0) + dt;
    diagnostic->set_time(diagnostic->time() + dt);
    diagnostic->inc_samples(n);

    const double interval = diagnostic->interval();
    if (std::abs(acc - interval) < 1.0 / rate || acc > interval) {
        const QJSValue result = m_diagnose_callback.call();
        if (result.isError()) {
            const QJSValue line = result.property(QStringLiteral("lineNumber"));
            kvr::logger::error(QStringLiteral("engine_diagnostic"),
                               result.toString() + QLatin1Char(' ') + tr("at line") + QStringLiteral(": ") +
                                   (line.isUndefined() ? QString() : line.toString()));
            report_error(result);
            diagnostic->stop();
        }
        acc -= interval;
    }
    m_accumulated_time.insert(key, acc);
}

} // namespace kvr::scr
