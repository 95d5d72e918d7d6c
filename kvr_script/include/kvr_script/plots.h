#pragma once

#include "kvr_script_global.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace kvr::scr {

// The chart collection of an engine, "kvr.plots". The engine clears it before
// a run when auto_clear is set, hands it each run's JavaScript engine and takes
// its state array into the engine state document.
class KVR_SCRIPT_EXPORT plots : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool auto_clear READ auto_clear WRITE set_auto_clear)

public:
    explicit plots(QObject* parent = nullptr);

    bool auto_clear() const { return m_auto_clear; }
    void set_auto_clear(bool value) { m_auto_clear = value; }

    // The JavaScript engine of the current run, null between runs.
    void set_engine(QQmlEngine* engine);
    QQmlEngine* engine() const { return m_engine; }

    // One object per chart; empty while no chart exists.
    QJsonArray get_state() const;

public slots:
    void clear();

private:
    QPointer<QQmlEngine> m_engine;
    bool m_auto_clear = true;
};

} // namespace kvr::scr
