#pragma once
// A run host for launcher, compressor and encryptor tests: keeps every log line, a stop flag
// that a test (or a callback) can set, and a private temporary folder.

#include "backup/execution/TaskCustomLauncher.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <functional>

class TTestHost : public TLauncherHost
{
public:
    TTestHost() { m_temp.setAutoRemove(true); }

    void Log(TLogKind kind, const QString &text) override
    {
        lines.append({kind, text});
        if (onLog)
            onLog(kind, text);
    }
    bool Terminated() const override { return stop.load(); }
    QString TempFolder() const override { return m_temp.path() + u'/'; }
    void SetProgress(const QString &caption, uint64_t total) override
    {
        progressCaption = caption;
        progressTotal = total;
    }
    void SetProgressDone(uint64_t done) override { progressDone.append(done); }

    QStringList Texts(TLogKind kind) const
    {
        QStringList out;
        for (const auto &l : lines) {
            if (l.first == kind)
                out.append(l.second);
        }
        return out;
    }

    QList<QPair<TLogKind, QString>> lines;
    std::atomic<bool> stop{false};
    std::function<void(TLogKind, const QString &)> onLog;
    QString progressCaption;
    uint64_t progressTotal = 0;
    QList<uint64_t> progressDone;

private:
    QTemporaryDir m_temp;
};
