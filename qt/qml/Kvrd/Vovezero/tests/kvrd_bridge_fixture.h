#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class TestProjectSession;

// A real result bridge for the UI tests: the bridge of a real session over
// the results fixture (TestProjectSession::openResultsFixture: the W460
// example group, then "Station" (group) > "Pump" (object) > "P0" and "P1"
// (points) with two recordings each and stored results of the tags "T1" and
// "T2"). Made on the first read of a member. Registered for the tests as
// KvrdBridgeFixture of "Kvrd.Vovezero.Testing" 1.0.
class KvrdBridgeFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* bridge READ bridge CONSTANT)
    Q_PROPERTY(QObject* session READ session CONSTANT)
    Q_PROPERTY(QObject* pointNode READ pointNode CONSTANT)
    Q_PROPERTY(QString pointUuid READ pointUuid CONSTANT)
    Q_PROPERTY(QString objectUuid READ objectUuid CONSTANT)
    // The answer of openResultsFixture.
    Q_PROPERTY(QVariantMap fixture READ fixture CONSTANT)

public:
    explicit KvrdBridgeFixture(QObject* parent = nullptr);
    ~KvrdBridgeFixture() override;

    QObject* bridge();
    QObject* session();
    // The tree node of "P0".
    QObject* pointNode();
    QString pointUuid();
    QString objectUuid();
    QVariantMap fixture();

private:
    TestProjectSession* made();

    TestProjectSession* m_session = nullptr;
    QVariantMap m_fixture;
};
