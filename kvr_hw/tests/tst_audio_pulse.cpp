// The sound-card driver on the devices of a private PulseAudio server with a
// null sink and a null source; skipped where PulseAudio is not installed.
#include "kvr_hw/audio.h"
#include "kvr_hw/audio_input_device.h"
#include "kvr_hw/audio_output_device.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

#include <QAudioDevice>
#include <QDomDocument>
#include <QFileInfo>
#include <QJsonObject>
#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/prctl.h>

using kvr::hw::audio;

namespace {

// Builds a new snapshot on each call. State that changes later, such as whether the output runs,
// has to be polled by calling this again.
QJsonObject settings_of(audio& driver)
{
    QJsonObject s;
    driver.get_settings(s);
    return s;
}

// Returns whether the driver reported the setting as handled, which is not the same as whether it
// took effect: frequencies and volume are applied although this returns false.
bool apply(audio& driver, const QString& name, const QVariant& value)
{
    bool handled = false;
    driver.set_setting_value(name, value, handled);
    return handled;
}

} // namespace

// initTestCase() starts one server for the whole class and points this process at it; the tests
// then create their own drivers on its source or sink. A skip in initTestCase() skips the tests
// too, so a machine without a usable server does not count as a failure.
class tst_audio_pulse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString program = QStandardPaths::findExecutable("pulseaudio");
        if (program.isEmpty())
            QSKIP("PulseAudio is not installed");
        QVERIFY(m_dir.isValid());
        // Home and runtime directory both lie in the temporary directory, so the user's own
        // PulseAudio configuration and socket are left alone. A runtime directory has to be
        // accessible to its owner only, hence the permissions.
        const QString run = m_dir.filePath("run");
        QVERIFY(QDir().mkpath(run));
        QVERIFY(QDir().mkpath(m_dir.filePath("home")));
        QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString socket = run + "/native";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_dir.filePath("home"));
        env.insert("XDG_RUNTIME_DIR", run);
        m_server.setProcessEnvironment(env);
        // The server ends with this test, even when the test does not end well.
        m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With -n the server loads no default script, so it has just the three modules named here.
        // Without daemonizing it remains the process that m_server can terminate, and the negative
        // idle time keeps it alive while no client is connected.
        m_server.start(program, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                 "--log-level=error", "-L",
                                 "module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "-L",
                                 "module-null-sink sink_name=kvr_null", "-L",
                                 "module-null-source source_name=kvr_source"});
        if (!m_server.waitForStarted(10000))
            QSKIP("PulseAudio does not start here");
        // waitForStarted() only tells that the process was launched. The socket appears later,
        // when its module is loaded, so it is polled for up to 10 seconds in steps of 20 ms.
        QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(socket) && !deadline.hasExpired() && m_server.state() == QProcess::Running)
            QThread::msleep(20);
        if (!QFileInfo::exists(socket))
            QSKIP("PulseAudio offers no socket here");
        // Before Qt Multimedia connects for the first time.
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        // Finding the sink by its name also proves that Qt Multimedia talks to this server and not
        // to another sound system; otherwise the tests below would run on the wrong devices.
        bool found = false;
        for (const QAudioDevice& d : QMediaDevices::audioOutputs())
            found = found || d.id() == "kvr_null";
        if (!found)
            QSKIP("Qt Multimedia does not see the null sink");
    }

    void cleanupTestCase()
    {
        // The server may not be running, for example when initTestCase() skipped before starting
        // it. Otherwise it gets 5 seconds to end by itself before it is killed, and the last wait
        // collects the killed process.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    void capture()
    {
        audio driver(2, QAudioFormat::Int16);
        // The spy is connected before start(), so it cannot miss the first block.
        QSignalSpy blocks(driver.kvr_device(), &kvr::device::recieved_data);
        QVERIFY(driver.start("kvr_source", 48000));
        // Status 2 is what a start on an existing device gives; an unknown id gives 3.
        QCOMPARE(driver.kvr_device()->status_(), 2);
        QVERIFY(driver.kvr_device()->name().startsWith("audio["));
        QVERIFY(driver.kvr_device()->name() != "audio[unknown device]");
        // One second of audio: 48000 frames of 2 channels with 2 bytes each.
        QCOMPARE(driver.input_device()->capacity(), qint64(192000));
        QCOMPARE(driver.kvr_device()->count_ai(), size_t(2));
        QCOMPARE(driver.kvr_device()->ai(0)->name(), QString("input 0"));
        QCOMPARE(driver.kvr_device()->ai(1)->name(), QString("input 1"));
        QVERIFY(driver.isRunning());
        QVERIFY(!driver.is_support_dac());
        // The wait runs the event loop, which delivery needs. Only the arrival of a block is
        // checked, not its values.
        QTRY_VERIFY_WITH_TIMEOUT(blocks.count() > 0, 20000);
        // The address is kept to compare after the restart: code that holds a pointer to an input
        // may go on using it across stop() and start() as long as the channel count stays the
        // same.
        kvr::analog_data* first = driver.kvr_device()->ai(0);
        QVERIFY(driver.stop());
        QVERIFY(!driver.isRunning());
        // A new start on the same count keeps the inputs.
        QVERIFY(driver.start("kvr_source", 48000));
        QCOMPARE(driver.kvr_device()->ai(0), first);
        QVERIFY(driver.stop());
    }

    void output_descriptor_and_settings()
    {
        audio driver(2, QAudioFormat::Int16);
        // The same start() call serves outputs: given a sink's id, the driver offers a DAC and no
        // inputs, and each channel begins at 100 Hz.
        QVERIFY(driver.start("kvr_null", 48000));
        QCOMPARE(driver.kvr_device()->status_(), 2);
        QVERIFY(driver.is_support_dac());
        QCOMPARE(driver.output_frequencies(), (std::vector<double>{100.0, 100.0}));
        QCOMPARE(driver.kvr_device()->count_ai(), size_t(0));

        QJsonObject s = settings_of(driver);
        QVERIFY(!s.contains("03_data_block"));
        // Whole objects are compared, so an added or missing key fails as well as a wrong value.
        // The channel number in the key counts from 0, which makes 11_freq_1 the last one for two
        // channels.
        QCOMPARE(s.value("10_dac").toObject(),
                 (QJsonObject{{"type", "checkbox"}, {"value", false}, {"label", "Enable DAC"}}));
        QCOMPARE(s.value("11_freq_1").toObject(), (QJsonObject{{"type", "double"},
                                                               {"value", 100.0},
                                                               {"min", 0.1},
                                                               {"max", 1000000},
                                                               {"prec", 1},
                                                               {"label", "Freq 1"}}));
        QVERIFY(!s.contains("11_freq_2"));
        QCOMPARE(s.value("30_ampl").toObject().value("value").toDouble(), 1.0);
        QCOMPARE(s.value("30_ampl").toObject().value("label").toString(), QString("Volume"));

        QSignalSpy announced(driver.kvr_device(), &kvr::data_model_node::parameter_changed);
        QVERIFY(apply(driver, "dac", true));
        QCOMPARE(announced.count(), 1);
        // The checkbox shows the state of the output and not the requested value, so it may follow
        // the call with a delay and is polled.
        QTRY_VERIFY_WITH_TIMEOUT(settings_of(driver).value("10_dac").toObject().value("value").toBool(),
                                 10000);

        // Applied, but not reported as handled.
        QVERIFY(!apply(driver, "freq", 1000.0));
        QCOMPARE(driver.output_device()->freq(0), 1000.0);
        QCOMPARE(driver.output_device()->freq(1), 1000.0);
        // A numbered name changes one channel, here channel 1, while the plain name above sets
        // both.
        QVERIFY(!apply(driver, "freq_1", 250.0));
        QCOMPARE(driver.output_device()->freq(0), 1000.0);
        QCOMPARE(driver.output_device()->freq(1), 250.0);
        // A suffix that is not a number ends up at channel 0, which goes from 1000 to 50 Hz.
        QVERIFY(!apply(driver, "freq_x", 50.0));
        QCOMPARE(driver.output_device()->freq(0), 50.0);
        QVERIFY(!apply(driver, "freq_7", 70.0));
        QVERIFY(!apply(driver, "ampl", 0.5));
        QVERIFY(
            qFuzzyCompare(settings_of(driver).value("30_ampl").toObject().value("value").toDouble(), 0.5));
        // Still the one signal from switching the DAC on: frequency and volume changes are not
        // announced.
        QCOMPARE(announced.count(), 1);

        // Stopping ends capturing only: the output keeps playing.
        QVERIFY(driver.stop());
        QVERIFY(settings_of(driver).value("10_dac").toObject().value("value").toBool());
        QVERIFY(apply(driver, "dac", false));
        QTRY_VERIFY_WITH_TIMEOUT(!settings_of(driver).value("10_dac").toObject().value("value").toBool(),
                                 10000);
    }

    void output_xml_round_trip()
    {
        QDomDocument doc;
        QDomElement saved = doc.createElement("device");
        {
            audio driver(2, QAudioFormat::Int16);
            QVERIFY(driver.start("kvr_null", 48000));
            apply(driver, "freq_0", 440.0);
            apply(driver, "freq_1", 880.0);
            apply(driver, "ampl", 0.25);
            QMetaObject::invokeMethod(&driver, "save", Q_ARG(QDomElement&, saved));
        }
        QCOMPARE(saved.attribute("sample_format"), QString::number(int(QAudioFormat::Int16)));
        const QDomElement dac = saved.firstChildElement("dac");
        QVERIFY(qFuzzyCompare(dac.attribute("volume").toDouble(), 0.25));
        QCOMPARE(dac.elementsByTagName("channel").size(), 2);
        QCOMPARE(dac.firstChildElement("channel").attribute("freq"), QString("440"));

        audio loaded;
        QMetaObject::invokeMethod(&loaded, "load", Q_ARG(QDomElement, saved));
        QCOMPARE(loaded.sample_format(), QAudioFormat::Int16);
        // The frequencies are readable after load() alone, before any output exists, and their
        // order in the XML gives the channel.
        QCOMPARE(loaded.output_frequencies(), (std::vector<double>{440.0, 880.0}));
        // The stored values apply at the next output start.
        QVERIFY(loaded.start("kvr_null", 48000));
        QCOMPARE(loaded.output_device()->channel_count(), 2);
        QCOMPARE(loaded.output_device()->freq(1), 880.0);
        QVERIFY(
            qFuzzyCompare(settings_of(loaded).value("30_ampl").toObject().value("value").toDouble(), 0.25));
    }

private:
    // Members are destroyed in reverse order, so the server object goes first and the directory
    // with its socket is removed after it. Keep the declarations in this order.
    QTemporaryDir m_dir;
    QProcess m_server;
};

QTEST_GUILESS_MAIN(tst_audio_pulse)
#include "tst_audio_pulse.moc"
