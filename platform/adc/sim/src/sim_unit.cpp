/*
 * Plays one unit over TCP: it cuts the received bytes into frames, carries out register reads and
 * writes, reports its state and builds the data packets. read_client passes whole frames to
 * handle_request, which logs them, applies a matching fault and otherwise calls read_register or
 * apply_write and answers. Register 202 sets the sync mode and first counter while stopped; 203
 * then starts the stream, which the engine's tick drives through stream_own or follow. One client
 * is served at a time, and losing it stops the acquisition.
 */
#include "sim_unit.h"

#include "sim_engine.h"
#include "wire.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <bit>
#include <cmath>
#include <numbers>

namespace kvr::adc_sim {

namespace {

using namespace ADC::wire;

// The same numbers as in module_main, sent as they stand in register 306 and in state frames;
// sim_engine::tick compares with a literal 9, so a change must reach both places.
constexpr quint8 Stopped = 4;
constexpr quint8 Starting = 5;
constexpr quint8 Acquiring = 9;
// Packets sent at most per tick, and bytes left unsent at most before packets are dropped.
constexpr quint64 MaxBurst = 64;
constexpr qint64 MaxBacklog = 16 * 1024 * 1024;

// dac names the module that must be fitted for the register to exist: the DAC when true, the tremo
// when false. size is the exact length a write must have.
struct module_register
{
    quint16 reg;
    int size;
    quint32 value;
    bool dac;
};

quint32 f32(float v)
{
    // The bit pattern lets a float share the integer column of the table; 1.0f becomes 0x3f800000.
    return std::bit_cast<quint32>(v);
}

// The module registers with their sizes and the values of a new unit.
const QList<module_register>& module_registers()
{
    static const QList<module_register> table = {
        {400, 4, 100, true},
        {401, 4, 10000, true},
        {402, 1, 0, true},
        {403, 4, 1000, true},
        {404, 4, 10000, true},
        {405, 1, 0, true},
        {406, 1, 0, true},
        {502, 1, 1, false},
        {503, 1, 0, false},
        {504, 4, f32(10.0f), false},
        {505, 4, f32(1000.0f), false},
        {506, 4, f32(5.0f), false},
        {507, 4, f32(5.0f), false},
        {508, 4, f32(5.0f), false},
        {510, 1, 0, false},
        {511, 1, 0, false},
        {512, 1, 0, false},
        {514, 1, 0, false},
        {515, 2, 100, false},
        {516, 1, 0, false},
        {518, 1, 0, false},
        {519, 1, 0, false},
        {520, 1, 0, false},
        {521, 1, 0, false},
        {522, 1, 0, false},
        {523, 1, 0, false},
        {524, 1, 0, false},
        {525, 4, f32(1.0f), false},
        {526, 2, 1, false},
    };
    return table;
}

const module_register* find_module_register(quint16 reg)
{
    for (const module_register& r : module_registers())
        if (r.reg == reg)
            return &r;
    return nullptr;
}

QByteArray ipv4_bytes(quint32 v)
{
    // Highest octet first, as ipv4_value reads it back: 0x7f000002 gives 127, 0, 0, 2.
    QByteArray b;
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(char((v >> shift) & 0xff));
    return b;
}

quint32 ipv4_value(const QByteArray& b)
{
    return b.size() == 4 ? qFromBigEndian<quint32>(b.constData()) : 0;
}

bool loopback(quint32 v)
{
    return (v >> 24) == 127;
}

} // namespace

sim_unit::sim_unit(sim_engine& engine, int index, const unit_config& config, QObject* parent)
    : QObject(parent), m_engine(engine), m_index(index), m_config(config)
{
    const QString text =
        config.address.isEmpty() ? QStringLiteral("127.0.0.%1").arg(index + 2) : config.address;
    // Must be set before reset_registers, which copies it to register 2. Text that is no IPv4
    // address gives 0, which listen refuses unless any_address is set.
    m_address = parseIpv4(text).value_or(0);
    m_port = config.port;
    reset_registers();
}

sim_unit::~sim_unit()
{
    disconnect_client();
}

bool sim_unit::listen()
{
    if (!loopback(m_address) && !m_config.any_address) {
        qWarning() << "simulated unit" << m_index << "refuses the non-loopback address"
                   << ipv4Text(m_address);
        return false;
    }
    delete m_server;
    m_server = new QTcpServer(this);
    m_server->setProxy(QNetworkProxy::NoProxy);
    connect(m_server, &QTcpServer::newConnection, this, &sim_unit::on_connection);
    // A port that is taken is no failure: the unit then listens on an ephemeral one at the same
    // address. False is left for an address that cannot be bound at all.
    if (!m_server->listen(QHostAddress(m_address), m_port) && !m_server->listen(QHostAddress(m_address), 0)) {
        qWarning() << "simulated unit" << m_index << "cannot listen:" << m_server->errorString();
        return false;
    }
    m_port = m_server->serverPort();
    return true;
}

void sim_unit::reconfigure(const unit_config& config)
{
    disconnect_client();
    // Saved before reset_registers clears the map, so the network settings outlive the change,
    // while module registers and channel modes go back to those of a new unit.
    const QByteArray network[] = {m_registers[0], m_registers[2], m_registers[3], m_registers[4],
                                  m_registers[5], m_registers[6], m_registers[7]};
    m_config = config;
    reset_registers();
    const quint16 regs[] = {0, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 7; ++i)
        m_registers[regs[i]] = network[i];
    m_state = Stopped;
}

void sim_unit::disconnect_client()
{
    if (!m_client)
        return;
    // Signals are cut first, because abort can emit disconnected at once and lead back here. The
    // socket is deleted later, as this may run inside one of its own signals.
    m_client->disconnect(this);
    m_client->abort();
    m_client->deleteLater();
    m_client = nullptr;
    m_rx.clear();
    // The next client finds the unit stopped and can write register 202 at once.
    m_state = Stopped;
    m_synced = false;
}

void sim_unit::set_frozen(bool frozen)
{
    m_frozen = frozen;
    // readyRead need not come again for bytes that arrived during the freeze, so the thaw asks for
    // a read itself.
    if (!frozen && m_client)
        QTimer::singleShot(0, this, &sim_unit::read_client);
}

QByteArray sim_unit::register_value(quint16 reg) const
{
    bool ok = false;
    const QByteArray value = read_register(reg, &ok);
    return ok ? value : QByteArray();
}

void sim_unit::reset_registers()
{
    m_registers.clear();
    m_registers[0] = le16(0);
    m_registers[2] = ipv4_bytes(m_address);
    m_registers[3] = ipv4_bytes(0);
    m_registers[4] = ipv4_bytes(0xff000000u);
    m_registers[5] = ipv4_bytes(0);
    m_registers[6] = ipv4_bytes(0);
    m_registers[7] = ipv4_bytes(0);
    // Filled in even for a module that is not fitted; read_register and apply_write check that at
    // each access.
    for (const module_register& r : module_registers()) {
        QByteArray b;
        putLe(b, r.value, r.size);
        m_registers[r.reg] = b;
    }
}

void sim_unit::on_connection()
{
    while (QTcpSocket* next = m_server->nextPendingConnection()) {
        // The newest client wins: the former one is aborted and its acquisition stopped, so of
        // several waiting connections the last remains.
        disconnect_client();
        m_client = next;
        m_client->setParent(this);
        m_client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Faults armed for a request number count from the start of each connection.
        m_requests = 0;
        connect(m_client, &QTcpSocket::readyRead, this, &sim_unit::read_client);
        connect(m_client, &QTcpSocket::disconnected, this, [this, next] {
            if (m_client == next)
                disconnect_client();
        });
    }
}

void sim_unit::read_client()
{
    if (!m_client || m_frozen)
        return;
    QTcpSocket* client = m_client;
    m_rx.append(client->readAll());
    qint64 pos = 0;
    // Four bytes of length and one of type are the least to look at. The length includes the type,
    // so a read with tag and register has length 5 and takes 9 bytes.
    while (m_rx.size() - pos >= 5) {
        const qint64 length = le(m_rx.constData() + pos, 4);
        // After a bad length the start of the next frame cannot be found, so the connection is
        // closed.
        if (length < 1 || length > 1024) {
            disconnect_client();
            return;
        }
        if (m_rx.size() - pos - 4 < length)
            break;
        const quint8 type = quint8(m_rx[pos + 4]);
        const QByteArray body = m_rx.mid(pos + 5, length - 1);
        // Moved on before the request is handled, so a frame is used up even when its handling
        // ends the loop.
        pos += 4 + length;
        if (!handle_request(type, body) || m_client != client || m_frozen)
            break;
    }
    // With another client or none, disconnect_client has already cleared m_rx and pos no longer
    // fits it.
    if (m_client == client)
        m_rx.remove(0, pos);
}

fault* sim_unit::match_fault(quint16 reg, bool write)
{
    // The first fault in the list that fits wins and uses up one of its times. At 0 it is passed
    // over; a negative count never runs down.
    for (fault& f : m_faults) {
        if (f.times == 0)
            continue;
        if (f.reg >= 0 && f.reg != reg)
            continue;
        if (f.request > 0 && f.request != m_requests)
            continue;
        if ((f.dir == fault::read && write) || (f.dir == fault::write && !write))
            continue;
        if (f.times > 0)
            --f.times;
        return &f;
    }
    return nullptr;
}

bool sim_unit::handle_request(quint8 type, const QByteArray& body)
{
    if ((type != FrameRead && type != FrameWrite) || body.size() < 4) {
        disconnect_client();
        return false;
    }
    const bool write = type == FrameWrite;
    const quint16 tag = quint16(le(body.constData(), 2));
    const quint16 reg = quint16(le(body.constData() + 2, 2));
    const QByteArray data = body.mid(4);
    ++m_requests;
    // Logged before the faults are looked at, so swallowed and refused requests appear too.
    m_log.append(log_entry{m_engine.next_order(), reg, write, data});

    const fault* f = match_fault(reg, write);
    // Without a match, fail is only a filler, which is why each test below also checks f.
    const fault::kind what = f ? f->what : fault::fail;
    if (f && what == fault::disconnect) {
        disconnect_client();
        return false;
    }
    if (f && what == fault::no_answer)
        return true;
    if (f && what == fault::fail) {
        answer_status(tag, write, reg, f->status, {});
        return true;
    }
    if (f && what == fault::late) {
        // When the timer fires, the client may be gone or replaced; the request is then dropped.
        // Other requests are served during the delay, so answers can come out of order.
        const QPointer<QTcpSocket> client = m_client;
        QTimer::singleShot(f->delay_ms, this, [this, client, tag, write, reg, data] {
            if (client && m_client == client)
                carry_out_late(tag, write, reg, data);
        });
        return true;
    }
    // The faults that bend a read's answer do not change a write, though a matching write still
    // uses one up.
    if (write) {
        const bool ok = apply_write(reg, data);
        // The answer goes first: a state report has to follow it, and commit closes the
        // connection.
        answer(tag, write, reg, ok, {});
        if (ok && reg == 203)
            report_state();
        if (ok && reg == 201)
            commit();
        return m_client != nullptr;
    }
    bool ok = false;
    QByteArray value = read_register(reg, &ok);
    // Only the answer is bent, not the stored register, so the next read without a fault is right
    // again.
    if (ok && f) {
        if (what == fault::wrong_length) {
            if (value.size() > 1)
                value.chop(1);
            else
                value.append('\0');
        } else if (what == fault::out_of_range)
            value.fill(char(0xff));
        else if (what == fault::readback_differs && !value.isEmpty())
            value[0] = char(value[0] ^ 1);
    }
    answer(tag, write, reg, ok, ok ? value : QByteArray());
    return true;
}

QByteArray sim_unit::read_register(quint16 reg, bool* ok) const
{
    *ok = true;
    const unit_config& c = m_config;
    switch (reg) {
    case 100:
        return le16(c.model);
    case 101:
        return le16(c.serial);
    case 202: {
        QByteArray b(1, char(m_sync));
        putLe(b, m_start_field, 4);
        return b;
    }
    case 203:
        // Starting already reads as 1; register 306 tells the three states apart.
        return QByteArray(1, char(m_state == Stopped ? 0 : 1));
    case 300:
        return le16(c.inputs);
    case 301:
        return le16(c.tachos);
    case 302:
        return le16(c.dac ? 1 : 0);
    case 303:
        return le32(c.rate);
    case 304:
        return le16(c.depth);
    case 305:
        return le16(c.samples);
    case 306:
        return le16(m_state);
    case 350: {
        QByteArray table;
        // A row holds the kind, the two mode bytes last written through register 351 (zeros before
        // that), offset and scale. Four inputs and one tacho give five rows, the last of kind 2.
        for (int i = 0; i < c.inputs + c.tachos; ++i) {
            const bool input = i < c.inputs;
            const QByteArray mode = m_registers.value(quint16(10000 + i), QByteArray(2, '\0'));
            table.append(char(input ? 1 : 2)).append(mode);
            putDouble(table, input ? c.calibration_offset : 0.0);
            putDouble(table, input ? c.calibration_scale : 1.0);
        }
        return table;
    }
    case 352:
        return le16(c.tremo ? 1 : 0);
    case 509:
        if (c.tremo)
            return le32(c.value_mask);
        break;
    default:
        if (reg <= 7 && reg != 1)
            return m_registers.value(reg);
        if (const module_register* r = find_module_register(reg); r && (r->dac ? c.dac : c.tremo))
            return m_registers.value(reg);
        break;
    }
    *ok = false;
    return {};
}

bool sim_unit::apply_write(quint16 reg, const QByteArray& data)
{
    switch (reg) {
    case 0:
        if (data != le16(0) && data != le16(1))
            return false;
        m_registers[0] = data;
        return true;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        if (data.size() != 4)
            return false;
        m_registers[reg] = data;
        return true;
    case 201:
        return data == QByteArray(1, '\1');
    case 202:
        // Mode and counter cannot change under a running stream, so 202 has to be written before
        // 203.
        if (data.size() != 5 || quint8(data[0]) > 2 || m_state != Stopped)
            return false;
        m_sync = quint8(data[0]);
        m_start_field = le(data.constData() + 1, 4);
        return true;
    case 203:
        if (data.size() != 1 || quint8(data[0]) > 1)
            return false;
        // The state report follows the answer.
        if (data[0] == 0) {
            m_state = Stopped;
        } else if (m_state == Stopped) {
            // Starting lasts until the event loop runs the timer, which leaves time to answer and
            // report 5 before Acquiring reports 9. A stop or a lost client in between makes the
            // timer do nothing. Writing 1 to a running unit succeeds and changes nothing.
            m_state = Starting;
            QTimer::singleShot(0, this, [this] {
                if (m_state != Starting || !m_client)
                    return;
                m_start_ns = m_engine.now_ns();
                m_next_packet = 0;
                m_synced = false;
                set_state(Acquiring);
            });
        }
        return true;
    case 351:
        if (data.size() != 3 || quint8(data[0]) >= m_config.inputs || quint8(data[1]) > 1 ||
            quint8(data[2]) > 1)
            return false;
        // Channel modes live beside the register file, under keys no register uses.
        m_registers[quint16(10000 + quint8(data[0]))] = data.mid(1);
        return true;
    default:
        break;
    }
    const module_register* r = find_module_register(reg);
    // A register of a module that is not fitted is refused like an unknown one.
    if (!r || !(r->dac ? m_config.dac : m_config.tremo) || data.size() != r->size)
        return false;
    m_registers[reg] = data;
    return true;
}

void sim_unit::answer(quint16 tag, bool write, quint16 reg, bool ok, const QByteArray& data)
{
    answer_status(tag, write, reg, ok ? 0 : 1, data);
}

void sim_unit::answer_status(quint16 tag, bool write, quint16 reg, quint8 status, const QByteArray& data)
{
    if (!m_client)
        return;
    // Tag, write flag, register and status make six bytes before the data; the tag is the
    // request's own, by which a late answer can be matched.
    QByteArray body;
    putLe(body, tag, 2);
    body.append(char(write ? 1 : 0));
    putLe(body, reg, 2);
    body.append(char(status));
    body.append(data);
    m_client->write(frame(FrameAnswer, body));
}

// A request held by a late fault, carried out as if it had just arrived.
void sim_unit::carry_out_late(quint16 tag, bool write, quint16 reg, const QByteArray& data)
{
    // Neither logged nor matched against faults again, so one request cannot be delayed twice.
    if (!write) {
        bool ok = false;
        const QByteArray value = read_register(reg, &ok);
        answer(tag, write, reg, ok, ok ? value : QByteArray());
        return;
    }
    const bool ok = apply_write(reg, data);
    answer(tag, write, reg, ok, {});
    if (ok && reg == 203)
        report_state();
    if (ok && reg == 201)
        commit();
}

void sim_unit::set_state(quint8 state)
{
    // Reports a change only; writes to register 203 set m_state directly, since their report must
    // wait for the answer.
    if (state == m_state)
        return;
    m_state = state;
    report_state();
}

void sim_unit::report_state()
{
    if (m_client && !m_frozen)
        m_client->write(frame(FrameState, QByteArray(1, char(m_state))));
}

// The unit restarts on its new address once the commit's answer is out.
void sim_unit::commit()
{
    const bool dhcp = m_registers[0] == le16(0);
    const quint32 next = ipv4_value(m_registers[dhcp ? 2 : 5]);
    // The abort in disconnect_client discards unsent bytes, so the answer is pushed out first.
    if (m_client)
        m_client->flush();
    disconnect_client();
    if (next == 0 || (!loopback(next) && !m_config.any_address)) {
        qWarning() << "simulated unit" << m_index << "keeps its address instead of" << ipv4Text(next);
    } else {
        m_address = next;
    }
    delete m_server;
    m_server = nullptr;
    listen();
}

void sim_unit::stream_own(qint64 now_ns)
{
    if (m_state != Acquiring || !m_client || m_frozen || m_config.samples == 0 || m_config.rate == 0)
        return;
    const double packets = double(now_ns - m_start_ns) * 1e-9 * m_config.rate / m_config.samples;
    // The added 1 sends packet 0 right at the start. At rate 10000 and 100 samples, 25 ms give
    // 2.5, so 3 are due: packets 0, 1 and 2.
    const quint64 due = quint64(packets) + 1;
    for (quint64 burst = 0; m_next_packet < due && burst < MaxBurst; ++burst)
        send_packet(m_next_packet++);
}

void sim_unit::follow(const sim_unit& master)
{
    if (m_state != Acquiring || !m_client || m_frozen)
        return;
    // The first call after a start takes the master's next number instead of 0, so a slave joins a
    // running stream in step.
    if (!m_synced) {
        m_synced = true;
        m_next_packet = master.next_packet();
    }
    for (quint64 burst = 0; m_next_packet < master.next_packet() && burst < MaxBurst; ++burst)
        send_packet(m_next_packet++);
}

void sim_unit::send_packet(quint64 number)
{
    // The caller has already moved the number on, so a packet left out here or for a full backlog
    // shows as a gap in the counter.
    if (m_drop > 0) {
        --m_drop;
        return;
    }
    if (m_client->bytesToWrite() > MaxBacklog)
        return;
    const unit_config& c = m_config;
    const int bytes = c.depth == 0 ? 2 : 3;
    const int bits = 8 * bytes;
    const int samples = c.samples;
    QByteArray packet;
    packet.reserve(4 + (samples + 7) / 8 + c.inputs * (1 + bytes * samples));
    // The counter wraps at 32 bits: after 0xffffffff comes 0. The samples follow number alone,
    // whatever the start field.
    putLe(packet, quint32(m_start_field + number), 4);
    const quint64 first = number * quint64(samples);
    QByteArray tacho((samples + 7) / 8, '\0');
    for (int s = 0; s < samples; ++s) {
        const quint64 n = first + quint64(s);
        // With sines the bit is a short pulse: at rate 10000 it is set for 11 of every 1001
        // samples.
        const bool bit =
            c.signal == signal_kind::counter ? (n & 1) != 0 : n % (c.rate / 10 + 1) < c.rate / 1000 + 1;
        // Sample 0 is the lowest bit of the first byte, sample 9 is bit 1 of the second. Without
        // tachos the field is still sent, all zero.
        if (c.tachos > 0 && bit)
            tacho[s / 8] = char(tacho[s / 8] | (1 << (s % 8)));
    }
    packet.append(tacho);
    const qint64 half = qint64(1) << (bits - 1);
    for (int ch = 0; ch < c.inputs; ++ch) {
        packet.append('\0');
        for (int s = 0; s < samples; ++s) {
            const quint64 n = first + quint64(s);
            qint64 v;
            if (c.signal == signal_kind::counter) {
                // With 16 bits, sample 0 of channel 2 is 2 - 32768 = -32766. The pattern repeats
                // after 4096 samples there and after 1048576 with 24 bits.
                v = qint64((n * 16 + quint64(ch)) % quint64(2 * half)) - half;
            } else {
                // Channel 0 swings at 10 Hz, channel 1 at 20 Hz and so on, at half of full scale.
                const double phase = 2.0 * std::numbers::pi * 10.0 * (ch + 1) * double(n) / c.rate;
                v = std::llround(0.5 * double(half - 1) * std::sin(phase));
            }
            putLe(packet, quint64(v), bytes);
        }
    }
    m_client->write(frame(FrameData, packet));
    // Counts packets handed to the socket; dropped ones are left out.
    ++m_packets_sent;
}

} // namespace kvr::adc_sim
