#pragma once
// Helpers of the reference updater tests: a project folder with the script
// area ("scripts/", "scripts/libs/", "scripts/qml/", "modules/",
// "daemonConfigs/") and one module folder outside it in the script engine's
// search list. Paths in the helpers may start with "@" (the project folder)
// or "%" (the outside module folder).

#include <kvrd/data/project.h>

#include <kvr_script/engine.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace reference_test {

struct script_tree
{
    script_tree()
    {
        QDir root(dir.path());
        for (const char* folder : {"project/scripts/libs", "project/scripts/qml", "project/modules",
                                   "project/daemonConfigs", "ext"})
            root.mkpath(QString::fromLatin1(folder));
        project = std::make_unique<kvrd::data::project>(projectDir(), QStringLiteral("pump"));
        kvr::scr::engine::import_paths = {extDir()};
    }
    ~script_tree() { kvr::scr::engine::import_paths.clear(); }

    QString projectDir() const { return dir.path() + QStringLiteral("/project/"); }
    QString extDir() const { return dir.path() + QStringLiteral("/ext"); }

    QString expand(QString text) const
    {
        text.replace(QLatin1Char('@'), projectDir());
        text.replace(QLatin1Char('%'), extDir() + QLatin1Char('/'));
        return text;
    }

    bool write(const QString& path, const QByteArray& bytes) const
    {
        const QString full = expand(path);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    bool writeAll(const QMap<QString, QByteArray>& files) const
    {
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (!write(it.key(), it.value()))
                return false;
        }
        return true;
    }

    QTemporaryDir dir;
    std::unique_ptr<kvrd::data::project> project;
};

} // namespace reference_test
