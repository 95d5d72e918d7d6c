#include "query_read.h"

#include <kvrd/engine/io/modbus/register_base.h>

namespace kvrd::engine::io::modbus {

query_read::query_read(QList<register_base*>* list, QModbusTcpClient* client, QObject* parent)
    : QObject(parent), registers(list), client(client)
{
    for (register_base* item : std::as_const(*registers))
        connect(item, &register_base::readingCompleted, this, &query_read::_readNext);
}

query_read::~query_read()
{
    stop();
}

void query_read::startReading()
{
    if (registers->isEmpty() || running)
        return;
    running = true;
    registers->first()->readData(client);
}

void query_read::stop()
{
    running = false;
}

void query_read::_readNext()
{
    if (!running || registers->isEmpty())
        return;
    const qsizetype index = registers->indexOf(static_cast<register_base*>(sender()));
    if (index < 0 || index == registers->size() - 1) {
        running = false;
        return;
    }
    registers->at(index + 1)->readData(client);
}

} // namespace kvrd::engine::io::modbus
