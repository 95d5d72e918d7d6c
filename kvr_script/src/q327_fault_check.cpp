/*
 * Judges one supervision tick from the controller's status JSON and a snapshot of the
 * measurement's timers and capture record. The checks run in a fixed order and the first one that
 * applies returns, so their order decides which error is reported. Connection, stop, converter and
 * freshness checks are common to the states; the later ones depend on the state passed in. The
 * function changes nothing itself: the verdict tells the caller which timers to restart and which
 * state to enter.
 */
#include "q327_fault_check.h"

#include <QCoreApplication>

#include <cmath>

namespace kvr::scr::detail {

namespace {

// The texts belong to the measurement's translation context.
QString text(const char* source)
{
    return QCoreApplication::translate("kvr::scr::detail::q327_measurement", source);
}

QString number_text(double v)
{
    return QString::number(v, 'g', 17);
}

// Reads of the controller's status with the defaults the checks use.
struct status_view
{
    // A reference, so the view must not outlive the status object.
    const QJsonObject& object;
    bool flag(const char* key) const { return object.value(QLatin1String(key)).toBool(false); }
    double number(const char* key, double fallback) const
    {
        const QJsonValue v = object.value(QLatin1String(key));
        // A missing or non-numeric value gives the fallback, so each check picks the fallback that
        // yields the wanted outcome for absent data. A missing pressure reads as -1 and is
        // rejected as out of range.
        return v.isDouble() ? v.toDouble() : fallback;
    }
    QString text(const char* key) const { return object.value(QLatin1String(key)).toString(); }
};

// The fresh flag is passed as true by checks that run after a fresh status was established, so the
// caller still restarts its timer.
q327_verdict failure(QString code, QString message, bool fresh = false)
{
    q327_verdict v;
    v.next = q327_state::failed;
    v.code = std::move(code);
    v.message = std::move(message);
    v.fresh = fresh;
    return v;
}

} // namespace

QString q327_state_name(q327_state state)
{
    switch (state) {
    case q327_state::idle:
        return QStringLiteral("idle");
    case q327_state::stabilizing:
        return QStringLiteral("stabilizing");
    case q327_state::preparing_recording:
        return QStringLiteral("preparing_recording");
    case q327_state::capturing:
        return QStringLiteral("capturing");
    case q327_state::processing:
        return QStringLiteral("processing");
    case q327_state::completed:
        return QStringLiteral("completed");
    case q327_state::failed:
        break;
    }
    return QStringLiteral("failed");
}

q327_verdict q327_fault_check(q327_state state, const QJsonObject& object, const q327_fault_input& in)
{
    const status_view status{object};
    // An absent flag reads as false, so an empty status counts as a lost connection.
    if (!status.flag("connected"))
        return failure(QStringLiteral("connection_lost"),
                       text("Потеряна связь с Q327; результат незавершённых команд неизвестен"));
    if (status.text("action") == QLatin1String("stop"))
        return failure(QStringLiteral("stopped"), text("Измерение прервано командой STOP"));
    if (!in.adc_running)
        return failure(QStringLiteral("adc_stopped"), text("АЦП остановлен во время измерения"));

    const bool fresh_status = status.flag("fresh_status");
    // Errors, stop state and control flags are judged on a fresh status; a stale one may describe
    // an earlier situation.
    if (fresh_status) {
        // State 3 or a nonzero error code is a controller error; it must come before the next
        // check, which reports other nonzero stop states as an ordinary stop.
        if (status.number("errors", 0.0) != 0.0 || status.number("stop_state", -1.0) == 3.0)
            return failure(QStringLiteral("controller_error"),
                           text("Ошибка контроллера: код %1, состояние остановки %2 (%3)")
                               .arg(number_text(status.number("errors", 0.0)),
                                    number_text(status.number("stop_state", 0.0)),
                                    status.text("block_reason")));
        if (status.number("stop_state", 0.0) != 0.0)
            return failure(QStringLiteral("stopped"),
                           text("Контроллер остановил установку: состояние %1")
                               .arg(number_text(status.number("stop_state", 0.0))));
        // A missing remote_armed counts as armed, so a status without that field does not
        // interrupt the measurement.
        if (status.flag("service_mode") || !object.value(QStringLiteral("remote_armed")).toBool(true))
            return failure(QStringLiteral("control_disabled"),
                           text("Управление прервано: %1").arg(status.text("block_reason")));
    }
    // The revision is compared with its value at the start, so a command error from before the
    // measurement does not fail it.
    if (status.number("error_revision", 0.0) != in.error_revision)
        return failure(QStringLiteral("command_error"),
                       text("Ошибка команды Q327: %1").arg(status.text("result")));

    q327_verdict v;
    v.next = state;
    // Without fresh data the tick is held and the stability time starts over. Gaps shorter than
    // 1000 ms are tolerated; at 1000 ms the measurement fails.
    if (!fresh_status || !status.flag("fresh_pressure")) {
        if (in.fresh_ms >= 1000)
            return failure(QStringLiteral("status_timeout"),
                           text("За 1000 мс не получено свежего достоверного состояния Q327"));
        v.stability = q327_stability::reset;
        v.hold = true;
        return v;
    }
    v.fresh = true;
    const double target = status.number("target_pressure", 0.0);
    const double pressure = status.number("pressure", -1.0);
    if (!std::isfinite(pressure) || pressure < 0.0 || pressure > 6.0)
        return failure(QStringLiteral("pressure_invalid"), text("Недопустимое измеренное давление"), true);
    const double dp = std::fabs(pressure - in.commanded);
    // Half of the third decimal, to which the commanded pressure is rounded: a reported target of
    // 2.5004 matches 2.500, and 2.501 does not.
    const bool on_target = std::fabs(target - in.commanded) < 0.0005;
    // Steady needs the controller's own flags as well as the tolerance. With 2.5 commanded and
    // 0.015 allowed, 2.486 can pass and 2.480 cannot.
    v.steady = dp <= in.tolerance && status.flag("pressure_stable") && !status.flag("regulation_active") &&
               status.flag("can_punch");

    if (state == q327_state::stabilizing) {
        v.hold = true;
        if (in.state_ms >= in.pressure_timeout_ms)
            return failure(QStringLiteral("pressure_timeout"),
                           text("Давление не стабилизировалось за %1 мс").arg(in.pressure_timeout_ms), true);
        // The pressure command is still in progress, so its readings do not count yet.
        if (status.text("action") == QLatin1String("set_pressure"))
            return v;
        v.stamp = status.number("status_uptime_ms", 0.0);
        if (!in.stamp_seen) {
            v.store_stamp = true;
            return v;
        }
        // Stability is judged from a status later than the first one seen, so a single repeated
        // status cannot prove it.
        if (v.stamp == in.first_stamp)
            return v;
        if (on_target && v.steady) {
            v.stability = q327_stability::run;
            // The caller starts the timer after a run verdict, and later ticks see it grow. With a
            // setting of 0 the first steady status is enough; with 100 the pressure must hold for
            // 100 ms.
            if (in.stability_ms >= in.stabilization_ms)
                v.next = q327_state::preparing_recording;
        } else {
            v.stability = q327_stability::reset;
        }
        return v;
    }

    if (!on_target)
        return failure(QStringLiteral("target_changed"), text("Целевое давление изменено во время измерения"),
                       true);
    if (!in.capture_error.isEmpty())
        return failure(QStringLiteral("data_error"), in.capture_error, true);
    if (in.data_silent) {
        // An automatic capture keeps what it has recorded and ends early; in other cases missing
        // data is a failure.
        if (!(in.auto_capture && state == q327_state::capturing))
            return failure(QStringLiteral("data_timeout"),
                           text("За %1 мс не получены данные АЦП").arg(in.data_timeout_ms), true);
        v.data_stalled = true;
    }

    // Checked up to the punch request. While capturing, unsteady pressure is no longer a failure
    // here.
    if (state == q327_state::preparing_recording && !v.steady)
        return failure(QStringLiteral("pressure_unstable"),
                       text("Давление перестало быть стабильным до импульса"), true);
    // The id must match, so the state of an earlier punch is not taken for ours.
    if (state == q327_state::capturing &&
        status.number("punch_id", 0.0) == static_cast<double>(in.punch_id)) {
        const double punch_state = status.number("punch_state", 0.0);
        if (punch_state == 4.0)
            return failure(QStringLiteral("punch_aborted"),
                           text("Импульс №%1 прерван контроллером").arg(in.punch_id), true);
        v.punch_state = punch_state;
    }
    return v;
}

} // namespace kvr::scr::detail
