// Two threads classifying records at once, each call with its own engine.
#include "record_fixture.h"
#include "vovezero/classifier/record_classification.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace classifier_test;

// Two workers classify fresh records that differ only in "rms" and count the calls whose first
// classifier parameter returns that same number, so a value crossing between threads lowers the
// count.
class TestClassifierThreads : public QObject
{
    Q_OBJECT

private slots:
    void twoThreadsClassify()
    {
        const QJsonObject options = recordOptions();
        const QJsonObject context = recordContext();
        QJsonObject reference = recordResult();
        QString message;
        // Must precede the threads: a failed check returns from the slot, and destroying a
        // joinable std::thread terminates the process.
        QVERIFY(vovezero::classifier::appendResult(options, reference, message, context));

        constexpr int calls = 6;
        std::atomic<int> matches{0};
        auto work = [&](double rms) {
            for (int i = 0; i < calls; ++i) {
                QJsonObject record = recordResult();
                record.insert("rms", rms);
                QString error;
                // A failed call or a missing key counts as no match, since an absent JSON value is
                // undefined and unequal to rms.
                if (vovezero::classifier::appendResult(options, record, error, context) &&
                    record.value("__classifier")
                            .toObject()
                            .value("parameters")
                            .toArray()
                            .at(0)
                            .toObject()
                            .value("value") == rms)
                    ++matches;
            }
        };
        std::thread first(work, 5.0);
        std::thread second(work, 7.0);
        // Both joins must finish before the slot returns, because the lambda holds its locals by
        // reference.
        first.join();
        second.join();
        // Six calls in each of two threads give 12.
        QCOMPARE(matches.load(), 2 * calls);
    }
};

QTEST_GUILESS_MAIN(TestClassifierThreads)
#include "tst_classifier_threads.moc"
