// Child of the reliability test: writes point results through the project
// database until it is killed.
//   storage_writer <dir> hold   commits results one by one, then stays inside a
//                               large open transaction ("inside")
//   storage_writer <dir> loop   commits batches of results for ever
// After every commit it prints "committed <rows>".
#include <kvrd/storage/local_storage.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>

namespace {

constexpr int batch = 25;

QString recordOf(int index)
{
    return QStringLiteral("{00000000-0000-4000-8000-%1}").arg(index, 12, 10, QLatin1Char('0'));
}

void insert(kvrd::storage::local_storage& store, int index)
{
    const QString result =
        QStringLiteral("{\"i\":%1,\"pad\":\"%2\"}").arg(index).arg(QString(8000, QLatin1Char('r')));
    const QDateTime now = QDateTime::currentDateTime();
    store.insertPointResult(QStringLiteral("{object}"), QStringLiteral("{point}"), recordOf(index),
                            QStringLiteral("t"), result, QStringLiteral("{}"), QStringLiteral("{}"),
                            QStringLiteral("{}"), QStringLiteral("{}"), now, now);
}

void say(const char* text, int value = -1)
{
    if (value >= 0)
        std::printf("%s %d\n", text, value);
    else
        std::printf("%s\n", text);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    kvrd::storage::local_storage store;
    if (!store.init(QString::fromLocal8Bit(argv[1]) + QLatin1Char('/'), QStringLiteral("pump"), false))
        return 3;
    QSqlDatabase connection = QSqlDatabase::database(QSqlDatabase::connectionNames().first(), false);
    const QByteArray mode = argv[2];

    int rows = 0;
    if (mode == "hold") {
        for (; rows < 20; ++rows) {
            insert(store, rows);
            say("committed", rows + 1);
        }
        // Far more than the page cache holds, so pages reach the file before
        // the transaction ends and only the journal can undo them.
        QSqlQuery(connection).exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < 3000; ++i)
            insert(store, rows + i);
        say("inside");
        for (;;)
            QThread::sleep(1);
    }
    if (mode == "loop") {
        for (;;) {
            QSqlQuery(connection).exec(QStringLiteral("BEGIN"));
            for (int i = 0; i < batch; ++i)
                insert(store, rows + i);
            if (!connection.commit())
                return 4;
            rows += batch;
            say("committed", rows);
        }
    }
    return 2;
}
