#pragma once
// "Destination": a Local/LAN folder or an FTP location. A task stored with a CD/DVD or
// e-mail destination opens with no entry chosen and keeps its kind.

#include "backup/shell/taskprop/gui/TaskPropPage.h"

class QCheckBox;
class QPushButton;
class QStackedWidget;
class TFolderField;

class TDestinationPage : public TTaskPropPage
{
    Q_OBJECT
public:
    explicit TDestinationPage(QWidget *parent = nullptr);
    void Load(const TTask &task) override;
    void Store(TTask &task) const override;
    void ApplyState(const TPropState &state) override;
    // Writes the destination kind (the checks on OK and the preview need it early).
    void StoreKind(TTask &task) const;
    // The FTP fields that the advanced dialog edits in place.
    TFtpServerConnection &Ftp() { return m_ftp; }
    QComboBox *KindList() const { return m_kind; }
    int Kind() const { return m_kind->currentIndex(); }
    TFolderField *LocalFolder() const { return m_local; }
    QLineEdit *FtpFolder() const { return m_ftpFolder; }
    void StoreFtp(TFtpServerConnection &ftp) const;
    void LoadFtp(const TFtpServerConnection &ftp);

signals:
    void KindChosen(int index);
    void AdvancedFtpRequested();

private:
    QComboBox *m_kind;
    QStackedWidget *m_panels;
    QWidget *m_localPanel;
    QWidget *m_ftpPanel;
    TFolderField *m_local;
    QLineEdit *m_ftpAddress, *m_ftpFolder, *m_ftpLogin, *m_ftpPassword;
    QSpinBox *m_ftpPort;
    QCheckBox *m_passive;
    QPushButton *m_advanced;
    TFtpServerConnection m_ftp; // the fields of the advanced dialog
    TDestType m_loadedType = dtLocal;
};
