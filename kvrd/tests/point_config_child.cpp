// Child program of the point configuration fault tests.
//   revisions <work> <project> <point> <first>: writes and commits revision
//     first, first + 1, ... until it is killed; prints "ready" once initialized
//     and "applied N" after each commit.
//   fsize <work> <project> <point>: writes one revision under a 64 KiB file
//     size limit and prints the error text ("ok" when it was written).
#include "point_config_test_support.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace point_config_test;

namespace {

// A publication of a dozen files that differ from revision to revision.
publication revisionContent(const QUuid& project, const QUuid& point, qint64 revision, int scriptBytes)
{
    publication p(project, point);
    p.files = QJsonArray{
        publication::file("scripts", "main.js", QString(scriptBytes, QChar(char16_t(u'a' + revision % 26)))),
        publication::file("daemonConfigs", "run.json", QString("{\"revision\": %1}").arg(revision))};
    for (int i = 0; i < 10; ++i)
        p.files.append(publication::file("scripts", QString("lib/part%1.js").arg(i),
                                         QString("// %1 %2\n").arg(revision).arg(i).repeated(200)));
    return p;
}

int revisions(point_config_client& client, const QUuid& project, const QUuid& point, qint64 first)
{
    std::printf("ready\n");
    std::fflush(stdout);
    point_config_client_test_access access(client);
    for (qint64 revision = first;; ++revision) {
        const publication p = revisionContent(project, point, revision, 4096);
        QString error;
        if (!access.prepare(p.head(QString::number(revision)), p.bytes(), error) ||
            !client.commitPrepared(&error)) {
            std::printf("failed %s\n", qPrintable(error));
            return 1;
        }
        std::printf("applied %lld\n", static_cast<long long>(revision));
        std::fflush(stdout);
    }
}

int sizeLimited(point_config_client& client, const QUuid& project, const QUuid& point)
{
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
    const rlimit limit{65536, 65536};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    const publication p = revisionContent(project, point, 1, 200000);
    QString error;
    const bool written = point_config_client_test_access(client).prepare(p.head("1"), p.bytes(), error);
    std::printf("%s\n", written ? "ok" : qPrintable(error));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    const QUuid project = QUuid::fromString(args[3]);
    const QUuid point = QUuid::fromString(args[4]);
    storage_test::log_capture quiet;
    point_config_client client;
    QString error;
    if (!client.initialize(args[2], project, point, &error)) {
        std::printf("initialize %s\n", qPrintable(error));
        return 1;
    }
    if (args[1] == QLatin1String("revisions") && args.size() > 5)
        return revisions(client, project, point, args[5].toLongLong());
    if (args[1] == QLatin1String("fsize"))
        return sizeLimited(client, project, point);
    return 2;
}
