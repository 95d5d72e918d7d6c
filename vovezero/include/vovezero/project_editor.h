#pragma once

// Stand-in of the project editor: only what the project session, the recovery
// service and the recording operations use of it (the device-exchange state,
// its cancel and the unsaved-changes call at the end of an edit). The editor
// itself replaces this class and keeps the test seam. Its createProject must
// install the new project with ProjectSession::installProject().

#include <QObject>
#include <QString>

class ProjectSession;

class ProjectEditor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool exchangeBusy READ exchangeBusy NOTIFY exchangeProgressChanged)
    Q_PROPERTY(QString exchangeStatus READ exchangeStatus NOTIFY exchangeProgressChanged)

public:
    explicit ProjectEditor(ProjectSession* session);

    bool exchangeBusy() const { return m_exchangeBusy; }
    QString exchangeStatus() const { return m_exchangeStatus; }

    // Marks a running exchange cancelled; nothing without one.
    void cancelDeviceExchange();
    // The end of an edit: the session's unsaved-changes flag and projectChanged.
    void endChange();

    // Test seam: whether an exchange with a route recorder's folder runs.
    void setTestExchangeBusy(bool busy);
    int cancelCount() const { return m_cancelCount; }

signals:
    void exchangeProgressChanged();

private:
    ProjectSession* m_session;
    bool m_exchangeBusy = false;
    bool m_exchangeCancelled = false;
    QString m_exchangeStatus;
    int m_cancelCount = 0;
};
