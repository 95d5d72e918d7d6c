#pragma once
// The libmodbus peer of the Modbus tests, run as a child process on 127.0.0.1.

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#if defined(__SANITIZE_THREAD__)
// The peer is started with fork and exec while test threads exist; the child
// only execs, so the sanitizer need not stop it.
extern "C" const char* __tsan_default_options()
{
    return "die_after_fork=0";
}
#endif

namespace modbus_test {

// A port on 127.0.0.1 kept for the test while the object lives: a socket is
// bound to it with SO_REUSEADDR and never listens. Until the test's own server
// (the peer or the slave under test, both binding with SO_REUSEADDR) listens
// there, connections are refused; and the system hands the port to no other
// program meanwhile, as it would a port found free and let go.
class reserved_port
{
public:
    reserved_port()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int reuse = 1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket >= 0 && ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0 &&
            ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~reserved_port()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    reserved_port(const reserved_port&) = delete;
    reserved_port& operator=(const reserved_port&) = delete;

    // 0 when no port could be bound.
    quint16 port() const { return m_port; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

// One line of the peer's output and when it arrived.
// One line of the peer's output: when the test read it, when the peer wrote it
// (its "at=" field, -1 without one) and the text without that field.
struct peer_line
{
    qint64 atMs;
    qint64 peerMs;
    QString text;
};

class peer
{
public:
    peer() { clock.start(); }
    ~peer() { stop(); }
    peer(const peer&) = delete;
    peer& operator=(const peer&) = delete;

    // Starts the peer as a server and waits (bounded) until it listens; the
    // port it listens on, 0 when it does not. With 0 the peer's system picks
    // the port as it binds, so no other program can take it in between, as
    // it could take a port found free and then handed to the peer.
    quint16 startServer(quint16 port = 0)
    {
        start({QStringLiteral("server"), QString::number(port)});
        if (!waitFor(QStringLiteral("^ready \\d+$"), 5000))
            return 0;
        for (const peer_line& line : std::as_const(lines)) {
            if (line.text.startsWith(QLatin1String("ready ")))
                return quint16(line.text.mid(6).toUInt());
        }
        return 0;
    }

    // Runs the commands as a client and returns its answer lines; the event loop
    // keeps running meanwhile, so an in-process server is served.
    static QStringList runClient(quint16 port, const QStringList& commands, int unit = 255,
                                 int timeoutMs = 1000)
    {
        peer client;
        client.start({QStringLiteral("client"), QString::number(port), QString::number(unit),
                      QString::number(timeoutMs)});
        for (const QString& command : commands)
            client.process->write(command.toUtf8() + '\n');
        client.process->closeWriteChannel();
        const int bound = 5000 + timeoutMs * int(commands.size()) * 2;
        QElapsedTimer waited;
        waited.start();
        while (client.process->state() != QProcess::NotRunning && waited.elapsed() < bound)
            QTest::qWait(5);
        if (client.process->state() != QProcess::NotRunning)
            return {QStringLiteral("peer client ran too long")};
        client.drain();
        QStringList answers;
        for (const peer_line& line : std::as_const(client.lines))
            answers.append(line.text);
        return answers;
    }

    void send(const QString& command) { process->write(command.toUtf8() + '\n'); }

    // Waits (bounded) for a line matching the pattern after `from` lines.
    bool waitFor(const QString& pattern, int timeoutMs, qsizetype from = 0)
    {
        const QRegularExpression expression(pattern);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            for (qsizetype i = from; i < lines.size(); ++i) {
                if (expression.match(lines.at(i).text).hasMatch())
                    return true;
            }
            QTest::qWait(5);
        }
        return false;
    }

    // Lines matching the pattern.
    QList<peer_line> matching(const QString& pattern) const
    {
        const QRegularExpression expression(pattern);
        QList<peer_line> found;
        for (const peer_line& line : lines) {
            if (expression.match(line.text).hasMatch())
                found.append(line);
        }
        return found;
    }
    QList<peer_line> requests() const { return matching(QStringLiteral("^req ")); }
    qsizetype lineCount() const { return lines.size(); }
    void clearLines() { lines.clear(); }
    qint64 now() const { return clock.elapsed(); }

    // The answer of "get": the values of a table range.
    QList<int> table(const QString& table, int address, int count)
    {
        const qsizetype from = lines.size();
        send(QStringLiteral("get %1 %2 %3").arg(table).arg(address).arg(count));
        const QString head = QStringLiteral("%1 %2").arg(table).arg(address);
        if (!waitFor(QStringLiteral("^") + head, 3000, from))
            return {};
        for (qsizetype i = from; i < lines.size(); ++i) {
            if (lines.at(i).text.startsWith(head)) {
                QList<int> values;
                const QStringList parts = lines.at(i).text.split(QLatin1Char(' '));
                for (qsizetype p = 2; p < parts.size(); ++p)
                    values.append(parts.at(p).toInt());
                return values;
            }
        }
        return {};
    }

    void stop()
    {
        if (!process)
            return;
        process->closeWriteChannel();
        if (!process->waitForFinished(2000)) {
            process->kill();
            process->waitForFinished(2000);
        }
        delete process;
        process = nullptr;
    }

private:
    void drain()
    {
        static const QRegularExpression stamp(QStringLiteral(" at=(\\d+)$"));
        while (process->canReadLine()) {
            QString text = QString::fromUtf8(process->readLine()).trimmed();
            const QRegularExpressionMatch match = stamp.match(text);
            const qint64 peerMs = match.hasMatch() ? match.captured(1).toLongLong() : -1;
            if (match.hasMatch())
                text.chop(match.capturedLength());
            lines.append({clock.elapsed(), peerMs, text});
        }
    }

    void start(const QStringList& arguments)
    {
        process = new QProcess;
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(process, &QProcess::readyReadStandardOutput, process, [this] { drain(); });
        process->start(QStringLiteral(KVRD_MODBUS_PEER), arguments);
        process->waitForStarted(5000);
    }

    QProcess* process = nullptr;
    QList<peer_line> lines;
    QElapsedTimer clock;
};

} // namespace modbus_test
