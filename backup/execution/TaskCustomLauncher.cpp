/*
 * Turns command text into arguments, fills message templates, and runs child programs with
 * controlled input, output and environment. Launch prepares the argument and environment blocks,
 * describes the child's descriptors, spawns it, and then either hands it to a background reaper or
 * stays in one loop that feeds input, logs output, watches for a stop request and checks for the
 * exit. The password and input text set on the object beforehand are read during Launch, so they
 * must be in place before it is called.
 */
#include "backup/execution/TaskCustomLauncher.h"

#include "backup/execution/UniqueFd.h"

#include "common/Language.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

QStringList TokenizeCommand(const QString &command)
{
    QStringList out;
    QString current;
    // Kept apart from whether current is empty, so that a pair of quotes with nothing inside still
    // counts as an argument. The text tar  "a b"c "" gives three: tar, a bc and an empty one.
    bool inToken = false;
    bool quoted = false;
    for (const QChar c : command) {
        if (c == u'"') {
            quoted = !quoted;
            inToken = true;
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            if (inToken)
                out.append(current);
            current.clear();
            inToken = false;
        } else {
            current.append(c);
            inToken = true;
        }
    }
    // The last argument has no blank after it to close it. An unclosed quote also ends here, with
    // its blanks kept.
    if (inToken)
        out.append(current);
    return out;
}

QString JoinCommand(const QStringList &arguments)
{
    QStringList shown;
    shown.reserve(arguments.size());
    for (const QString &a : arguments) {
        if (a.isEmpty() || a.contains(u' ') || a.contains(u'\t') || a.contains(u'"'))
            shown.append(u'"' + a + u'"');
        else
            shown.append(a);
    }
    return shown.join(u' ');
}

QString FormatMessage(const QString &format, const QStringList &values)
{
    QString out;
    // Each value is used at most once and markers only shrink the text, so format plus values is
    // an upper bound and one reservation is enough.
    qsizetype size = format.size();
    for (const QString &v : values)
        size += v.size();
    out.reserve(size);
    int next = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype i = format.indexOf(u'%', from);
        // A "%" as the last character has no letter after it and is copied as it stands.
        if (i < 0 || i + 1 >= format.size()) {
            out += QStringView(format).mid(from);
            return out;
        }
        out += QStringView(format).mid(from, i - from);
        const QChar k = format[i + 1];
        // With the values 3 and a%d, "%d of %s: 100%%" becomes "3 of a%d: 100%". Markers beyond
        // the last value give empty text, and an unknown pair such as "%x" is kept unchanged.
        if (k == u's' || k == u'd')
            out += values.value(next++);
        else if (k == u'%')
            out += u'%';
        else
            out += QStringView(format).mid(i, 2);
        from = i + 2;
    }
}

QString AbnormalExitMessage(int64_t exitCode)
{
    return FormatMessage(LangStr(QStringLiteral("Command executed, but abnormal exit code "
                                                "returned: %d."),
                                 QStringLiteral("strExternalLaunchAbnormalExitCode")),
                         {QString::number(exitCode)});
}

