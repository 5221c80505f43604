/*
 * Talks FTP and FTPS to one server through a libcurl and an OpenSSL loaded at run time, over one
 * control connection kept between operations. An operation first calls Prepare, which checks the
 * connection and resets the easy handle, then sets its own options and calls Perform, which runs
 * the transfer and records the reply code, error and socket. Meanwhile libcurl calls back here
 * with protocol lines, progress and the server's certificate. The debug callback pairs sent
 * commands with replies, and Quote judges its commands by those pairs. Connect must succeed before
 * other operations, and a connection found lost in Prepare or Perform is told through
 * OnDisconnected.
 */
#include "backup/execution/FtpClient.h"

#include "backup/execution/CurlLibrary.h"
#include "backup/execution/OpenSslLibrary.h"
#include "backup/tasks/CertificateFingerprint.h"
#include "platform/FileNameCodec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <curl/curl.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The mask has a fixed length, so a masked line does not show how long the secret was.
const char kMask[] = "************";

const TCurlLibrary &Curl() { return TCurlLibrary::Instance(); }

const TOpenSslLibrary &Ssl() { return TOpenSslLibrary::Instance(); }

CURL *Handle(void *p) { return static_cast<CURL *>(p); }

// The slot of an SSL_CTX that leads its verify callback back to the client.
int ClientSlot()
{
    // One index serves the whole process, allocated on the first call. Each context stores its own
    // client under it, so clients do not disturb each other.
    static const int slot =
        Ssl().CryptoGetExNewIndex(CRYPTO_EX_INDEX_SSL_CTX, 0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

QByteArray DerOf(X509 *certificate)
{
    // The first call, with a null output, only measures; the second one writes. A missing
    // certificate or an encoding error gives an empty array, which TrustPeer refuses.
    const int size = certificate ? Ssl().I2dX509(certificate, nullptr) : -1;
    if (size <= 0)
        return QByteArray();
    QByteArray der(size, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(der.data());
    // I2dX509 moves `out` past the bytes it wrote, so the result is taken from `der` and not from
    // that pointer.
    return Ssl().I2dX509(certificate, &out) == size ? der : QByteArray();
}

// Owns a libcurl string list. libcurl keeps only the pointer to such a list, so the object must
// live until the transfer that uses it has ended.
struct SList
{
    curl_slist *list = nullptr;
    ~SList()
    {
        if (list)
            Curl().SlistFreeAll(list);
    }
    void Add(const QByteArray &s) { list = Curl().SlistAppend(list, s.constData()); }
};

size_t WriteToBuffer(char *data, size_t size, size_t n, void *buffer)
{
    static_cast<QByteArray *>(buffer)->append(data, qsizetype(size * n));
    // Any count other than the one handed in makes libcurl end the transfer with a write error.
    return size * n;
}

size_t WriteToFile(char *data, size_t size, size_t n, void *file)
{
    // A failed write gives -1, which as size_t differs from the count libcurl expects, so a full
    // disk ends the download with an error.
    return size_t(static_cast<QFile *>(file)->write(data, qint64(size * n)));
}

// An upload sends the size announced at its start: a file that grows meanwhile (a log) is
// sent as it was then, and the caller sees the change and sends it again.
struct TUploadSource
{
    QFile *file;
    qint64 left;
};

size_t ReadFromFile(char *data, size_t size, size_t n, void *source)
{
    auto *src = static_cast<TUploadSource *>(source);
    // With 1000 bytes announced and the file grown to 1500, `left` falls to 0 after 1000 bytes;
    // the next read then gives 0, which libcurl takes as the end of the data.
    const qint64 got = src->file->read(data, std::min(qint64(size * n), src->left));
    if (got < 0)
        return CURL_READFUNC_ABORT;
    src->left -= got;
    return size_t(got);
}

// One entry of an MLSD listing: "fact=value;fact=value; name".
bool ParseMlsd(const QString &line, TFtpEntry &e)
{
    // The first "; " ends the facts, so a name may hold the same characters: "type=file;size=12;
    // a; b.txt" gives the size 12 and the name "a; b.txt".
    const int sep = line.indexOf(QLatin1String("; "));
    if (sep < 0)
        return false;
    e.Name = line.mid(sep + 2);
    const auto facts = QStringView(line).left(sep).split(u';');
    QString type;
    for (const auto &f : facts) {
        const int eq = f.indexOf(u'=');
        if (eq < 0)
            continue;
        // Fact names are compared without regard to case. Facts other than these two are skipped,
        // and a size that is no number becomes 0.
        const auto key = f.left(eq).toString().toLower();
        if (key == QLatin1String("type"))
            type = f.mid(eq + 1).toString().toLower();
        else if (key == QLatin1String("size"))
            e.Size = f.mid(eq + 1).toLongLong();
    }
    // The folder itself and its parent get fixed names whatever the server wrote for them. They
    // stay in the result, so users of a listing must expect "." and "..".
    if (type == QLatin1String("cdir") || type == QLatin1String("pdir"))
        e.Name = type == QLatin1String("cdir") ? QStringLiteral(".") : QStringLiteral("..");
    e.IsDir = type == QLatin1String("dir") || type == QLatin1String("cdir") || type == QLatin1String("pdir");
    return !e.Name.isEmpty();
}

// One entry of a LIST listing in the Unix or the DOS layout.
bool ParseList(const QString &line, TFtpEntry &e)
{
    // "drwxr-xr-x 2 ftp ftp 4096 Jan 05 12:30 docs" gives a folder, 4096 and "docs". The group
    // column may be absent, and exactly one space is taken before the name, so a name that starts
    // with spaces keeps them.
    static const QRegularExpression unix(QStringLiteral(
        R"(^([\-dlbcps])[\w\-]{9}\S*\s+\d+\s+\S+\s+(?:\S+\s+)?(\d+)\s+\w{3}\s+\d{1,2}\s+(?:\d{1,2}:\d{2}|\d{4})\s(.+)$)"));
    // "01-05-24 12:30PM <DIR> docs" gives a folder named "docs"; a number in place of <DIR> is the
    // size of a file.
    static const QRegularExpression dos(
        QStringLiteral(R"(^\d{2}-\d{2}-\d{2,4}\s+\d{1,2}:\d{2}(?:AM|PM)?\s+(<DIR>|\d+)\s+(.+)$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (auto m = unix.match(line); m.hasMatch()) {
        e.IsDir = m.captured(1) == QLatin1String("d");
        e.Size = m.captured(2).toLongLong();
        e.Name = m.captured(3);
        // A link is listed under its own name: "latest -> data/v2" becomes "latest". It does not
        // count as a folder, since its type letter is not "d".
        if (m.captured(1) == QLatin1String("l")) {
            const int arrow = e.Name.indexOf(QLatin1String(" -> "));
            if (arrow > 0)
                e.Name.truncate(arrow);
        }
        return true;
    }
    if (auto m = dos.match(line); m.hasMatch()) {
        e.IsDir = m.captured(1).compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0;
        e.Size = e.IsDir ? 0 : m.captured(1).toLongLong();
        e.Name = m.captured(2);
        return true;
    }
    // Lines in neither layout, such as "total 12", are no entries; List drops them.
    return false;
}

} // namespace

TFtpClient::TFtpClient()
{
    // Without libcurl no handle is made. Prepare checks for the handles, so each later operation
    // fails there with the load error.
    if (!Curl().Loaded()) {
        m_lastError = Curl().Error();
        return;
    }
    m_curl = Curl().EasyInit();
    m_multi = Curl().MultiInit();
    if (m_multi)
        Curl().MultiSetopt(static_cast<CURLM *>(m_multi), CURLMOPT_MAXCONNECTS, 1L);
}

TFtpClient::~TFtpClient()
{
    // Closing sends QUIT; nobody listens to the protocol any more.
    OnProtocol = nullptr;
    OnDisconnected = nullptr;
    // The debug callback holds a plain pointer to this object, so it is turned off before the
    // cleanup below closes the connection.
    if (m_curl)
        Curl().EasySetopt(Handle(m_curl), CURLOPT_VERBOSE, 0L);
    if (m_multi)
        Curl().MultiCleanup(static_cast<CURLM *>(m_multi));
    if (m_curl)
        Curl().EasyCleanup(Handle(m_curl));
}

// The settings are read anew by each Prepare, so a change takes effect with the next operation.
void TFtpClient::SetSettings(const TFtpClientSettings &settings) { m_settings = settings; }

QByteArray TFtpClient::UrlFor(const QString &path) const
{
    // "/data/my file.txt" becomes the URL path "%2Fdata/my%20file.txt", and "/" becomes "%2F"
    // alone. Leading and doubled slashes make no difference.
    QByteArray url = "ftp://";
    const QString host = m_settings.Host.trimmed();
    // A colon means an IPv6 address, which needs brackets to keep its colons apart from the one
    // before the port.
    if (host.contains(u':'))
        url += '[' + host.toUtf8() + ']';
    else
        url += QUrl::toPercentEncoding(host, ".-_~");
    url += ':' + QByteArray::number(m_settings.Port) + '/';
    QString p = path;
    const bool dir = p.endsWith(u'/');
    while (p.startsWith(u'/'))
        p.remove(0, 1);
    // The first segment "%2F" makes the path absolute instead of relative to the login folder.
    url += "%2F";
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            url += '/';
        // Segments are encoded one by one: the slashes between them stay separators, while a "%",
        // "#" or "?" within a name reaches the server as part of the name.
        url += QUrl::toPercentEncoding(parts[i]);
    }
    // libcurl takes a URL that ends in a slash as a folder and any other as a file, so the slash
    // of the path has to survive.
    if (dir && !parts.isEmpty())
        url += '/';
    return url;
}

QString TFtpClient::MaskLine(QString text, const QStringList &secrets)
{
    // PASS is masked by its command, whatever password follows, and the line end is kept: "PASS
    // abc\r\n" becomes "PASS ************\r\n".
    if (text.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive)) {
        qsizetype end = text.indexOf(u'\r');
        if (end < 0)
            end = text.indexOf(u'\n');
        text = text.left(5) + QLatin1String(kMask) + (end < 0 ? QString() : text.mid(end));
    }
    // Basic proxy credentials travel in base64, where the search for the plain password below
    // would not find them.
    static const QRegularExpression proxyAuth(QStringLiteral("(Proxy-Authorization:\\s*)[^\\r\\n]*"),
                                              QRegularExpression::CaseInsensitiveOption);
    text.replace(proxyAuth, QStringLiteral("\\1") + QLatin1String(kMask));
    // Empty secrets are skipped because replacing an empty text would put the mask between all the
    // characters.
    for (const QString &s : secrets)
        if (!s.isEmpty())
            text.replace(s, QLatin1String(kMask));
    return text;
}

void TFtpClient::Emit(const char *prefix, QByteArray text)
{
    if (!OnProtocol)
        return;
    // Masking comes before the line ends are replaced, since MaskLine looks for them to see where
    // a secret stops. "220 Ready\r\n" is then shown as "220 Ready; ".
    QString line = MaskLine(QString::fromUtf8(text), {m_settings.Password, m_settings.ProxyPassword});
    line.replace(u'\r', u';');
    line.replace(u'\n', u' ');
    OnProtocol(QString::fromUtf8(prefix) + line);
}

int TFtpClient::DebugCallback(void *, int type, char *data, size_t size, void *self)
{
    static_cast<TFtpClient *>(self)->OnDebug(type, data, size);
    return 0;
}

void TFtpClient::OnDebug(int type, const char *data, size_t size)
{
    // Commands wait in m_pending in the order they were sent, and each final reply takes the first
    // of them. Quote relies on these pairs, so whatever is queued here must be something the FTP
    // server answers.
    const QByteArray chunk(data, qsizetype(size));
    if (type == CURLINFO_HEADER_OUT) {
        m_collectGreeting = false;
        Emit("\u00BB ", chunk);
        // CONNECT is answered by the proxy, not by the FTP server. Queued here, it would shift
        // every later reply to the wrong command.
        if (!chunk.startsWith("CONNECT ")) {
            for (QByteArray cmd : chunk.split('\n')) {
                cmd = cmd.trimmed();
                if (!cmd.isEmpty())
                    m_pending.append(cmd);
            }
        }
    } else if (type == CURLINFO_HEADER_IN) {
        Emit("\u00AB ", chunk);
        const QByteArray line = chunk.trimmed();
        const bool coded = line.size() >= 3 && std::isdigit(uchar(line[0])) && std::isdigit(uchar(line[1]))
                           && std::isdigit(uchar(line[2]));
        if (m_collectGreeting) {
            QByteArray text = line;
            // The code and its separator are cut off: "220-Welcome" adds "Welcome" to the
            // greeting. Lines without a code are added as they are.
            if (coded && (line.size() == 3 || line[3] == ' ' || line[3] == '-'))
                text = line.mid(4);
            m_greeting.append(QString::fromUtf8(text));
        }
        // Only a code followed by a space or by nothing ends a reply; "230-Hello" announces more
        // lines. A transfer's "150" takes its command from the queue, so the closing "226" is
        // stored without one when no other command waits.
        if (coded && (line.size() == 3 || line[3] == ' ')) {
            Reply r;
            r.Code = line.left(3).toInt();
            if (!m_pending.isEmpty())
                r.Command = m_pending.takeFirst();
            m_replies.append(r);
            // A final reply that answers no command is the end of the greeting, as the server
            // speaks first.
            if (r.Command.isEmpty())
                m_collectGreeting = false;
        }
    }
}

int TFtpClient::ProgressCallback(void *p, qint64 dltotal, qint64 dlnow, qint64, qint64 ulnow)
{
    auto *self = static_cast<TFtpClient *>(p);
    // Asked during every operation, not only in transfers. A result other than 0 makes libcurl
    // abort the operation, and Perform then reports it as failed.
    if (self->StopRequested && self->StopRequested())
        return 1;
    if (self->m_transfer && self->OnWork) {
        // A download starts with an unknown total of -1. Once libcurl learns the size, OnWorkBegin
        // is called a second time with it, and the check on m_total keeps that from happening
        // again.
        if (!self->m_upload && self->m_total < 0 && dltotal > 0) {
            self->m_total = dltotal;
            if (self->OnWorkBegin)
                self->OnWorkBegin(false, dltotal);
        }
        const qint64 done = self->m_upload ? ulnow : dlnow;
        // Reports go to the GUI thread synchronously: keep them to a few per second.
        static thread_local QElapsedTimer clock;
        // Unchanged counts are not reported. A changed one goes out when 100 ms have passed since
        // the last report, or at once when it reaches the total, so the end is not held back. The
        // clock is shared by the clients of a thread.
        if (done != self->m_reported
            && (!clock.isValid() || clock.elapsed() >= 100 || done == self->m_total)) {
            clock.start();
            self->m_reported = done;
            self->OnWork(done);
        }
    }
    return 0;
}

// libcurl hands over each new TLS context before its handshake. The context keeps libcurl's
// own verification (authorities and host name) when nothing is pinned; with a pin, libcurl's
// verification is off and the callback alone decides. Either way the callback sees the
// server's certificate, so its fingerprint is known when the handshake fails.
int TFtpClient::SslContextCallback(void *, void *sslContext, void *self)
{
    auto *context = static_cast<SSL_CTX *>(sslContext);
    // Without the client in its slot VerifyCallback could not find whom to ask, so the connection
    // is given up here.
    if (!Ssl().CtxSetExData(context, ClientSlot(), self))
        return CURLE_SSL_CERTPROBLEM;
    // Peer verification has to be switched on again for a pinned certificate: with libcurl's check
    // off, OpenSSL would go on with the handshake whatever the callback answers.
    Ssl().CtxSetVerify(context, SSL_VERIFY_PEER, &TFtpClient::VerifyCallback);
    return CURLE_OK;
}

int TFtpClient::VerifyCallback(int preverifyOk, x509_store_ctx_st *store)
{
    const TOpenSslLibrary &lib = Ssl();
    // The way back to the client leads from the store to its SSL, from there to the SSL_CTX, and
    // to the slot filled by SslContextCallback. If a step is missing, the certificate is refused.
    auto *ssl = static_cast<SSL *>(lib.StoreCtxGetExData(store, lib.GetExDataStoreCtxIdx()));
    auto *self =
        ssl ? static_cast<TFtpClient *>(lib.CtxGetExData(lib.GetSslCtx(ssl), ClientSlot())) : nullptr;
    if (!self)
        return 0;
    return self->TrustPeer(DerOf(lib.StoreCtxGet0Cert(store)), preverifyOk == 1) ? 1 : 0;
}

// Called for every certificate of the chain and every problem found in it; the server's own
// certificate is the one judged each time.
bool TFtpClient::TrustPeer(const QByteArray &certificateDer, bool chainVerified)
{
    if (certificateDer.isEmpty())
        return false;
    // Stored before the decision, so the fingerprint can be read after a refusal too.
    m_peerCertificate = TCertificateFingerprint::OfDer(certificateDer);
    if (m_settings.PinnedCertificate.isEmpty())
        return chainVerified;
    // With a pin the result of the chain check is not used: a self-signed certificate passes if
    // its fingerprint matches, and one from a known authority fails if it does not.
    return m_peerCertificate == m_settings.PinnedCertificate;
}

void TFtpClient::ClassifyFailure(int curlCode)
{
    // Perform calls this after successes too, so the mark of an earlier failure does not outlast
    // the next operation.
    if (curlCode == CURLE_USE_SSL_FAILED)
        m_tlsFailure = TlsFailure::NotOffered;
    else if (curlCode == CURLE_PEER_FAILED_VERIFICATION)
        m_tlsFailure = TlsFailure::Untrusted;
    else
        m_tlsFailure = TlsFailure::None;
}

void TFtpClient::SetCommonOptions()
{
    CURL *c = Handle(m_curl);
    const TFtpClientSettings &s = m_settings;
    // EasyReset wipes all of these, so they are set again for each operation. libcurl copies
    // string options, which is why the temporary texts below may go at once; the error buffer and
    // the object pointers are not copied and must stay valid.
    Curl().EasySetopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    Curl().EasySetopt(c, CURLOPT_NOSIGNAL, 1L);
    Curl().EasySetopt(c, CURLOPT_ERRORBUFFER, m_errorBuffer);
    Curl().EasySetopt(c, CURLOPT_MAXCONNECTS, 1L);
    Curl().EasySetopt(c, CURLOPT_VERBOSE, 1L);
    Curl().EasySetopt(c, CURLOPT_DEBUGFUNCTION, &TFtpClient::DebugCallback);
    Curl().EasySetopt(c, CURLOPT_DEBUGDATA, this);
    Curl().EasySetopt(c, CURLOPT_NOPROGRESS, 0L);
    Curl().EasySetopt(c, CURLOPT_XFERINFOFUNCTION, &TFtpClient::ProgressCallback);
    Curl().EasySetopt(c, CURLOPT_XFERINFODATA, this);
    Curl().EasySetopt(c, CURLOPT_USERNAME, s.User.toUtf8().constData());
    Curl().EasySetopt(c, CURLOPT_PASSWORD, s.Password.toUtf8().constData());
    // One CWD leads to the whole folder instead of one for each level.
    Curl().EasySetopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    // The address in a PASV reply is ignored in favour of the control connection's: a server
    // behind address translation may name one that cannot be reached from here.
    Curl().EasySetopt(c, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    Curl().EasySetopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    Curl().EasySetopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    Curl().EasySetopt(c, CURLOPT_BUFFERSIZE, 512L * 1024);
    const long timeout = s.TimeoutSeconds > 0 ? s.TimeoutSeconds : 60;
    Curl().EasySetopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    Curl().EasySetopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    // Less than one byte a second for the whole timeout ends a transfer. A slow one goes on,
    // however long it takes.
    Curl().EasySetopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl().EasySetopt(c, CURLOPT_LOW_SPEED_TIME, timeout);
    if (s.Tls != TFtpClientSettings::TlsMode::Plain) {
        const bool required = s.Tls == TFtpClientSettings::TlsMode::Required;
        // With ALL the operation fails when the server offers no TLS, which ClassifyFailure marks
        // as NotOffered; with TRY it goes on without encryption.
        Curl().EasySetopt(c, CURLOPT_USE_SSL, long(required ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        Curl().EasySetopt(c, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        // The hook speaks OpenSSL: only when libcurl's TLS library is the OpenSSL found here.
        const bool hooked =
            Ssl().Loaded()
            && Curl().EasySetopt(c, CURLOPT_SSL_CTX_FUNCTION, &TFtpClient::SslContextCallback) == CURLE_OK
            && Curl().EasySetopt(c, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK;
        // Without the context hook no pin can be checked: libcurl's own verification stays on.
        const bool pinned = hooked && !s.PinnedCertificate.isEmpty();
        Curl().EasySetopt(c, CURLOPT_SSL_VERIFYPEER, pinned ? 0L : 1L);
        Curl().EasySetopt(c, CURLOPT_SSL_VERIFYHOST, pinned ? 0L : 2L);
    }
    // An active data connection cannot pass a tunnel: through a proxy the mode is passive.
    if (!s.Passive && !s.ProxyUse)
        Curl().EasySetopt(c, CURLOPT_FTPPORT, "-");
    if (s.ProxyUse && !s.ProxyHost.trimmed().isEmpty()) {
        QString proxy = s.ProxyHost.trimmed();
        const bool schemed = proxy.contains(QLatin1String("://"));
        if (!schemed)
            proxy = QStringLiteral("http://") + proxy;
        Curl().EasySetopt(c, CURLOPT_PROXY, proxy.toUtf8().constData());
        if (s.ProxyPort > 0)
            Curl().EasySetopt(c, CURLOPT_PROXYPORT, long(s.ProxyPort));
        // Without a tunnel libcurl would send an HTTP proxy web requests for ftp addresses instead
        // of letting the FTP commands through.
        if (proxy.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
            Curl().EasySetopt(c, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (!s.ProxyUser.isEmpty() || !s.ProxyPassword.isEmpty()) {
            Curl().EasySetopt(c, CURLOPT_PROXYUSERNAME, s.ProxyUser.toUtf8().constData());
            Curl().EasySetopt(c, CURLOPT_PROXYPASSWORD, s.ProxyPassword.toUtf8().constData());
        }
    } else {
        Curl().EasySetopt(c, CURLOPT_PROXY, ""); // ignore proxy variables of the environment
    }
}

bool TFtpClient::ValidName(const QString &path)
{
    // FTP commands are lines, so a line break within a name would end the command early and make
    // the rest of the name a command of its own.
    for (QChar ch : path)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) {
            m_lastError = QStringLiteral("Invalid character in the name \"%1\".").arg(path.simplified());
            m_lastReplyCode = 0;
            return false;
        }
    return true;
}

bool TFtpClient::SocketAlive() const
{
    if (m_socket < 0)
        return false;
    // A timeout of 0 only asks for the present state and does not wait.
    pollfd p{m_socket, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return false;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
        return false;
    if (p.revents & POLLIN) {
        // An idle control connection has nothing to read: readable means closed, or a reply
        // such as "421 timeout" that announces the close.
        char b;
        (void)::recv(m_socket, &b, 1, MSG_PEEK | MSG_DONTWAIT);
        return false;
    }
    return true;
}

bool TFtpClient::Connected()
{
    // Unlike Prepare, this notes a lost connection without calling OnDisconnected.
    if (m_connected && !SocketAlive()) {
        m_connected = false;
        m_socket = -1;
    }
    return m_connected;
}

bool TFtpClient::Prepare(const QString &forPath)
{
    if (!m_curl || !m_multi) {
        m_lastError =
            Curl().Loaded() ? QStringLiteral("The FTP client could not be created.") : Curl().Error();
        return false;
    }
    if (!ValidName(forPath) || !ValidName(m_settings.Host))
        return false;
    // Connect comes through here with no connection yet. For other operations OnDisconnected may
    // reconnect, and m_connected is therefore looked at again after it.
    if (!m_connecting) {
        if (m_connected && !SocketAlive()) {
            m_connected = false;
            m_socket = -1;
            if (OnDisconnected)
                OnDisconnected();
        }
        if (!m_connected) {
            m_lastError = QStringLiteral("Not connected.");
            m_lastReplyCode = 0;
            return false;
        }
    }
    // Must follow the handler above: a Connect made there leaves its own options in the same
    // handle. The reset does not close the connection, but callers have to set their options after
    // Prepare.
    Curl().EasyReset(Handle(m_curl));
    SetCommonOptions();
    m_pending.clear();
    m_replies.clear();
    m_errorBuffer[0] = 0;
    m_transfer = false;
    m_reported = -1;
    m_total = -1;
    return true;
}

bool TFtpClient::Perform(const char *what)
{
    // The transfer runs on a multi handle of our own, polled in short slices: the plain
    // blocking perform of this libcurl can sit out a whole second before it notices that a
    // data connection is up. The multi handle also keeps the control connection between
    // operations.
    CURLM *multi = static_cast<CURLM *>(m_multi);
    CURL *easy = Handle(m_curl);
    CURLcode rc = CURLE_OK;
    if (Curl().MultiAddHandle(multi, easy) != CURLM_OK) {
        rc = CURLE_FAILED_INIT;
    } else {
        int running = 1;
        while (running) {
            if (Curl().MultiPerform(multi, &running) != CURLM_OK) {
                rc = CURLE_FAILED_INIT;
                break;
            }
            if (running)
                Curl().MultiPoll(multi, nullptr, 0, 1, nullptr);
        }
        int queued = 0;
        // MultiPerform only tells whether the multi handle works; the result of the transfer
        // itself comes as a message.
        while (CURLMsg *msg = Curl().MultiInfoRead(multi, &queued))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy)
                rc = msg->data.result;
    }
    long code = 0;
    Curl().EasyGetinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    m_lastReplyCode = int(code);
    ClassifyFailure(rc);
    if (rc != CURLE_OK) {
        m_lastError =
            QStringLiteral("%1 failed: %2")
                .arg(QLatin1String(what),
                     QString::fromUtf8(m_errorBuffer[0] ? m_errorBuffer : Curl().EasyStrerror(rc)).trimmed());
    }
    // No socket means that libcurl kept no connection after the operation. AfterPerform takes that
    // as a disconnect.
    curl_socket_t fd = CURL_SOCKET_BAD;
    Curl().EasyGetinfo(easy, CURLINFO_ACTIVESOCKET, &fd);
    m_socket = fd == CURL_SOCKET_BAD ? -1 : int(fd);
    // The handle is released before AfterPerform, because a handler that reconnects there runs
    // Perform again with the same handle.
    Curl().MultiRemoveHandle(multi, easy);
    AfterPerform();
    return rc == CURLE_OK;
}

void TFtpClient::AfterPerform()
{
    // Connect judges the socket itself and reports a failure by its result.
    if (m_connecting)
        return;
    // This can follow a successful operation too, when the server closed afterwards; Perform still
    // returns true then.
    if (m_connected && m_socket < 0) {
        m_connected = false;
        if (OnDisconnected) {
            // The handler reconnects; the failed operation keeps its own error.
            const QString error = m_lastError;
            const int code = m_lastReplyCode;
            OnDisconnected();
            m_lastError = error;
            m_lastReplyCode = code;
        }
    }
}

bool TFtpClient::Connect()
{
    m_connecting = true;
    m_connected = false;
    m_greeting.clear();
    m_peerCertificate.clear();
    bool ok = Prepare(QString());
    if (ok) {
        CURL *c = Handle(m_curl);
        const QByteArray url = UrlFor(QStringLiteral("/"));
        Curl().EasySetopt(c, CURLOPT_URL, url.constData());
        // No listing is asked for: logging in and entering the root folder is enough.
        // FRESH_CONNECT keeps libcurl from reusing a connection it still holds.
        Curl().EasySetopt(c, CURLOPT_NOBODY, 1L);
        Curl().EasySetopt(c, CURLOPT_FRESH_CONNECT, 1L);
        m_collectGreeting = true;
        ok = Perform("Connect") && m_socket >= 0;
        m_collectGreeting = false;
    }
    m_connected = ok;
    m_connecting = false;
    return ok;
}

void TFtpClient::Disconnect()
{
    if (!m_multi)
        return;
    // The connection lives in the multi handle, so cleaning that up closes it. A new one is made
    // at once for a later Connect. OnDisconnected is not called for a wanted disconnect.
    Curl().MultiCleanup(static_cast<CURLM *>(m_multi));
    m_multi = Curl().MultiInit();
    if (m_multi)
        Curl().MultiSetopt(static_cast<CURLM *>(m_multi), CURLMOPT_MAXCONNECTS, 1L);
    m_connected = false;
    m_socket = -1;
}

bool TFtpClient::Quote(const QString &folder, const QStringList &commands)
{
    // All commands are checked before the first is sent, so a bad second name cannot leave a
    // rename half done.
    for (const QString &cmd : commands)
        if (!ValidName(cmd))
            return false;
    if (!Prepare(folder))
        return false;
    CURL *c = Handle(m_curl);
    // Run from the folder the command concerns: the transfers that follow there need no CWD.
    const QByteArray url = UrlFor(folder);
    Curl().EasySetopt(c, CURLOPT_URL, url.constData());
    Curl().EasySetopt(c, CURLOPT_NOBODY, 1L);
    SList list;
    // The leading "*" is for libcurl and is not sent: it makes libcurl go on after a refused
    // command. Perform therefore succeeds despite a refusal, and the replies are checked below.
    for (const QString &cmd : commands)
        list.Add("*" + cmd.toUtf8());
    Curl().EasySetopt(c, CURLOPT_QUOTE, list.list);
    if (!Perform(commands.value(0).section(u' ', 0, 0).toLatin1().constData()))
        return false;
    // Each command's own final reply decides; a refusal is 4xx or 5xx.
    for (const QString &cmd : commands) {
        const QByteArray sent = cmd.toUtf8();
        int code = 0;
        for (const Reply &r : std::as_const(m_replies))
            if (r.Command == sent) {
                code = r.Code;
                break;
            }
        m_lastReplyCode = code;
        // A rename answered with 350 and then 550 passes RNFR and fails at RNTO with "RNTO: server
        // replied 550.". Code 0 means that no reply was paired with the command.
        if (code == 0 || code >= 400) {
            m_lastError =
                code ? QStringLiteral("%1: server replied %2.").arg(cmd.section(u' ', 0, 0)).arg(code)
                     : QStringLiteral("%1: no reply.").arg(cmd.section(u' ', 0, 0));
            return false;
        }
    }
    return true;
}

namespace {
QString ParentOf(const QString &path)
{
    // "/a/b/" gives "/a/", while "/a", "/" and a name without slashes give "/". The result ends in
    // a slash, so UrlFor makes a folder of it.
    QString p = path;
    while (p.endsWith(u'/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : p.left(slash + 1);
}
} // namespace

bool TFtpClient::MakeDir(const QString &path)
{
    return Quote(ParentOf(path), {QStringLiteral("MKD ") + path});
}
bool TFtpClient::RemoveDir(const QString &path)
{
    return Quote(ParentOf(path), {QStringLiteral("RMD ") + path});
}
bool TFtpClient::DeleteFile(const QString &path)
{
    return Quote(ParentOf(path), {QStringLiteral("DELE ") + path});
}

bool TFtpClient::Rename(const QString &from, const QString &to)
{
    // RNTO has to follow its RNFR directly on the same connection, so both go in one Quote.
    return Quote(ParentOf(from), {QStringLiteral("RNFR ") + from, QStringLiteral("RNTO ") + to});
}

bool TFtpClient::List(const QString &folder, QList<TFtpEntry> &entries)
{
    entries.clear();
    QString dir = folder.isEmpty() ? QStringLiteral("/") : folder;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    // The second attempt is only for the change from MLSD to LIST; other failures return at once.
    // Each attempt has its own buffer, so nothing of a failed one gets into the entries.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!Prepare(dir))
            return false;
        CURL *c = Handle(m_curl);
        const QByteArray url = UrlFor(dir);
        QByteArray data;
        Curl().EasySetopt(c, CURLOPT_URL, url.constData());
        Curl().EasySetopt(c, CURLOPT_WRITEFUNCTION, &WriteToBuffer);
        Curl().EasySetopt(c, CURLOPT_WRITEDATA, &data);
        if (m_useMlsd)
            Curl().EasySetopt(c, CURLOPT_CUSTOMREQUEST, "MLSD");
        if (!Perform("List")) {
            // A server without MLSD says so with 500-502; ask it for LIST from then on.
            if (m_useMlsd && m_connected && m_lastReplyCode >= 500 && m_lastReplyCode <= 502) {
                m_useMlsd = false;
                continue;
            }
            return false;
        }
        for (const QByteArray &raw : data.split('\n')) {
            const QString line = QString::fromUtf8(raw).remove(u'\r');
            if (line.isEmpty())
                continue;
            TFtpEntry e;
            // The parser must fit the command that was sent. Lines it does not understand are left
            // out without an error.
            if (m_useMlsd ? ParseMlsd(line, e) : ParseList(line, e))
                entries.append(e);
        }
        return true;
    }
    return false;
}

bool TFtpClient::Upload(const QString &localPath, const QString &remotePath)
{
    if (!Prepare(remotePath))
        return false;
    // Opened by the name's bytes: local names need not be UTF-8.
    QFile file;
    const int fd = ::open(platform::encodeFileName(localPath).constData(), O_RDONLY | O_CLOEXEC);
    // Once opened, the QFile owns the descriptor and closes it. If the open fails, it is closed
    // here, after the error text has been taken.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        m_lastError = fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
        if (fd >= 0)
            ::close(fd);
        m_lastReplyCode = 0;
        return false;
    }
    CURL *c = Handle(m_curl);
    const QByteArray url = UrlFor(remotePath);
    Curl().EasySetopt(c, CURLOPT_URL, url.constData());
    Curl().EasySetopt(c, CURLOPT_UPLOAD, 1L);
    // The size is read once and serves as the announced size, the limit for ReadFromFile and the
    // total for progress. libcurl holds a pointer to this local, which lives until Perform has
    // returned.
    TUploadSource source{&file, file.size()};
    Curl().EasySetopt(c, CURLOPT_READFUNCTION, &ReadFromFile);
    Curl().EasySetopt(c, CURLOPT_READDATA, &source);
    Curl().EasySetopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(source.left));
    // Set only after Prepare, which clears the flag; from here on ProgressCallback reports work.
    m_transfer = true;
    m_upload = true;
    m_total = source.left;
    if (OnWorkBegin)
        OnWorkBegin(true, m_total);
    const bool ok = Perform("Upload");
    m_transfer = false;
    return ok;
}

bool TFtpClient::Download(const QString &remotePath, const QString &localPath, bool resume)
{
    if (!Prepare(remotePath))
        return false;
    QFile file(localPath);
    const bool existed = file.exists();
    if (existed && !resume) {
        m_lastError = QStringLiteral("The file \"%1\" exists.").arg(localPath);
        return false;
    }
    // An existing file is only added to, never cut, so what an earlier attempt fetched stays.
    if (!file.open(existed ? QIODevice::Append : QIODevice::WriteOnly)) {
        m_lastError = file.errorString();
        m_lastReplyCode = 0;
        return false;
    }
    CURL *c = Handle(m_curl);
    const QByteArray url = UrlFor(remotePath);
    Curl().EasySetopt(c, CURLOPT_URL, url.constData());
    Curl().EasySetopt(c, CURLOPT_WRITEFUNCTION, &WriteToFile);
    Curl().EasySetopt(c, CURLOPT_WRITEDATA, &file);
    // With 1000 bytes already here the server is asked to start at offset 1000, and the data is
    // appended. An empty file is fetched from the start.
    if (existed && file.size() > 0)
        Curl().EasySetopt(c, CURLOPT_RESUME_FROM_LARGE, curl_off_t(file.size()));
    m_transfer = true;
    m_upload = false;
    m_total = -1;
    if (OnWorkBegin)
        OnWorkBegin(false, -1);
    const bool ok = Perform("Download");
    m_transfer = false;
    file.close();
    // Only a file created by this call is removed on failure. One that was there before keeps what
    // it has, for another resume.
    if (!ok && !existed)
        file.remove();
    return ok;
}
