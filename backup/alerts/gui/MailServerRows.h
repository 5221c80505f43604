#pragma once
// The rows of a mail settings form that name the outgoing server: server, port (with the
// transport that port means), authentication, user name and password. The Preferences page
// and the task's e-mail page show the same rows under the same object names.

#include "backup/alerts/Mail.h"

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QWidget;

class TMailServerRows
{
public:
    // Adds the rows to `form`, their widgets owned by `owner`. `lowestPort` is 0 where 0
    // means "not set" (a task's own settings), else 1.
    TMailServerRows(QWidget *owner, QFormLayout *form, int lowestPort);

    QLineEdit *Server() const { return m_server; }
    QSpinBox *Port() const { return m_port; }
    QCheckBox *Auth() const { return m_auth; }
    QLineEdit *User() const { return m_user; }
    QLineEdit *Password() const { return m_password; }

    // User name and password only with authentication; the transport note for the port.
    void ShowState();
    // The server part of `settings` as the rows show it.
    void Fill(TMailSettings &settings) const;

private:
    QLineEdit *m_server;
    QSpinBox *m_port;
    QLabel *m_transport;
    QCheckBox *m_auth;
    QLineEdit *m_user;
    QLineEdit *m_password;
};
