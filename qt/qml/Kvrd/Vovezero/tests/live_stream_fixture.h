#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>

class Zevaziru_simulator;

// A zevaziru service simulator for the UI tests, as the type LiveStreamFixture
// of Kvrd.Vovezero.Testing: start() listens on 127.0.0.1 at a free port with
// one slot of `channels` sines (the frequencies of `frequencies` in turn,
// amplitude 1) at `rate`, for the stream driver "Rivulet" at `identifier`. The
// service and its thread end with the object (with the test that made it) or
// with stop(). GUI thread only.
class LiveStreamFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int channels MEMBER m_channels NOTIFY settingsChanged FINAL)
    Q_PROPERTY(double rate MEMBER m_rate NOTIFY settingsChanged FINAL)
    Q_PROPERTY(QVariantList frequencies MEMBER m_frequencies NOTIFY settingsChanged FINAL)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged FINAL)
    Q_PROPERTY(int port READ port NOTIFY runningChanged FINAL)
    // "127.0.0.1:<port>::0" while running, else empty.
    Q_PROPERTY(QString identifier READ identifier NOTIFY runningChanged FINAL)

public:
    explicit LiveStreamFixture(QObject* parent = nullptr);
    ~LiveStreamFixture() override;

    bool running() const;
    int port() const;
    QString identifier() const;

    // A new service with the current settings in place of a running one;
    // false when it cannot listen.
    Q_INVOKABLE bool start();
    Q_INVOKABLE void stop();
    // Requests the service answered on a path ("/zevaziruConfig", "/slotState").
    Q_INVOKABLE int requestCount(const QString& path) const;

signals:
    void settingsChanged();
    void runningChanged();

private:
    int m_channels = 2;
    double m_rate = 1000.0;
    QVariantList m_frequencies{50.0, 120.0};
    std::unique_ptr<Zevaziru_simulator> m_simulator;
};
