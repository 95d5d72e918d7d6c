#pragma once

#include <QObject>
#include <QTcpServer>

// A listener on 127.0.0.1 that counts the connections made to it and answers
// none of them, as the type LoopbackProbe of Kvrd.Vovezero.Testing. A UI test
// puts its address into texts that a rich-text renderer would fetch and then
// checks that nothing connected. The port is chosen by the system when the
// probe is created; `listening` is false when that failed. GUI thread only.
class LoopbackProbe : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool listening READ listening CONSTANT FINAL)
    Q_PROPERTY(int port READ port CONSTANT FINAL)
    Q_PROPERTY(int connections READ connections NOTIFY connectionsChanged FINAL)

public:
    explicit LoopbackProbe(QObject* parent = nullptr);

    bool listening() const;
    int port() const;
    int connections() const;

signals:
    void connectionsChanged();

private:
    void acceptPending();

    QTcpServer m_server;
    int m_connections = 0;
};
