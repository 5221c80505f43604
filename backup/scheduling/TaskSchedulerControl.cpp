/*
 * Keeps one task's entry in the user's crontab as a header comment plus trigger lines, recognised
 * by the task ID. FindWorkItem parses the table into m_workItem and m_triggers. AddOrModify checks
 * the schedules, builds a fresh block and passes it to Rewrite, which swaps it for the old lines,
 * writes the table and parses it again; Remove takes the same path with an empty block. What
 * TriggerLine and WorkItemNameFor produce must keep matching IsTrigger and IsHeader, or existing
 * entries are no longer found.
 */
#include "backup/scheduling/TaskSchedulerControl.h"

#include "backup/scheduling/TaskStartCommand.h"
#include "common/Language.h"
#include "platform/CrontabFile.h"

#include <QRegularExpression>

namespace {

// Must stay equal to "# " plus the start of WorkItemNameFor's result.
const QLatin1String kHeaderStart("# Brackenhold (");

// Inside single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
QString shellQuote(const QString &arg)
{
    QString q = arg;
    q.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// A line break in a task name would end the header comment and put the rest of the name on a
// crontab line of its own.
QString oneLine(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return text;
}

} // namespace

TTaskSchedulerControl::TTaskSchedulerControl(const QString &taskName, const QString &taskId)
    : m_name(taskName)
    , m_id(taskId)
{
    FindWorkItem();
}

bool TTaskSchedulerControl::TaskSchedulerAvailable() { return platform::CrontabFile::isAvailable(); }

QString TTaskSchedulerControl::WorkItemNameFor(const QString &taskName, const QString &taskId)
{
    return QStringLiteral("Brackenhold (%1, ID %2)").arg(oneLine(taskName), taskId);
}

// An empty ID would be contained in every line, so it matches nothing.
bool TTaskSchedulerControl::IsHeader(const QString &line) const
{
    return !m_id.isEmpty() && line.startsWith(kHeaderStart) && line.contains(m_id);
}

bool TTaskSchedulerControl::IsTrigger(const QString &line) const
{
    return !m_id.isEmpty() && !line.startsWith(QLatin1Char('#'))
           && line.endsWith(QStringLiteral(" # Brackenhold ID ") + m_id);
}

bool TTaskSchedulerControl::FindWorkItem()
{
    // Cleared before reading: after a failed read the object reports no work item and no triggers.
    m_workItem.clear();
    m_triggers.clear();
    platform::CrontabFile table;
    QStringList lines;
    if (!table.read(&lines)) {
        m_error = table.errorString();
        return false;
    }
    for (const QString &line : std::as_const(lines)) {
        if (IsHeader(line)) {
            m_workItem = line.mid(2); // the last one found wins
        } else if (IsTrigger(line)) {
            // Takes the @word or the first five fields: "0 3 * * 1 cd ..." gives "0 3 * * 1".
            static const QRegularExpression fields(QStringLiteral("^(@\\S+|(\\S+\\s+){4}\\S+)\\s"));
            const QRegularExpressionMatch m = fields.match(line);
            if (m.hasMatch())
                m_triggers << m.captured(1).simplified();
        }
    }
    return true;
}

QString TTaskSchedulerControl::CheckSchedule(const QString &schedule)
{
    const QString s = schedule.simplified();
    static const QStringList words{QStringLiteral("@reboot"),   QStringLiteral("@yearly"),
                                   QStringLiteral("@annually"), QStringLiteral("@monthly"),
                                   QStringLiteral("@weekly"),   QStringLiteral("@daily"),
                                   QStringLiteral("@midnight"), QStringLiteral("@hourly")};
    if (s.startsWith(QLatin1Char('@')))
        return words.contains(s) ? QString()
                                 : QStringLiteral("\"%1\" is not a crontab schedule word (%2)")
                                       .arg(s, words.join(QStringLiteral(", ")));
    // The percent sign is outside this set, so TriggerLine has to escape it in the command alone.
    static const QRegularExpression field(QStringLiteral("^[0-9A-Za-z*,/-]+$"));
    const QStringList parts = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 5)
        return QStringLiteral(
                   "\"%1\" is not a crontab schedule: it needs the five fields MINUTE HOUR DAY MONTH "
                   "WEEKDAY")
            .arg(oneLine(schedule));
    for (const QString &p : parts)
        if (!field.match(p).hasMatch())
            return QStringLiteral("\"%1\" is not a crontab schedule: the field \"%2\" has a character cron "
                                  "does not take")
                .arg(oneLine(schedule), p);
    return QString();
}

