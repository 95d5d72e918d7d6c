#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class KvrdBridge;

namespace kvrd::data {
class project;
}

// A real result bridge for the UI tests, attached to a project loaded from
// files in a temporary folder: "Station" (group) > "Pump" (object) > "P0"
// (point) with two results of the tag "T1". Registered for the tests as
// KvrdBridgeFixture of "Kvrd.Vovezero.Testing" 1.0.
class KvrdBridgeFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* bridge READ bridge CONSTANT)
    Q_PROPERTY(QObject* pointNode READ pointNode CONSTANT)
    Q_PROPERTY(QString pointUuid READ pointUuid CONSTANT)
    Q_PROPERTY(QString objectUuid READ objectUuid CONSTANT)

public:
    explicit KvrdBridgeFixture(QObject* parent = nullptr);
    ~KvrdBridgeFixture() override;

    QObject* bridge() const;
    QObject* pointNode() const;
    QString pointUuid() const { return m_point; }
    QString objectUuid() const { return m_object; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<kvrd::data::project> m_project;
    KvrdBridge* m_bridge = nullptr;
    QString m_point;
    QString m_object;
};
