#pragma once
// The main window's commands as actions (text, shortcut, icon, hint) and the menus and the
// toolbar that carry them. The window connects them and sets their states (CheckState).

#include "backup/shell/gui/CommandStates.h"

#include <QHash>
#include <QKeySequence>
#include <QObject>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

class TMainActions : public QObject
{
    Q_OBJECT
public:
    explicit TMainActions(QMainWindow *window);

    QAction *Cmd(TCommand c) const { return m_cmd.value(c); }
    const QHash<TCommand, QAction *> &Commands() const { return m_cmd; }
    // Applies enabled and ticked states.
    void Apply(const QHash<TCommand, TCommandState> &states);

    QAction *exit = nullptr;
    QAction *preferences = nullptr;
    QAction *archivers = nullptr;
    QAction *columnSettings = nullptr;
    QAction *logDisplay = nullptr;
    QAction *settingsMaintenance = nullptr;
    QAction *recover = nullptr;
    QAction *helpContents = nullptr;
    QAction *helpSearch = nullptr;
    QAction *programGuide = nullptr;
    QAction *homepage = nullptr;
    QAction *about = nullptr;
    QAction *lastRunForward = nullptr;
    QAction *lastRunBack = nullptr;
    QToolBar *toolBar = nullptr;
    QMenu *logMenu = nullptr;

private:
    QAction *Make(TCommand c, const QString &text, const QString &hint, const QKeySequence &key = {},
                  const char *theme = nullptr, const char *bundled = nullptr, bool checkable = false);
    QAction *MakePlain(const char *name, const QString &text, const QString &hint,
                       const QKeySequence &key = {}, const char *theme = nullptr,
                       const char *bundled = nullptr);
    void BuildMenus();
    void BuildToolBar();

    QMainWindow *m_window;
    QHash<TCommand, QAction *> m_cmd;
};