namespace {

// A child that is no longer waited for is reaped in the background so it leaves no zombie.
void ReapLater(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait before the child ends, so EINTR means wait again.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

TCustomExternalLauncher::TCustomExternalLauncher(TLauncherHost &host)
    : m_host(host)
{
}

TCustomExternalLauncher::~TCustomExternalLauncher() = default;

TLaunchResult TCustomExternalLauncher::Launch(const QString &workFolder, const QString &program,
                                              const QStringList &arguments, bool wait)
{
    TLaunchResult result;
    auto fail = [&result](int err) {
        result.Success = false;
        result.SystemError = err;
        result.SystemErrorText = QString::fromLocal8Bit(std::strerror(err));
        return result;
    };
    if (program.isEmpty())
        return fail(ENOENT);

    // Argument vector and environment, kept alive until the spawn returns.
    std::vector<QByteArray> argStore;
    argStore.push_back(QFile::encodeName(program));
    for (const QString &a : arguments)
        argStore.push_back(a.toUtf8());
    // These pointers lead into the byte arrays of argStore, so that vector must be complete before
    // they are collected and stay untouched until the spawn. The closing null is how the spawn
    // finds the end of the list.
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const QByteArray passwordName = QByteArray(kPasswordVariable) + '=';
    std::vector<QByteArray> envStore;
    for (char **e = environ; e && *e; ++e) {
        // An inherited password variable is dropped, so the child sees at most the one set on this
        // object and never two entries of that name. Comparing with the "=" included spares
        // variables whose names merely begin the same way.
        if (std::strncmp(*e, passwordName.constData(), size_t(passwordName.size())) != 0)
            envStore.emplace_back(*e);
    }
    if (!m_childPassword.isEmpty())
        envStore.push_back(passwordName + m_childPassword.toUtf8());
    std::vector<char *> envp;
    for (QByteArray &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own: no controlling terminal, so programs that ask for a password read
    // it from standard input instead of waiting on a terminal nobody watches. Default signal
    // dispositions, whatever the worker thread has blocked.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for the
    // child.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &noSignals);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const QByteArray dir = QFile::encodeName(workFolder);
    if (!dir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());

    TUniqueFd outRead, outWrite, inRead, inWrite;
    // Input is written by the wait loop, so without waiting there is nobody to feed it and the
    // child gets /dev/null.
    const bool feedInput = wait && !m_stdinText.isEmpty();
    if (wait) {
        int p[2];
        // Close-on-exec keeps the original descriptors out of the child, while the copies made by
        // dup2 lose that flag and survive as its standard output and error.
        if (pipe2(p, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attr);
            return fail(errno);
        }
        outRead.reset(p[0]);
        outWrite.reset(p[1]);
        posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (feedInput) {
        int p[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, p) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attr);
            return fail(errno);
        }
        ::shutdown(p[0], SHUT_WR);
        // The first end becomes the child's standard input, the second stays here for writing.
        inRead.reset(p[0]);
        inWrite.reset(p[1]);
        posix_spawn_file_actions_adddup2(&actions, inRead.get(), STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }

    pid_t pid = -1;
    const int rc =
        posix_spawnp(&pid, argStore.front().constData(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns the error number itself, so rc is reported and not errno.
    if (rc != 0)
        return fail(rc);

    if (!wait) {
        ReapLater(pid);
        result.Success = true;
        return result;
    }
    // The parent lets go of the child's ends. While it held the write end, the pipe could never
    // report its end, and while it held the read end, sending to a program that has gone would not
    // fail.
    outWrite.reset();
    inRead.reset();
    // Standard input is fed from the wait loop, so a program that prints before it reads
    // cannot block us (a long file list exceeds the pipe's buffer).
    qsizetype inputDone = 0;

    const QString programName = program;
    QByteArray line;
    auto logLine = [&] {
        // Empty lines are skipped, so "\r\n" logs one line and not a blank one after it. Bytes are
        // decoded per line, which keeps a UTF-8 character split between two reads whole.
        if (!line.isEmpty())
            m_host.Log(lkConsole, QStringLiteral("%1: %2").arg(programName, QString::fromUtf8(line)));
        line.clear();
    };

    bool pipeOpen = true;
    char buffer[1024];
    for (;;) {
        if (pipeOpen || inWrite.get() >= 0) {
            pollfd pfds[2];
            nfds_t count = 0;
            int outIndex = -1, inIndex = -1;
            if (pipeOpen) {
                outIndex = int(count);
                pfds[count++] = pollfd{outRead.get(), POLLIN, 0};
            }
            if (inWrite.get() >= 0) {
                inIndex = int(count);
                pfds[count++] = pollfd{inWrite.get(), POLLOUT, 0};
            }
            // The 50 ms limit bounds how long a silent program can delay the stop and exit checks
            // below.
            const int ready = ::poll(pfds, count, 50);
            if (ready > 0 && inIndex >= 0 && pfds[inIndex].revents) {
                // A socket, so a reader that has gone gives an error here, not SIGPIPE.
                const ssize_t n = ::send(inWrite.get(), m_stdinText.constData() + inputDone,
                                         size_t(m_stdinText.size() - inputDone), MSG_NOSIGNAL | MSG_DONTWAIT);
                // A send may take only part of the text; inputDone remembers where the next pass
                // resumes. EAGAIN and EINTR leave it unchanged and are simply tried again.
                if (n > 0)
                    inputDone += n;
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    inputDone = m_stdinText.size(); // the program stopped reading
                // Closing this end is what tells the program that its input is complete.
                if (inputDone >= m_stdinText.size())
                    inWrite.reset();
            }
            if (ready > 0 && outIndex >= 0 && pfds[outIndex].revents) {
                const ssize_t n = ::read(outRead.get(), buffer, sizeof buffer);
                if (n > 0) {
                    for (ssize_t i = 0; i < n; ++i) {
                        if (buffer[i] == '\r' || buffer[i] == '\n')
                            logLine();
                        else
                            line.append(buffer[i]);
                    }
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    // From here on output is no longer polled; once the input is closed too, the
                    // loop goes over to short sleeps.
                    pipeOpen = false;
                }
            }
        } else {
            // The child closed its output but may still run: wait for it in short steps.
            ::usleep(20000);
        }
        if (m_host.Terminated()) {
            // Stop request: give up waiting; the program runs on and is reaped later.
            result.ExitCode = TLaunchResult::kStillActive;
            result.Success = false;
            ReapLater(pid);
            return result;
        }
        // The exit is checked on every pass: a helper the program left behind (an agent)
        // may keep the output pipe open long after the program itself has ended.
        int status = 0;
        // WNOHANG returns 0 while the program runs, which matches neither test below and leads to
        // another pass.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            for (;;) { // what the program wrote before it ended
                pollfd pfd{outRead.get(), POLLIN, 0};
                // A zero timeout takes only what is already in the pipe, so a helper still holding
                // it open cannot delay the result.
                if (!pipeOpen || ::poll(&pfd, 1, 0) <= 0)
                    break;
                const ssize_t n = ::read(outRead.get(), buffer, sizeof buffer);
                if (n <= 0)
                    break;
                for (ssize_t i = 0; i < n; ++i) {
                    if (buffer[i] == '\r' || buffer[i] == '\n')
                        logLine();
                    else
                        line.append(buffer[i]);
                }
            }
            if (WIFEXITED(status))
                result.ExitCode = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                result.ExitCode = 128 + WTERMSIG(status);
            // With MaxExitCode 1, codes 0 and 1 succeed and 2 fails. A program ended by signal 9
            // reports 137 and fails however high the limit is, because it did not exit by itself.
            result.Success = WIFEXITED(status) && result.ExitCode <= int64_t(MaxExitCode);
            return result;
        }
        if (done < 0 && errno != EINTR)
            return fail(errno);
    }
}