// The ID marker at the end begins with a space and "#", so the shell takes it as a comment while
// IsTrigger finds the line by it.
QString TTaskSchedulerControl::TriggerLine(const QString &schedule) const
{
    const TTaskStartCommand c = TaskStartCommand(m_id, true, true);
    QStringList words{QStringLiteral("exec"), shellQuote(c.program)};
    for (const QString &a : c.arguments)
        words << shellQuote(a);
    QString command =
        QStringLiteral("cd %1 && %2").arg(shellQuote(c.workingFolder), words.join(QLatin1Char(' ')));
    // Done after quoting, on the whole command: cron removes the backslash before the shell sees
    // the text.
    command.replace(QLatin1String("%"), QLatin1String("\\%")); // cron turns a bare % into a line break
    return schedule.simplified() + QLatin1Char(' ') + command + QStringLiteral(" # Brackenhold ID ") + m_id;
}

bool TTaskSchedulerControl::Rewrite(const QStringList &block)
{
    platform::CrontabFile table;
    QStringList lines;
    if (!table.read(&lines)) {
        m_error = table.errorString();
        return false;
    }
    QStringList out;
    int at = -1;
    for (const QString &line : std::as_const(lines)) {
        if (IsHeader(line) || IsTrigger(line)) {
            // Remembers where the first own line stood among the kept lines, so the new block
            // takes its place. For the lines A, header, trigger, B the kept lines are A and B, and
            // `at` is 1.
            if (at < 0)
                at = int(out.size());
            continue;
        }
        out << line;
    }
    if (at < 0 && block.isEmpty())
        return FindWorkItem(); // nothing of ours to remove: the table stays as it is
    if (at < 0)
        at = int(out.size());
    for (int i = 0; i < block.size(); ++i)
        out.insert(at + i, block.at(i));
    if (!table.write(out)) {
        m_error = table.errorString();
        return false;
    }
    return FindWorkItem();
}

bool TTaskSchedulerControl::AddOrModify(const QStringList &schedules)
{
    // The schedules are checked before anything is written, so one bad entry leaves the table
    // unchanged. An empty list passes and gives a header without triggers.
    for (const QString &s : schedules) {
        const QString problem = CheckSchedule(s);
        if (!problem.isEmpty()) {
            m_error = problem;
            return false;
        }
    }
    // A known work item keeps its name; a new one is named after the task.
    QStringList block{QStringLiteral("# ")
                      + (m_workItem.isEmpty() ? WorkItemNameFor(m_name, m_id) : m_workItem)};
    for (const QString &s : schedules)
        block << TriggerLine(s);
    return Rewrite(block);
}

bool TTaskSchedulerControl::Remove() { return Rewrite({}); }

QString TTaskSchedulerControl::TriggersText() const
{
    if (m_workItem.isEmpty())
        return LangStr(QStringLiteral("Not scheduled."), QStringLiteral("strMsSchedulerNotScheduled"));
    if (m_triggers.isEmpty())
        return LangStr(QStringLiteral("No triggers set."), QStringLiteral("strMsSchedulerNoTriggersSet"));
    QString text;
    for (const QString &t : m_triggers)
        text += t + QLatin1Char('\n');
    return text;
}
