// The diagnostic script files and the megablock library of ProjectSession.

#include "vovezero/session/project_session.h"

#include "vovezero/diagnostics/diagnostic_runner.h"

#include "diagnostics/diagnostic_block_library.h"
#include "diagnostics/diagnostic_script_files.h"

#include <kvrd/data/project.h>

QVariantMap ProjectSession::saveDiagnosticScript(const QString& fileName, const QString& source,
                                                 bool overwrite)
{
    const QVariantMap reply =
        DiagnosticScriptFiles::saveToProject(m_project ? m_filePath : QString(), fileName, source, overwrite);
    if (reply.value(QStringLiteral("success")).toBool())
        m_runner->refreshScripts();
    return reply;
}

QVariantMap ProjectSession::saveDiagnosticScriptToFolder(const QUrl& folder, const QString& fileName,
                                                         const QString& source, bool overwrite)
{
    const QVariantMap reply = DiagnosticScriptFiles::saveToFolder(folder, fileName, source, overwrite);
    if (m_project && reply.value(QStringLiteral("success")).toBool())
        m_runner->refreshScripts();
    return reply;
}

QVariantMap ProjectSession::loadDiagnosticScriptModel(const QString& fileName) const
{
    const bool open = m_project && !m_filePath.isEmpty();
    return DiagnosticScriptFiles::loadByName(open ? m_project->getScriptsPath() : QString(), fileName);
}

QVariantMap ProjectSession::loadDiagnosticScriptModelFile(const QUrl& file) const
{
    return DiagnosticScriptFiles::loadFile(file);
}

QVariantMap ProjectSession::loadDiagnosticScriptModelPath(const QString& path, const QString& fileName) const
{
    return DiagnosticScriptFiles::loadModel(path, fileName);
}

QVariantMap ProjectSession::diagnosticBlockLibrary() const
{
    return DiagnosticBlockLibrary(m_filePath).list();
}

QVariantMap ProjectSession::saveDiagnosticBlock(const QVariantMap& block, const QString& scope,
                                                bool overwrite)
{
    return DiagnosticBlockLibrary(m_filePath).save(block, scope, overwrite);
}

QVariantMap ProjectSession::removeDiagnosticBlock(const QString& id, const QString& scope)
{
    return DiagnosticBlockLibrary(m_filePath).remove(id, scope);
}
