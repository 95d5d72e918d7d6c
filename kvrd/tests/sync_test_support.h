#pragma once
// Helpers of the sync record tests: a real project loaded from a temporary
// folder, and the forms of the server's elements.

#include "project_test_support.h"

#include <kvrd/data/project.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace sync_test {

// A project written to a temporary folder from `content` (by default one
// device, one point on it and a group > object > point tree) and loaded.
struct loaded_project
{
    explicit loaded_project(const project_test::content& content = project_test::content(),
                            const QJsonObject& props = project_test::props())
    {
        if (!content.write(folder(), QStringLiteral("pump"), QJsonDocument(props).toJson()))
            qFatal("cannot write the test project");
        loaded = std::make_unique<kvrd::data::project>(folder(), QStringLiteral("pump"));
        if (!loaded->loadProject())
            qFatal("cannot load the test project");
    }

    QString folder() const { return dir.path() + QLatin1Char('/'); }
    kvrd::data::project* operator->() const { return loaded.get(); }
    kvrd::data::project* get() const { return loaded.get(); }

    QTemporaryDir dir;
    std::unique_ptr<kvrd::data::project> loaded;
};

// A content whose object tree is `tree`.
inline project_test::content withTree(project_test::content content, const QJsonArray& tree)
{
    content.tree = tree;
    return content;
}

// A debug line of a sync record: "HH:mm:ss [SYNC][tag] text".
inline QString debugLine(const QString& tag, const QString& text)
{
    return QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[SYNC\\]\\[%1\\] ").arg(QRegularExpression::escape(tag)) +
           QRegularExpression::escape(text) + QStringLiteral("$");
}

// The warning line of a sync record: "[SYNC][tag] text".
inline QString warningLine(const QString& tag, const QString& text)
{
    return QStringLiteral("^") + QRegularExpression::escape(QStringLiteral("[SYNC][%1] %2").arg(tag, text)) +
           QStringLiteral("$");
}

} // namespace sync_test
