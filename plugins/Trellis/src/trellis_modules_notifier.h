#pragma once

#include <QJsonObject>
#include <QObject>

// The signal source of a driver's modules interface: one per driver, its
// child, emitting in the driver's owner thread.
class TrellisModulesNotifier : public QObject
{
    Q_OBJECT

public:
    explicit TrellisModulesNotifier(QObject* parent = nullptr);
    ~TrellisModulesNotifier() override;

    // True while a receiver is connected to stateChanged: a snapshot is built
    // only for someone who listens.
    bool stateObserved() const;

signals:
    void stateChanged(QJsonObject snapshot);
    void operationFinished(QJsonObject result);
};
