#pragma once

#include <QObject>

#include <memory>

class Zevaziru_refused_port;

// A port of 127.0.0.1 that refuses every connection for as long as the object
// lives, as the type RefusedPortFixture of Kvrd.Vovezero.Testing: the address
// of a service that is not running. Unlike a port listened on and closed, it
// cannot be taken by a service of another test meanwhile. `port` is 0 when it
// could not be bound.
class RefusedPortFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int port READ port CONSTANT FINAL)

public:
    explicit RefusedPortFixture(QObject* parent = nullptr);
    ~RefusedPortFixture() override;

    int port() const;

private:
    std::unique_ptr<Zevaziru_refused_port> m_port;
};
