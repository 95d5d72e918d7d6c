#pragma once

#include "diagnostic.h"
#include "engine.h"
#include "kvr_script_global.h"

#include <QJSValue>
#include <QMap>

namespace kvr::scr {

// The engine of diagnostic scripts. The script builds its analysis objects,
// sets the diagnostic interval and defines diagnose(); the engine counts the
// seconds of signal that reach it and calls diagnose() once per interval, in
// the delivering thread under the script lock (see engine). Stopping the clock
// stops the engine, the analysis objects the add_ factories made and the
// playback, and tells the owner through diagnostic_stopped().
class KVR_SCRIPT_EXPORT engine_diagnostic : public engine
{
    Q_OBJECT

public:
    explicit engine_diagnostic(QObject* parent = nullptr);
    ~engine_diagnostic() override;

    bool evaluate(QString script) override;
    void init() override;

signals:
    void diagnostic_stopped();
    void diagnostic_progress(double value);

protected slots:
    void device_recieved_data(kvr::device* sender) override;

protected:
    // The clock of the run; a child of the engine.
    kvr::scr::diagnostic* diagnostic = nullptr;

private slots:
    // Spectra, cepstra and window measures of the add_ factories stop
    // acquiring with the clock.
    void connect_spec(kvr::scr::spec* spectrum);
    void connect_ceps(kvr::scr::ceps* cepstrum);
    void connect_base_index(kvr::math::instant::value* value);

private:
    QJSValue m_diagnose_callback;
    // Seconds acquired since the last diagnose() per delivering device; one
    // entry under the null key while a recording is played.
    QMap<kvr::device*, double> m_accumulated_time;
    QMetaObject::Connection m_player_stop;
};

} // namespace kvr::scr
