#pragma once
// The test side of peers/delivery_server.py, the scripted fake record
// delivery server: starts it under Debian's python3, reads its request log
// and sends it commands, each waited for until the server acknowledged it.
// Every wait is bounded.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QThread>

namespace kvrd_test {

class delivery_peer
{
public:
    delivery_peer()
    {
        process.setProgram(QStringLiteral("/usr/bin/python3"));
        process.setArguments(
            {qEnvironmentVariable("KVR_TEST_SOURCE_DIR") + QStringLiteral("/peers/delivery_server.py")});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted(5000))
            return;
        pump([this] { return port != 0; }, 10000);
    }

    ~delivery_peer()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    bool isListening() const { return port != 0; }
    // The base URL of a delivery destination on this server.
    QString url(const QString& path = QStringLiteral("/api/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
    }

    // Sends a command and waits until the server applied it.
    bool command(QJsonObject object)
    {
        const int id = ++lastId;
        object.insert(QStringLiteral("id"), id);
        process.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
        return pump([this, id] { return acked.contains(id); }, 10000);
    }
    // One-shot answers for an endpoint, used in order before the model answers.
    bool script(const QString& endpoint, const QJsonArray& answers)
    {
        return command({{"op", "script"}, {"endpoint", endpoint}, {"answers", answers}});
    }
    bool script(const QString& endpoint, const QJsonObject& answer)
    {
        return script(endpoint, QJsonArray{answer});
    }
    bool release(const QString& tag) { return command({{"op", "release"}, {"tag", tag}}); }
    bool forget()
    {
        log.clear();
        heldTags.clear();
        return command({{"op", "forget"}});
    }

    // The requests logged so far, oldest first; each is the server's log object.
    const QList<QJsonObject>& requests()
    {
        drain();
        return log;
    }
    QStringList endpoints()
    {
        QStringList out;
        for (const QJsonObject& r : requests())
            out << r.value("endpoint").toString();
        return out;
    }
    bool waitForRequests(int count, int ms = 10000)
    {
        return pump([this, count] { return log.size() >= count; }, ms);
    }
    bool waitForHeld(const QString& tag, int ms = 10000)
    {
        return pump([this, tag] { return heldTags.contains(tag); }, ms);
    }

    // Runs the event loop (the client under test needs it) until done() or the deadline.
    template <typename F>
    bool pump(F done, int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (true) {
            drain();
            if (done())
                return true;
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            process.waitForReadyRead(5);
        }
    }

private:
    void drain()
    {
        // The server logs a request before it answers it, so what the client
        // under test has seen answered is already in the pipe: take it from
        // there, without waiting for the event loop to notice it.
        while (process.waitForReadyRead(0)) {
        }
        buffer += process.readAllStandardOutput();
        qsizetype end;
        while ((end = buffer.indexOf('\n')) >= 0) {
            const QJsonObject line = QJsonDocument::fromJson(buffer.left(end)).object();
            buffer.remove(0, end + 1);
            const QString event = line.value("event").toString();
            if (event == "listening")
                port = line.value("port").toInt();
            else if (event == "ack")
                acked.append(line.value("id").toInt());
            else if (event == "request")
                log.append(line);
            else if (event == "held")
                heldTags.append(line.value("tag").toString());
        }
    }

    QProcess process;
    QByteArray buffer;
    int port = 0;
    int lastId = 0;
    QList<int> acked;
    QList<QJsonObject> log;
    QStringList heldTags;
};

} // namespace kvrd_test
