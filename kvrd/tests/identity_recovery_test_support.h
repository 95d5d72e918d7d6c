#pragma once
// Helpers of the identity delivery recovery tests: a recording of a point as
// the recorder leaves it (RF64 header, samples and ".info" sidecar) with the
// queue entry of its first delivery, and the status answers of a destination.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QtEndian>

#include <cstring>

namespace identity_recovery_test {

// The point recorder's 128-byte RF64 header followed by `dataSize` bytes of
// samples in frames of `block` bytes.
inline QByteArray wavBytes(quint64 dataSize = 16, quint16 block = 4)
{
    QByteArray bytes(124, '\0');
    char* h = bytes.data();
    const auto tag = [h](int at, const char* text) {
        std::memcpy(h + at, text, 4);
    };
    tag(0, "RIFF");
    qToLittleEndian<quint32>(0xFFFFFFFFu, h + 4);
    tag(8, "WAVE");
    tag(12, "JUNK");
    qToLittleEndian<quint32>(36, h + 16);
    tag(56, "ds64");
    qToLittleEndian<quint32>(28, h + 60);
    qToLittleEndian<quint64>(dataSize + 124 - 8, h + 64);
    qToLittleEndian<quint64>(dataSize, h + 72);
    qToLittleEndian<quint64>(block ? dataSize / block : 0, h + 80);
    tag(92, "fmt ");
    qToLittleEndian<quint32>(16, h + 96);
    qToLittleEndian<quint16>(1, h + 100);
    qToLittleEndian<quint16>(2, h + 102);
    qToLittleEndian<quint32>(8000, h + 104);
    qToLittleEndian<quint32>(8000u * block, h + 108);
    qToLittleEndian<quint16>(block, h + 112);
    qToLittleEndian<quint16>(16, h + 114);
    tag(116, "data");
    qToLittleEndian<quint32>(0xFFFFFFFFu, h + 120);
    for (quint64 i = 0; i < dataSize; ++i)
        bytes.append(char(i * 7));
    return bytes;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// One finished recording in a project folder and the queue entry of a
// delivery that was under way when the project's identity was repaired.
struct recording
{
    QString point; // braced
    QString record = QUuid::createUuid().toString();
    QString fileName;
    QString relative;
    QJsonObject info{{"comment", "run-up"}, {"channels", QJsonArray{1, 2}}};
    QString sha256;

    recording(const QString& projectDir, const QString& pointUuid) : point(pointUuid)
    {
        fileName = "record_2024-05-01_08_30_00_" + record + ".wav";
        relative = "records/" + point + "/" + fileName;
        const QByteArray wav = wavBytes();
        writeFile(projectDir + relative, wav);
        writeFile(projectDir + relative + ".info", QJsonDocument(info).toJson());
        sha256 = QString::fromLatin1(QCryptographicHash::hash(wav, QCryptographicHash::Sha256).toHex());
    }

    QJsonObject payload() const
    {
        return {{"project_uuid", ""},
                {"point_uuid", point},
                {"record_uuid", record},
                {"file_name", fileName},
                {"record_date", 1714552200},
                {"record_options_json", QJsonObject{{"uuid", record}, {"recordFileName", fileName}}},
                {"record_info_json", info}};
    }
    // The entry as the queue held it while the recording was being sent.
    QJsonObject sending(const QString& deliveryUrl) const
    {
        return {{"record_uuid", record}, {"state", "sending"},          {"attempts", 1},
                {"next_attempt", 0},     {"last_error", "timeout"},     {"relative_file", relative},
                {"file_sha256", sha256}, {"delivery_url", deliveryUrl}, {"payload", payload()}};
    }
    // A held entry as the repair leaves it, for tests of the scan alone.
    QJsonObject held(const QString& deliveryUrl) const
    {
        QJsonObject entry = sending(deliveryUrl);
        entry.insert("identity_quarantine", true);
        entry.insert("state", "blocked");
        return entry;
    }
};

// A destination's status answer; the flags agree with the status unless changed.
inline QJsonObject statusAnswer(const QString& status)
{
    const bool delivered = status == QLatin1String("COMMITTED") || status == QLatin1String("RETAINED_OUT");
    return {{"success", true},
            {"error", false},
            {"status", status},
            {"source_delete_safe", delivered},
            {"destination_change_safe", status == QLatin1String("FENCED")}};
}

} // namespace identity_recovery_test
