#pragma once

#include <kvr_hw/adc.h>

#include <QJsonArray>
#include <QJsonValue>
#include <QMetaObject>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <atomic>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QTcpSocket;
class QTimer;

// The acquisition driver of a zevaziru service: it asks the service for its
// configuration over HTTP, opens the data port of the slot its identifier
// names and reads big-endian float32 frames from it (rivulet_frames.h). While
// the stream runs it polls the slot's per-channel state every second onto its
// inputs; a lost data connection takes it back to the configuration request
// by itself, so a restarted service is followed without the host.
//
// Stages (_stage): 0 stopped, 1 configuring, 2 configured, 3 connecting,
// 4 connected, 5 streaming, 6 disconnected. Every transition is a
// compare-and-swap from the stage it leaves, so a late handler never revives a
// stopped driver or hides a lost connection; 0 is final for the data thread.
//
// Threads. The GUI thread (the driver object's) runs start(), stop(), the
// destructor, both HTTP reply handlers, the timers and the stage step, and
// with them every change of the inputs and the channel set; it writes the
// stages 0, 1, 2 and 5. The data thread (run()) owns the socket, writes 3, 4
// and 6 and hands samples to the ring buffer in stage 5 only. What the data
// thread reads (host, data port, channel count) is written before the GUI
// thread publishes stage 2 or 5 with release order. The channel set changes
// only in stages 4 and 6, when no frames are read.
class Rivulet_device : public kvr::hw::adc
{
    Q_OBJECT

public:
    explicit Rivulet_device(QObject* parent = nullptr);
    ~Rivulet_device() override;

    kvr::hw::analog_input* create_ai(int index) override;

    virtual int channels();
    virtual double max_amplitude() const;

    int stage() const { return _stage.load(std::memory_order_acquire); }
    QString zevaziru_info() const { return _zevaziruInfo; }
    int data_port() const { return _dataPort; }
    QUrl config_url() const { return _configRequest.url(); }
    QUrl slot_url() const { return _slotRequest.url(); }

public slots:
    // Always true; a second start of a running driver is ignored.
    bool start(QString identifier, double rate) override;
    // Waits for the data thread to end.
    bool stop() override;
    void restart() override;
    QString type() const override;
    void get_settings(QJsonObject& settings) const override;

protected:
    void run() override;

private:
    enum stage_value
    {
        stopped = 0,
        configuring,
        configured,
        connecting,
        connected,
        streaming,
        disconnected
    };

    bool _advance(int from, int to);
    // The timers, the retry and the reply router of one start.
    void _connectHandlers(int slot, double start_rate);
    void _sendConfig();
    void _sendSlotState();
    // reply is null for a request that was not sent (a refused URL).
    void _httpStage(QNetworkReply* reply, int slot);
    void _configFailed();
    void _stageStep(double start_rate);
    void _setUpChannels();
    void _slotState(QNetworkReply* reply);
    void _changeZevaziruInfoString(const QString& text);
    // Data thread: one pass over the socket in the streaming stage.
    void _readFrames(QTcpSocket& socket);

    std::atomic<int> _stage{stopped};
    QString _zevaziruInfo;
    QTimer* _stageTimer = nullptr;
    QTimer* _retryTimer = nullptr;
    QTimer* _pollTimer = nullptr;
    int _dataPort = 0;
    QString _host;
    QJsonArray _channels;
    QJsonValue _config;
    std::vector<double> _block;
    QMetaObject::Connection _finishedConnection;

    // The rate the service reported, which its samples carry.
    double _serviceRate = 0;
    bool _sendable = false;
    QNetworkRequest _configRequest;
    QNetworkRequest _slotRequest;
    QNetworkAccessManager* _manager = nullptr;
    // The data thread's read buffer, kept from pass to pass like _block.
    std::vector<char> _bytes;
};
