#pragma once
// "Archivers and Encryptors": the two definition list editors on tabs. OK hands both lists to
// the program (the caller saves the settings); Cancel changes nothing.

#include <QDialog>

class TCompressorListEditor;
class TEncryptorListEditor;
class QTabWidget;

class TArchiversDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TArchiversDialog(QWidget *parent = nullptr);

    TCompressorListEditor *Compressors() const { return m_compressors; }
    TEncryptorListEditor *Encryptors() const { return m_encryptors; }
    QTabWidget *Tabs() const { return m_tabs; }
    void accept() override;

private:
    QTabWidget *m_tabs;
    TCompressorListEditor *m_compressors;
    TEncryptorListEditor *m_encryptors;
};
