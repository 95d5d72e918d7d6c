/*
 * Tests the check that decides, from one controller status and the measurement's own data, whether
 * a measurement goes on, moves on or fails. It is called with a state, a status and an input, and
 * its verdict holds the next state, an error code and message, and bookkeeping for the caller.
 * Each row names a state and patches a healthy status and a default input, so it shows just what
 * differs from a good run. Many rows break two things at once or sit on a limit, which fixes the
 * order of the checks and their exact bounds.
 */
#include "q327_fault_check.h"

#include <QJsonDocument>
#include <QStringList>
#include <QTest>

using kvr::scr::detail::q327_fault_check;
using kvr::scr::detail::q327_fault_input;
using kvr::scr::detail::q327_stability;
using kvr::scr::detail::q327_state;
using kvr::scr::detail::q327_state_name;
using kvr::scr::detail::q327_verdict;

namespace {

// An empty cell means no patch. Text that is not valid JSON also ends as an empty object, so a
// typo in a row leaves the healthy values in place.
QJsonObject parse(const QString& json)
{
    return json.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(json.toUtf8()).object();
}

// Inverts q327_state_name() by trying the states in turn, so the rows can use the names the code
// itself gives out.
q327_state state_named(const QString& name)
{
    // Relies on the states being numbered from 0 without gaps and on "failed" being the last; a
    // state placed after it would not be found.
    for (int i = 0; i <= static_cast<int>(q327_state::failed); ++i) {
        const auto state = static_cast<q327_state>(i);
        if (q327_state_name(state) == name)
            return state;
    }
    // A misspelled state in a row ends the whole test program, as there is no value to return for
    // it. qFatal() does not return, so no return statement follows.
    qFatal("unknown state %s", qPrintable(name));
}

// A controller at the commanded 2 atm with everything in order, our punch 1
// acknowledged; a row patches the members it is about.
QJsonObject healthy_status(const QJsonObject& patch)
{
    QJsonObject s = parse(R"({"connected": true, "fresh_status": true, "fresh_pressure": true,
        "pressure": 2.0, "target_pressure": 2.0, "pressure_stable": true, "regulation_active": false,
        "can_punch": true, "errors": 0, "stop_state": 0, "status_uptime_ms": 500,
        "punch_id": 1, "punch_state": 1})");
    // A null in the patch removes the key, which is how a row describes a field the controller did
    // not send. A status field that is present but null can't be expressed this way.
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it.value().isNull())
            s.remove(it.key());
        else
            s.insert(it.key(), it.value());
    }
    return s;
}

// The measurement's side: first stamp 100 seen, 2 atm commanded, punch 1.
q327_fault_input input(const QJsonObject& patch)
{
    // The first stamp of 100 differs from the 500 in the healthy status, so by default the status
    // counts as newer than the first one seen.
    q327_fault_input in;
    in.commanded = 2.0;
    in.stamp_seen = true;
    in.first_stamp = 100.0;
    in.punch_id = 1;
    // Each default is the harmless value, so an empty patch describes a measurement with a running
    // ADC, no elapsed time and no data trouble.
    in.adc_running = patch.value("adc_running").toBool(true);
    in.fresh_ms = patch.value("fresh_ms").toInteger(0);
    in.state_ms = patch.value("state_ms").toInteger(0);
    in.stamp_seen = patch.value("stamp_seen").toBool(true);
    in.stability_ms = patch.value("stability_ms").toInteger(0);
    in.capture_error = patch.value("capture_error").toString();
    in.data_silent = patch.value("data_silent").toBool(false);
    in.auto_capture = patch.value("auto_capture").toBool(false);
    return in;
}

// The verdict's bookkeeping as words, in a fixed order.
QString effects(const q327_verdict& v)
{
    // Words appear just for what is set, so an empty string means that the verdict asks for no
    // bookkeeping at all, and an unexpected effect fails a row as surely as a missing one.
    QStringList words;
    if (v.fresh)
        words << "fresh";
    if (v.hold)
        words << "hold";
    // Stability has a third outcome besides run and reset, which adds no word: the row "first
    // stamp only stored" expects neither.
    if (v.stability == q327_stability::run)
        words << "run";
    if (v.stability == q327_stability::reset)
        words << "reset";
    if (v.store_stamp)
        words << QString("stamp=%1").arg(v.stamp);
    if (v.data_stalled)
        words << "stalled";
    // The punch state is optional: "punch=0" says that a state of 0 is reported, while no word
    // says that nothing is reported.
    if (v.punch_state)
        words << QString("punch=%1").arg(*v.punch_state);
    return words.join(' ');
}

} // namespace

class tst_q327_fault_check : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
};

