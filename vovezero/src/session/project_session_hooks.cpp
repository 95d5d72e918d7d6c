// The ProjectHost hooks of ProjectSession that the editor's device exchange
// calls: the unsaved-changes flag alone and projectChanged() alone.

#include "vovezero/session/project_session.h"

void ProjectSession::markDirty()
{
    if (!m_dirty) {
        m_dirty = true;
        emit dirtyChanged();
    }
}

void ProjectSession::notifyProjectChanged()
{
    emit projectChanged();
}
