/*
 * Records krec files and opens them again with the player, so writer and reader are checked
 * against each other; a few raw bytes are checked too, since a mistake shared by both would cancel
 * out. Before a file is opened its .info sidecar is deleted, so whatever the player reports must
 * come from the krec file. The folder is shared by the tests, which therefore use different file
 * names.
 */
#include "kvr_hw/analog_input.h"
#include "kvr_hw/player_file_krec.h"
#include "kvr_hw/recorder_krec.h"

#include "recording_files.h"
#include "recording_fixture.h"

#include <QTemporaryDir>
#include <QTest>

using kvr::hw::player_file_krec;
using kvr::hw::recorder_krec;
using namespace recording_files;

class tst_recorder_krec : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void written_file_reads_back()
    {
        // Created with no channels, because the test adds its own with chosen names, colors and
        // scaling.
        fixture::source src(500, 0, QString::fromUtf8("Стенд №1"));
        // The first name fits windows-1251, the second has characters outside it, and the third
        // has characters that XML must escape. All three must come back unchanged.
        const QStringList names{QString::fromUtf8("Канал 1"), QString::fromUtf8("通道 ✓ \U0001F600"),
                                QString("quote \" & <tag>")};
        const QList<int> colors{0xFF0000, 0x00FF00, 0x123456};
        const QList<double> references{0.002, 1e-6, 1000.0};
        for (int c = 0; c < 3; ++c) {
            auto* in = new kvr::hw::analog_input(names[c], false, false, src.device.get());
            in->set_color(colors[c]);
            in->set_reference(references[c]);
            in->set_sensitivity(0.5);
            in->set_gain(4.0);
            src.device->add_ai(in);
            src.inputs.push_back(in);
        }
        {
            // The inner scope destroys the recorder before the file is read.
            recorder_krec rec(src.inputs, 0.0);
            QVERIFY(rec.start(0.0, QString(), m_dir.path(), "k"));
            src.run(4, 25);
            src.device->lock_ai();
            rec.finish_writing(true);
            src.device->unlock_ai();
        }
        const QString path = m_dir.filePath("k.krec");
        const QByteArray bytes = read_all(path);
        // The XML header starts at offset 4, after four bytes that are not checked here.
        QVERIFY(bytes.mid(4).startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\"?><krec_header"));
        // Cyrillic is stored in the code page itself.
        QVERIFY(bytes.contains(QByteArray("\xCA\xE0\xED\xE0\xEB 1")));

        QFile::remove(path + ".info");
        player_file_krec reader(nullptr, path);
        QVERIFY(reader.is_open);
        QCOMPARE(reader.device(), QString::fromUtf8("Стенд №1"));
        QCOMPARE(reader.rate, 500.0);
        QCOMPARE(reader.channels, 3);
        QCOMPARE(reader.samples(), quint64(100));
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(reader.file_info()->channel(c), names[c]);
            QCOMPARE(reader.color(c), colors[c]);
            QCOMPARE(reader.reference(c), references[c]);
            // The values are stored in engineering units: the front end reads as neutral.
            QCOMPARE(reader.sensitivity(c), 1.0);
            QCOMPARE(reader.gain(c), 1.0);
            QCOMPARE(reader.offset(c), 0.0);
        }
        std::vector<double> out(3 * 100);
        quint64 pos = 0;
        quint64 count = 100;
        // count is passed as a variable and checked afterwards, since the call may change it to
        // the number of frames delivered.
        QVERIFY(reader.get_data(out.data(), pos, count, false));
        QCOMPARE(count, quint64(100));
        // Looks at frames 0, 33, 66 and 99, which includes both ends. The file holds values
        // already multiplied by scale(), so a reader that reported the original gain would make
        // its users scale twice.
        for (quint64 f = 0; f < 100; f += 33)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(out[f * 3 + quint64(c)], src.inputs[size_t(c)]->scale() * fixture::ramp(f, c));
    }

    // 0.5 s at 100 Hz is 50 frames, so the 100 frames fed fill two files. Each must open by itself
    // and give the channel names.
    void every_fragment_has_its_header()
    {
        fixture::source src(100, 2);
        recorder_krec rec(src.inputs, 0.0);
        QVERIFY(rec.start(QJsonObject{{"dir", m_dir.path()}, {"file_name", "f"}, {"fragment_time", 0.5}}));
        src.run(10, 10);
        src.device->lock_ai();
        rec.finish_writing(true);
        src.device->unlock_ai();
        for (const char* name : {"f.krec", "f.0001.krec"}) {
            const QString path = m_dir.filePath(name);
            QFile::remove(path + ".info");
            player_file_krec reader(nullptr, path);
            QVERIFY2(reader.is_open, name);
            QCOMPARE(reader.samples(), quint64(50));
            QCOMPARE(reader.file_info()->channel(1), QString("ch1"));
        }
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(tst_recorder_krec)
#include "tst_recorder_krec.moc"
