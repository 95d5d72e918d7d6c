/*
 * Loads reference data for the tests from text files found through an environment variable.
 * designs() builds structured records in which point lines belong to the design line before them,
 * while lines() returns the raw words of the lines with a given tag. Both return an empty list
 * when the file cannot be opened, so a test has to check that it received data.
 */
#pragma once

// Reads the reference files of tests/data (written by data/make_reference.py).

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <vector>

namespace fixture {

struct point
{
    double frequency;
    double magnitude;
};

struct design
{
    QString family;
    QString type;
    int order = 0;
    double rate = 0;
    double frequency = 0;
    double width = 0;
    double ripple = 0;
    double stop = 0;
    double rolloff = 0;
    std::vector<point> points;

    // Ripple, stop and rolloff are left out, so designs that differ in nothing else share a name.
    QString name() const
    {
        return QStringLiteral("%1 %2 %3 @%4 f=%5 w=%6")
            .arg(family, type)
            .arg(order)
            .arg(rate)
            .arg(frequency)
            .arg(width);
    }
};

inline QString path(const QString& file)
{
    // An unset variable reads as an empty string and the path then starts at /data/.
    return qEnvironmentVariable("KVR_TEST_SOURCE_DIR") + QStringLiteral("/data/") + file;
}

// Lines "design ..." followed by their "point f magnitude" lines.
inline std::vector<design> designs(const QString& file)
{
    std::vector<design> result;
    QFile f(path(file));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return result;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList w = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The tag and nine values, in the order of the fields. A line with another word count is
        // skipped silently, and a word that is not a number reads as 0.
        if (w.size() == 10 && w[0] == QLatin1String("design")) {
            design d;
            d.family = w[1];
            d.type = w[2];
            d.order = w[3].toInt();
            d.rate = w[4].toDouble();
            d.frequency = w[5].toDouble();
            d.width = w[6].toDouble();
            d.ripple = w[7].toDouble();
            d.stop = w[8].toDouble();
            d.rolloff = w[9].toDouble();
            result.push_back(d);
        } else if (w.size() == 3 && w[0] == QLatin1String("point") && !result.empty()) {
            result.back().points.push_back({w[1].toDouble(), w[2].toDouble()});
        }
    }
    return result;
}

// Lines of whitespace-separated words that start with tag.
inline std::vector<QStringList> lines(const QString& file, const QString& tag)
{
    std::vector<QStringList> result;
    QFile f(path(file));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return result;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList w = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The tag stays in the list as word 0, so the values start at index 1.
        if (!w.isEmpty() && w[0] == tag)
            result.push_back(w);
    }
    return result;
}

} // namespace fixture
