#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

// File access for the UI tests, as the singleton TestFiles of
// Kvrd.Vovezero.Testing: a temporary folder of the run, small text files to
// write and the files that the code under test wrote. GUI thread only.
class TestFiles : public QObject
{
    Q_OBJECT
    // A folder that exists for the run and is removed afterwards.
    Q_PROPERTY(QString folder READ folder CONSTANT FINAL)

public:
    explicit TestFiles(QObject* parent = nullptr);

    QString folder() const;

    // {exists, isFile, size, text (UTF-8), byteOrderMark (starts with EF BB BF)}.
    Q_INVOKABLE QVariantMap read(const QString& path) const;
    // {exists, isFile, size, text} with the bytes read as Windows-1251 (a
    // table of its own, not the code page of the code under test); a byte that
    // the code page leaves undefined reads as U+FFFD.
    Q_INVOKABLE QVariantMap readWindows1251(const QString& path) const;
    // Writes `seconds` of sums of sines at the given frequencies (Hz) through
    // the system's WAV writer (kvr::hw::recorder_wav) into `path` (".wav"
    // appended unless present); channel c is scaled by 1 + c / 4. Answers
    // success.
    Q_INVOKABLE bool writeSineRecording(const QString& path, int channels, double rate, double seconds,
                                        const QVariantList& frequencies) const;
    // The decoding of readWindows1251, for C++ callers.
    static QString fromWindows1251(const QByteArray& bytes);
    // Writes the UTF-8 text, creating the parent folders; answers success.
    Q_INVOKABLE bool write(const QString& path, const QString& text) const;
    // Writes a picture of `width` x `height` pixels (its left half red, its
    // right half blue) with QImage::save in the format its suffix names,
    // creating the parent folders; false when Qt has no writer for it.
    Q_INVOKABLE bool writePicture(const QString& path, int width, int height) const;
    // Removes a file (a user's deletion outside the program); answers success.
    Q_INVOKABLE bool remove(const QString& path) const;
    // Names of the files in `folder` that match `pattern` (a wildcard), sorted.
    Q_INVOKABLE QStringList files(const QString& folder, const QString& pattern) const;
    // A local-file URL of the path, as a file dialog hands it over.
    Q_INVOKABLE QUrl url(const QString& path) const;

private:
    QTemporaryDir m_folder;
};
