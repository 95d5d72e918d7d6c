#pragma once

#include <QList>
#include <QObject>

#include <memory>

class QModbusTcpClient;

namespace kvrd::engine::io::modbus {

class register_base;

// One poll cycle of the client: reads its registers strictly one after another,
// each read starting when the previous one has ended (success, error or failure to
// send). A start while a cycle runs does nothing, so cycles never overlap.
class query_read : public QObject
{
    Q_OBJECT

public:
    // Takes over the list; the registers stay their owner's.
    query_read(QList<register_base*>* registers, QModbusTcpClient* client, QObject* parent = nullptr);
    ~query_read() override;

    void startReading();
    // No further read follows; a read in flight still updates its register.
    void stop();
    bool isRunning() const { return running; }

private slots:
    void _readNext();

private:
    std::unique_ptr<QList<register_base*>> registers;
    bool running = false;
    QModbusTcpClient* client;
};

} // namespace kvrd::engine::io::modbus
