#include "test_files.h"

#include "sine_recording_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>
#include <QtQml/qqml.h>

namespace {

void registerTestFiles()
{
    qmlRegisterSingletonType<TestFiles>("Kvrd.Vovezero.Testing", 1, 0, "TestFiles",
                                        [](QQmlEngine*, QJSEngine*) -> QObject* { return new TestFiles; });
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerTestFiles)

namespace {

// Code points of the bytes 0x80 to 0xBF of Windows-1251 (0 where undefined);
// 0xC0 to 0xFF are U+0410 to U+044F.
constexpr char16_t upperHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

} // namespace

TestFiles::TestFiles(QObject* parent) : QObject(parent) {}

QString TestFiles::folder() const
{
    return m_folder.path();
}

QVariantMap TestFiles::read(const QString& path) const
{
    const QFileInfo info(path);
    QVariantMap answer{{QStringLiteral("exists"), info.exists()},
                       {QStringLiteral("isFile"), info.isFile()},
                       {QStringLiteral("size"), info.size()}};
    QFile file(path);
    QByteArray bytes;
    if (info.isFile() && file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    answer.insert(QStringLiteral("text"), QString::fromUtf8(bytes));
    answer.insert(QStringLiteral("byteOrderMark"), bytes.startsWith("\xEF\xBB\xBF"));
    return answer;
}

QString TestFiles::fromWindows1251(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            text.append(QChar(byte));
        else if (byte >= 0xC0)
            text.append(QChar(char16_t(0x0410 + (byte - 0xC0))));
        else if (const char16_t code = upperHalf[byte - 0x80])
            text.append(QChar(code));
        else
            text.append(QChar(QChar::ReplacementCharacter));
    }
    return text;
}

QVariantMap TestFiles::readWindows1251(const QString& path) const
{
    QVariantMap answer = read(path);
    QFile file(path);
    QByteArray bytes;
    if (answer.value(QStringLiteral("isFile")).toBool() && file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    answer.remove(QStringLiteral("byteOrderMark"));
    answer.insert(QStringLiteral("text"), fromWindows1251(bytes));
    return answer;
}

bool TestFiles::writeSineRecording(const QString& path, int channels, double rate, double seconds,
                                   const QVariantList& frequencies) const
{
    QList<double> values;
    for (const QVariant& frequency : frequencies)
        values.append(frequency.toDouble());
    return SineRecordingSource::write(path, channels, rate, seconds, values);
}

bool TestFiles::write(const QString& path, const QString& text) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size();
}

bool TestFiles::remove(const QString& path) const
{
    return QFile::remove(path);
}

bool TestFiles::writePicture(const QString& path, int width, int height) const
{
    if (width <= 0 || height <= 0)
        return false;
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width / 2; ++x)
            picture.setPixelColor(x, y, Qt::red);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    return picture.save(path);
}

QStringList TestFiles::files(const QString& folder, const QString& pattern) const
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

QUrl TestFiles::url(const QString& path) const
{
    return QUrl::fromLocalFile(path);
}
