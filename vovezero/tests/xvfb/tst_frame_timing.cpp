// Frame timing of real Qt Quick windows: X server, xcb platform and OpenGL on
// Mesa. Run once with the threaded and once with the basic render loop.
#include "vovezero/log/performance_application.h"
#include "vovezero/log/performance_diagnostics.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

// Reads the report as one JSON object per line, in file order, which destroyed_window_drained()
// relies on. A file that cannot be opened gives an empty list; a line that does not parse stays in
// as an empty object, which the filters on "type" pass over.
QList<QJsonObject> readReport(const QString& path)
{
    QList<QJsonObject> records;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            records.append(QJsonDocument::fromJson(line).object());
    return records;
}

// The endless rotation keeps the window repainting; without it the swaps would stop and
// waitForSwaps() would run into its timeout. The window starts hidden, so that the swap counter
// can be connected before the first frame.
const char animatedWindow[] = R"(
import QtQuick
Window {
    width: 160; height: 120
    Rectangle {
        width: 60; height: 60; color: "steelblue"
        NumberAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
    }
}
)";

} // namespace

// All functions work on one diagnostics object, one report file and one animated window. A test
// lets the window swap some frames, calls flush() and then reads the whole report again, so
// records of earlier functions are in it too.
class tst_frame_timing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("report.jsonl"));
        // These two exist before the diagnostics object and are never shown; they take ids 1 and
        // 2.
        first_ = std::make_unique<QQuickWindow>();
        second_ = std::make_unique<QQuickWindow>();
        // The environment has to be ready before PerformanceDiagnostics is constructed below.
        qputenv("KVRD_PROFILE", "1");
        qputenv("KVRD_PROFILE_FILE", path_.toUtf8());
        // Has to be registered before the message comes; QTest also fails the function if it never
        // does.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\[performance\\] Report: ")));
        diagnostics_ = std::make_unique<PerformanceDiagnostics>();
        QVERIFY(diagnostics_->isEnabled());
        // One turn of the event loop, in which the two waiting windows get their ids before a
        // third can appear.
        QCoreApplication::processEvents();
    }

    // Two windows at the first turn get ids 1 and 2; a window shown later gets 3.
    void window_ids()
    {
        showAnimatedWindow();
        // A failed QVERIFY in the helper returns from the helper alone, so the caller has to stop
        // by itself.
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(window_->rendererInterface()->graphicsApi() != QSGRendererInterface::Software,
                 "no hardware scene graph: the frame phases cannot be measured");
        diagnostics_->flush();
        const QList<QJsonObject> records = readReport(path_);
        QList<int> ids;
        QStringList classes;
        for (const QJsonObject& r : records)
            if (r.value("type").toString() == QLatin1String("window")) {
                ids.append(r.value("window_id").toInt());
                classes.append(r.value("class").toString());
            }
        QCOMPARE(ids, (QList<int>{1, 2, 3}));
        QCOMPARE(classes.mid(0, 2), (QStringList{"QQuickWindow", "QQuickWindow"}));
        // QML may create a subclass of QQuickWindow, so the name is taken from the object.
        QCOMPARE(classes.at(2), QString::fromLatin1(window_->metaObject()->className()));
    }

    void frame_stages()
    {
        showAnimatedWindow();
        if (QTest::currentTestFailed())
            return;
        diagnostics_->flush();
        // Gives the window ten more frames to measure, which the second flush then writes out.
        QVERIFY(waitForSwaps(10));
        diagnostics_->flush();
        QSet<QString> stages;
        const QList<QJsonObject> records = readReport(path_);
        for (const QJsonObject& r : records)
            if (r.value("type").toString() == QLatin1String("summary") && r.value("window_id").toInt() == 3)
                stages.insert(r.value("stage").toString());
        for (const char* stage : {"frame.sync", "frame.render_prepare", "frame.pass_record",
                                  "frame.render_cpu", "frame.render_finalize", "frame.submit_wait",
                                  "frame.render_cycle", "frame.present_interval", "frame.gui_to_submit"})
            QVERIFY2(stages.contains(QLatin1String(stage)), stage);
        for (const QString& stage : stages)
            QVERIFY2(!stage.endsWith(QLatin1String("_thread_cpu")), qPrintable(stage));
    }

    // Destroying a window writes its summaries at once, before the next flush.
    void destroyed_window_drained()
    {
        showAnimatedWindow();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(waitForSwaps(3));
        window_.reset();
        // A marker recorded after the window is gone; its place in the report separates what the
        // destruction wrote from what the flush wrote.
        diagnostics_->record(QStringLiteral("after"), 1);
        diagnostics_->flush();
        const QList<QJsonObject> records = readReport(path_);
        // 0 stands for "not found", which the check after the loop rejects.
        qsizetype lastFlush = 0;
        for (qsizetype i = 0; i < records.size(); ++i)
            if (records.at(i).value("stage").toString() == QLatin1String("after"))
                lastFlush = i;
        QVERIFY(lastFlush > 0);
        bool drained = false;
        // Walks back from the marker to a summary of window 3. Other record types are skipped, and
        // a summary without a window id ends the search, so older summaries of window 3 beyond it
        // do not count.
        for (qsizetype i = lastFlush - 1; i >= 0 && !drained; --i) {
            const QJsonObject& r = records.at(i);
            if (r.value("type").toString() != QLatin1String("summary"))
                continue;
            if (!r.contains("window_id"))
                break;
            drained = r.value("window_id").toInt() == 3;
        }
        QVERIFY(drained);
    }

    void cleanupTestCase()
    {
        // The window goes first, since destroying it still writes to the diagnostics.
        window_.reset();
        diagnostics_.reset();
    }

private:
    // The third window, shown by whichever function comes first, so that each
    // function also runs alone; its id is 3 either way.
    void showAnimatedWindow()
    {
        if (window_)
            return;
        QQmlComponent component(&engine_);
        component.setData(animatedWindow, QUrl());
        window_.reset(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window_, qPrintable(component.errorString()));
        // Connected before the render thread exists, which then only reads it.
        connect(
            window_.get(), &QQuickWindow::frameSwapped, this, [this] { swaps_.fetch_add(1); },
            Qt::DirectConnection);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Waits for `count` more swaps of the window.
    bool waitForSwaps(int count)
    {
        // Counted from now: with 7 swaps done and a count of 10 the target is 17. False after 20
        // seconds.
        const int target = swaps_.load() + count;
        return QTest::qWaitFor([this, target] { return swaps_.load() >= target; }, 20000);
    }

    // Swaps of the window; the threaded loop counts in its render thread,
    // which touches nothing else of the test.
    std::atomic<int> swaps_{0};
    QTemporaryDir dir_;
    QString path_;
    // Declared before the windows, so it is destroyed after them; the QML window needs its engine
    // while it lives.
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> first_;
    std::unique_ptr<QQuickWindow> second_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<PerformanceDiagnostics> diagnostics_;
};

int main(int argc, char** argv)
{
    // Constructed before the test object and so destroyed after it, when the windows left in the
    // test are gone.
    PerformanceApplication app(argc, argv);
    tst_frame_timing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frame_timing.moc"
