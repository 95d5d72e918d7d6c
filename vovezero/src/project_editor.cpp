/*
 * Tracks the state of a device exchange, whose cancellation is only a flag and a status text while
 * the busy state stays set, and reports finished edits to the session.
 */
#include "vovezero/project_editor.h"

#include "vovezero/project_session.h"

ProjectEditor::ProjectEditor(ProjectSession* session) : QObject(session), m_session(session) {}

void ProjectEditor::cancelDeviceExchange()
{
    if (!m_exchangeBusy)
        return;
    ++m_cancelCount;
    m_exchangeCancelled = true;
    m_exchangeStatus = QStringLiteral("Отмена получения данных…");
    emit exchangeProgressChanged();
}

void ProjectEditor::endChange()
{
    m_session->markProjectChanged();
}

void ProjectEditor::setTestExchangeBusy(bool busy)
{
    m_exchangeBusy = busy;
    // A cancel belongs to one exchange, so each change of the busy state clears it.
    m_exchangeCancelled = false;
    emit exchangeProgressChanged();
}
