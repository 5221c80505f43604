#pragma once
// The edit dialog of one archiver or encryptor definition: every field of the definition, a
// live preview of the commands a sample file gives, and "Test", which runs the definition on
// a temporary file (TDefinitionTrial) and shows its console output.

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTemporaryDir;
class TDefinitionTrial;

class TDefinitionEditDialog : public QDialog
{
    Q_OBJECT
public:
    struct TField
    {
        QString name;  // the registry value name, also the line edit's object name
        QString label; // what the user reads
        QString value;
    };
    struct THooks
    {
        // Preview text for the values; the folder is the dialog's own temporary folder.
        std::function<QString(const QStringList &values, const QString &folder)> preview;
        // A trial for the values (not started).
        std::function<TDefinitionTrial *(const QStringList &values)> trial;
        // Empty text when the values may be kept, else why not.
        std::function<QString(const QStringList &values)> check;
    };

    TDefinitionEditDialog(const QString &title, const QList<TField> &fields, THooks hooks,
                          QWidget *parent = nullptr);
    ~TDefinitionEditDialog() override;

    QStringList Values() const;
    QLineEdit *FieldEdit(int i) const { return m_edits.value(i); }
    QString PreviewText() const;
    QString OutputText() const;
    QPushButton *TestButton() const { return m_test; }
    bool TestRunning() const { return m_trial; }

    void accept() override;

private:
    void UpdatePreview();
    void RunTest();
    void AppendOutput(const QString &line);

    THooks m_hooks;
    QList<QLineEdit *> m_edits;
    QPlainTextEdit *m_preview;
    QPlainTextEdit *m_output;
    QLabel *m_outcome;
    QPushButton *m_test;
    QTemporaryDir *m_previewDir;
    QPointer<TDefinitionTrial> m_trial;
};