void tst_q327_fault_check::verdicts_data()
{
    // "status" and "in" hold JSON patches for the two helpers above; the columns after them are
    // the expected verdict.
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("effects");

    // Checks of every state, in their order.
    QTest::newRow("lost link outranks stop")
        << "capturing"
        << R"({"connected": false, "action": "stop"})"
        << ""
        << "failed"
        << "connection_lost"
        << "Потеряна связь с Q327; результат незавершённых команд неизвестен"
        << "";
    // Both faults are present, and the user's stop is the one reported. Swapping the two checks
    // would blame the ADC for a measurement that was stopped on purpose.
    QTest::newRow("stop outranks stopped adc") << "stabilizing"
                                               << R"({"action": "stop"})"
                                               << R"({"adc_running": false})"
                                               << "failed"
                                               << "stopped"
                                               << "Измерение прервано командой STOP"
                                               << "";
    QTest::newRow("adc stopped") << "preparing_recording"
                                 << ""
                                 << R"({"adc_running": false})"
                                 << "failed"
                                 << "adc_stopped"
                                 << "АЦП остановлен во время измерения"
                                 << "";
    // The message takes its parts from three fields: the code 5 from "errors", the state 1 from
    // "stop_state" and the text in brackets from "block_reason".
    QTest::newRow("controller errors") << "capturing"
                                       << R"({"errors": 5, "stop_state": 1, "block_reason": "E5"})"
                                       << ""
                                       << "failed"
                                       << "controller_error"
                                       << "Ошибка контроллера: код 5, состояние остановки 1 (E5)"
                                       << "";
    // Stop state 3 is an error by itself, even with an error code of 0. Without a block reason the
    // brackets stay empty.
    QTest::newRow("stop state 3 without errors") << "stabilizing"
                                                 << R"({"stop_state": 3})"
                                                 << ""
                                                 << "failed"
                                                 << "controller_error"
                                                 << "Ошибка контроллера: код 0, состояние остановки 3 ()"
                                                 << "";
    // A stop state that is neither 0 nor 3 gives "stopped" and not "controller_error". The
    // fraction shows that the value is not cut to an integer: it appears in the message as 2.5.
    QTest::newRow("stop state 2.5") << "capturing"
                                    << R"({"stop_state": 2.5})"
                                    << ""
                                    << "failed"
                                    << "stopped"
                                    << "Контроллер остановил установку: состояние 2.5"
                                    << "";
    QTest::newRow("service mode") << "preparing_recording"
                                  << R"({"service_mode": true, "block_reason": "сервис"})"
                                  << ""
                                  << "failed"
                                  << "control_disabled"
                                  << "Управление прервано: сервис"
                                  << "";
    // The healthy status has neither "remote_armed" nor "service_mode", and its rows go on, so a
    // missing key does not count as disarmed; an explicit false does.
    QTest::newRow("remote disarmed") << "capturing"
                                     << R"({"remote_armed": false})"
                                     << ""
                                     << "failed"
                                     << "control_disabled"
                                     << "Управление прервано: "
                                     << "";
    // The same errors and stop state would fail a fresh status. On a stale one they are not
    // judged: the state is kept, and any stability gathered so far is reset.
    QTest::newRow("stale status hides controller faults")
        << "capturing"
        << R"({"fresh_status": false, "errors": 5, "stop_state": 3})"
        << ""
        << "capturing"
        << ""
        << ""
        << "hold reset";
    // The healthy status carries no "error_revision" and passes, so it is the change to 1 that
    // marks a failed command; "result" supplies the text.
    QTest::newRow("revision moved") << "capturing"
                                    << R"({"error_revision": 1, "result": "bad"})"
                                    << ""
                                    << "failed"
                                    << "command_error"
                                    << "Ошибка команды Q327: bad"
                                    << "";
    // This check comes before the freshness test, unlike the controller faults above, so a failed
    // command is reported even when the status is stale.
    QTest::newRow("revision checked on stale status")
        << "stabilizing"
        << R"({"fresh_status": false, "error_revision": 2, "result": "r"})"
        << ""
        << "failed"
        << "command_error"
        << "Ошибка команды Q327: r"
        << "";
    // One millisecond below the limit the measurement waits. The words lack "fresh", since stale
    // pressure alone makes the whole reading count as not fresh.
    QTest::newRow("stale pressure 999 ms") << "stabilizing"
                                           << R"({"fresh_pressure": false})"
                                           << R"({"fresh_ms": 999})"
                                           << "stabilizing"
                                           << ""
                                           << ""
                                           << "hold reset";
    // The limit is inclusive: 1000 ms already fails. No bookkeeping is asked for once the verdict
    // is a timeout.
    QTest::newRow("stale pressure 1000 ms") << "capturing"
                                            << R"({"fresh_pressure": false})"
                                            << R"({"fresh_ms": 1000})"
                                            << "failed"
                                            << "status_timeout"
                                            << "За 1000 мс не получено свежего достоверного состояния Q327"
                                            << "";
    // The null removes the key, so a missing pressure is treated as an invalid one and not as 0.
    // "fresh" is already set, because freshness is settled before the value is judged.
    QTest::newRow("pressure absent") << "capturing"
                                     << R"({"pressure": null})"
                                     << ""
                                     << "failed"
                                     << "pressure_invalid"
                                     << "Недопустимое измеренное давление"
                                     << "fresh";
    QTest::newRow("pressure above 6") << "stabilizing"
                                      << R"({"pressure": 6.01})"
                                      << ""
                                      << "failed"
                                      << "pressure_invalid"
                                      << "Недопустимое измеренное давление"
                                      << "fresh";

    // Stabilizing.
    QTest::newRow("pressure timeout") << "stabilizing"
                                      << ""
                                      << R"({"state_ms": 30000})"
                                      << "failed"
                                      << "pressure_timeout"
                                      << "Давление не стабилизировалось за 30000 мс"
                                      << "fresh";
    // While the pressure command is still pending, the stamp is not stored, although none has been
    // seen. A status from before the command took effect thus can't become the starting point.
    QTest::newRow("set_pressure pending") << "stabilizing"
                                          << R"({"action": "set_pressure"})"
                                          << R"({"stamp_seen": false})"
                                          << "stabilizing"
                                          << ""
                                          << ""
                                          << "fresh hold";
    // The first status after the command just supplies the starting stamp, 500. It neither starts
    // nor resets the stability time, even though its values are steady.
    QTest::newRow("first stamp only stored") << "stabilizing"
                                             << ""
                                             << R"({"stamp_seen": false})"
                                             << "stabilizing"
                                             << ""
                                             << ""
                                             << "fresh hold stamp=500";
    // The stamp equals the stored 100, so this is the same status read again. The 5000 ms in the
    // input would be more than enough, but without a newer status the state must not advance.
    QTest::newRow("first stamp repeated") << "stabilizing"
                                          << R"({"status_uptime_ms": 100})"
                                          << R"({"stability_ms": 5000})"
                                          << "stabilizing"
                                          << ""
                                          << ""
                                          << "fresh hold";
    // The stamp 500 is newer than 100 and the values are steady, so the time runs; 99 ms is one
    // short of what is needed.
    QTest::newRow("steady, not long enough") << "stabilizing"
                                             << ""
                                             << R"({"stability_ms": 99})"
                                             << "stabilizing"
                                             << ""
                                             << ""
                                             << "fresh hold run";
    // At exactly 100 ms the recording may be prepared. This verdict still carries "hold" and
    // "run", the same words as the one before it, so just the next state tells them apart.
    QTest::newRow("steady long enough") << "stabilizing"
                                        << ""
                                        << R"({"stability_ms": 100})"
                                        << "preparing_recording"
                                        << ""
                                        << ""
                                        << "fresh hold run";
    // The measured pressure is off by 2.016 - 2.0 = 0.016, which is too much although the
    // controller itself reports "pressure_stable". The 100 ms already gathered do not help; the
    // time starts over.
    QTest::newRow("outside tolerance") << "stabilizing"
                                       << R"({"pressure": 2.016})"
                                       << R"({"stability_ms": 100})"
                                       << "stabilizing"
                                       << ""
                                       << ""
                                       << "fresh hold reset";
    // The target reported by the controller is held to a much finer tolerance than the measured
    // pressure: a difference of 0.0005 is enough for a reset. In this state it is no failure,
    // since the controller may still be taking over the new target.
    QTest::newRow("target off by 0.0005") << "stabilizing"
                                          << R"({"target_pressure": 2.0005})"
                                          << ""
                                          << "stabilizing"
                                          << ""
                                          << ""
                                          << "fresh hold reset";
    // Matching values are not enough while the controller is still regulating, so the stability
    // time is reset here too.
    QTest::newRow("regulating") << "stabilizing"
                                << R"({"regulation_active": true})"
                                << ""
                                << "stabilizing"
                                << ""
                                << ""
                                << "fresh hold reset";

    // Preparing the recording, capturing and processing.
    QTest::newRow("target changed") << "capturing"
                                    << R"({"target_pressure": 2.5})"
                                    << ""
                                    << "failed"
                                    << "target_changed"
                                    << "Целевое давление изменено во время измерения"
                                    << "fresh";
    // The lost ability to punch would give "pressure_unstable" by itself. The capture error is
    // checked first, and its own text becomes the message.
    QTest::newRow("capture error outranks instability") << "preparing_recording"
                                                        << R"({"can_punch": false})"
                                                        << R"({"capture_error": "сбой"})"
                                                        << "failed"
                                                        << "data_error"
                                                        << "сбой"
                                                        << "fresh";
    QTest::newRow("data silent") << "preparing_recording"
                                 << ""
                                 << R"({"data_silent": true})"
                                 << "failed"
                                 << "data_timeout"
                                 << "За 5000 мс не получены данные АЦП"
                                 << "fresh";
    // Automatic capture does not excuse silent data before the punch: the result is the same as in
    // the row above without it.
    QTest::newRow("data silent, auto, preparing") << "preparing_recording"
                                                  << ""
                                                  << R"({"data_silent": true, "auto_capture": true})"
                                                  << "failed"
                                                  << "data_timeout"
                                                  << "За 5000 мс не получены данные АЦП"
                                                  << "fresh";
    // Just here silence is tolerated: capturing goes on, and the verdict notes the stall instead
    // of failing. The punch state is still reported, so the later checks are not skipped.
    QTest::newRow("data silent, auto, capturing") << "capturing"
                                                  << ""
                                                  << R"({"data_silent": true, "auto_capture": true})"
                                                  << "capturing"
                                                  << ""
                                                  << ""
                                                  << "fresh stalled punch=1";
    // Processing fails on silent data as well, so this check is not limited to the states before
    // and during the capture.
    QTest::newRow("data silent, processing") << "processing"
                                             << ""
                                             << R"({"data_silent": true})"
                                             << "failed"
                                             << "data_timeout"
                                             << "За 5000 мс не получены данные АЦП"
                                             << "fresh";
    // A status that does not allow a punch counts as unstable even though its pressure and target
    // match the commanded 2 atm.
    QTest::newRow("unstable before punch") << "preparing_recording"
                                           << R"({"can_punch": false})"
                                           << ""
                                           << "failed"
                                           << "pressure_unstable"
                                           << "Давление перестало быть стабильным до импульса"
                                           << "fresh";
    // A good status does not move this state forward; the check leaves it as it is and just
    // reports the fresh reading.
    QTest::newRow("steady before punch") << "preparing_recording"
                                         << ""
                                         << ""
                                         << "preparing_recording"
                                         << ""
                                         << ""
                                         << "fresh";
    // The same kind of instability that fails the state before the punch is accepted here, so a
    // pressure change during the capture does not end it.
    QTest::newRow("unstable while capturing") << "capturing"
                                              << R"({"pressure_stable": false})"
                                              << ""
                                              << "capturing"
                                              << ""
                                              << ""
                                              << "fresh punch=1";
    // The status and the input both name punch 1, so state 4 concerns our own punch and ends the
    // measurement. The number in the message is that ID.
    QTest::newRow("punch aborted") << "capturing"
                                   << R"({"punch_state": 4})"
                                   << ""
                                   << "failed"
                                   << "punch_aborted"
                                   << "Импульс №1 прерван контроллером"
                                   << "fresh";
    // State 4 belongs to punch 2 while ours is 1, so it neither fails the measurement nor is
    // passed on: the words have no "punch=".
    QTest::newRow("another punch aborted") << "capturing"
                                           << R"({"punch_id": 2, "punch_state": 4})"
                                           << ""
                                           << "capturing"
                                           << ""
                                           << ""
                                           << "fresh";
    // The ID still matches, so a state is reported, and the missing field reads as 0 rather than
    // as no state.
    QTest::newRow("punch state absent") << "capturing"
                                        << R"({"punch_state": null})"
                                        << ""
                                        << "capturing"
                                        << ""
                                        << ""
                                        << "fresh punch=0";
    // State 3 is handed on for the caller to use, but the check itself does not leave capturing
    // because of it.
    QTest::newRow("hit reported") << "capturing"
                                  << R"({"punch_state": 3})"
                                  << ""
                                  << "capturing"
                                  << ""
                                  << ""
                                  << "fresh punch=3";
    // The same state 4 that fails a capture has no effect once processing has begun, and it is not
    // reported either.
    QTest::newRow("processing goes on") << "processing"
                                        << R"({"punch_state": 4})"
                                        << ""
                                        << "processing"
                                        << ""
                                        << ""
                                        << "fresh";
}

void tst_q327_fault_check::verdicts()
{
    QFETCH(QString, state);
    QFETCH(QString, status);
    QFETCH(QString, in);
    QFETCH(QString, next);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, effects);

    const q327_verdict v =
        q327_fault_check(state_named(state), healthy_status(parse(status)), input(parse(in)));
    QCOMPARE(q327_state_name(v.next), next);
    QCOMPARE(v.code, code);
    QCOMPARE(v.message, message);
    // The leading "::" is needed because the fetched column "effects" is a local variable that
    // hides the function of the same name.
    QCOMPARE(::effects(v), effects);
}

// No window is needed, so the test runs on a plain QCoreApplication. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_q327_fault_check)
#include "tst_q327_fault_check.moc"
