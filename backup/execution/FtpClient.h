#pragma once
// A small FTP client on libcurl for one worker thread. libcurl is loaded on first use
// (TCurlLibrary); when it cannot be, every operation fails with LastError() saying why.
//
// One client holds one transfer handle and therefore one control connection, kept across
// operations. Server paths are absolute ("/a/b/name"). Folder operations go out as quote
// commands prefixed with "*" so that a refusal does not cost the connection; their reply
// codes are read back from the protocol stream. Operations never throw: they return false
// and leave a text in LastError().
//
// Every command sent and every reply line received is handed to OnProtocol as one line:
// "» " + command or "« " + reply, CR shown as ";" and LF as a blank. The password never
// reaches that callback: the argument of PASS and every occurrence of the password (and of
// the proxy password) are replaced by twelve asterisks.
//
// Security: by default the client asks for TLS on the control and data connections when the
// server offers it (AUTH TLS) and falls back to plain FTP only when it does not; it can also
// be told never to ask, or to refuse a server without TLS. A certificate is trusted when the
// system's certificate authorities vouch for it and it names the host, or, when a fingerprint
// is pinned, only when it is that certificate. The check is part of the TLS handshake, so an
// untrusted server never receives the user name or the password; the fingerprint of the
// certificate it showed is kept for the message. Names with control characters are refused,
// so a file name can never smuggle a second command onto the control connection.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct x509_store_ctx_st; // OpenSSL's X509_STORE_CTX

struct TFtpClientSettings
{
    QString Host;
    int Port = 21;
    QString User;
    QString Password;
    bool Passive = false;
    // Proxy: a bare host is an HTTP proxy reached with CONNECT (the control and the data
    // connections are tunnelled); "socks4://", "socks5://", "socks5h://" or "http://" in front
    // of the host choose the kind explicitly.
    bool ProxyUse = false;
    QString ProxyHost;
    int ProxyPort = 0;
    QString ProxyUser;
    QString ProxyPassword;
    // Limits for connecting, for waiting on a reply and for a stalled transfer.
    int TimeoutSeconds = 60;
    enum class TlsMode { Plain, WhenOffered, Required };
    TlsMode Tls = TlsMode::WhenOffered;
    // The SHA-256 fingerprint ("AB:CD:...") of the one certificate trusted instead of the
    // system's authorities; empty: the authorities and the host name decide.
    QString PinnedCertificate;
};

struct TFtpEntry
{
    QString Name;
    qint64 Size = -1;
    bool IsDir = false;
};

class TFtpClient
{
public:
    TFtpClient();
    ~TFtpClient();
    TFtpClient(const TFtpClient &) = delete;
    TFtpClient &operator=(const TFtpClient &) = delete;

    void SetSettings(const TFtpClientSettings &settings);
    const TFtpClientSettings &Settings() const { return m_settings; }

    // Protocol lines, already prefixed and masked.
    std::function<void(const QString &line)> OnProtocol;
    // A transfer begins (upload or download, total bytes or -1 when unknown) and progresses.
    std::function<void(bool upload, qint64 total)> OnWorkBegin;
    std::function<void(qint64 done)> OnWork;
    // Polled during every operation; true aborts it promptly.
    std::function<bool()> StopRequested;
    // The control connection was found lost (not called for a failed Connect). The handler
    // may call Connect. A loss found before an operation starts lets the operation go on
    // when the handler reconnected; a loss during an operation fails that operation.
    std::function<void()> OnDisconnected;

    // Opens the control connection and logs in. True when logged in.
    bool Connect();
    // Closes the control connection.
    void Disconnect();
    // Logged in, and the control connection is still open as far as the socket tells.
    bool Connected();
    // The lines of the server's greeting on the last connect.
    QStringList Greeting() const { return m_greeting; }

    bool List(const QString &folder, QList<TFtpEntry> &entries);
    bool MakeDir(const QString &path);
    bool RemoveDir(const QString &path);
    bool DeleteFile(const QString &path);
    bool Rename(const QString &from, const QString &to);
    bool Upload(const QString &localPath, const QString &remotePath);
    // Downloads into localPath. An existing local file is resumed when `resume` is set, else
    // the download is refused.
    bool Download(const QString &remotePath, const QString &localPath, bool resume);

    QString LastError() const { return m_lastError; }
    int LastReplyCode() const { return m_lastReplyCode; }

    // Why the last operation failed on TLS grounds, if it did.
    enum class TlsFailure { None, NotOffered, Untrusted };
    TlsFailure LastTlsFailure() const { return m_tlsFailure; }
    // The SHA-256 fingerprint of the certificate the server showed in the last handshake
    // (empty before any).
    QString PeerCertificate() const { return m_peerCertificate; }

    // The URL of a server path (exposed for tests): absolute paths are kept absolute.
    QByteArray UrlFor(const QString &path) const;
    // Masks the secrets of one protocol line.
    static QString MaskLine(QString text, const QStringList &secrets);

private:
    struct Reply
    {
        QByteArray Command;
        int Code = 0;
    };

    bool Prepare(const QString &forPath);
    bool Perform(const char *what);
    bool Quote(const QString &folder, const QStringList &commands);
    void AfterPerform();
    bool SocketAlive() const;
    bool ValidName(const QString &path);
    void SetCommonOptions();

    static int DebugCallback(void *handle, int type, char *data, size_t size, void *self);
    static int ProgressCallback(void *self, qint64 dltotal, qint64 dlnow, qint64 ultotal, qint64 ulnow);
    static int SslContextCallback(void *handle, void *sslContext, void *self);
    static int VerifyCallback(int preverifyOk, x509_store_ctx_st *store);
    bool TrustPeer(const QByteArray &certificateDer, bool chainVerified);
    void ClassifyFailure(int curlCode);
    void OnDebug(int type, const char *data, size_t size);
    void Emit(const char *prefix, QByteArray text);

    void *m_curl = nullptr;
    void *m_multi = nullptr;
    TFtpClientSettings m_settings;
    bool m_connected = false;
    bool m_connecting = false;
    int m_socket = -1;
    QString m_lastError;
    int m_lastReplyCode = 0;
    QStringList m_greeting;
    bool m_collectGreeting = false;
    char m_errorBuffer[256] = {};
    TlsFailure m_tlsFailure = TlsFailure::None;
    QString m_peerCertificate;

    // Commands sent and not yet answered, and the final replies of the current operation.
    QList<QByteArray> m_pending;
    QList<Reply> m_replies;
    QByteArray m_inLine;

    bool m_transfer = false;
    bool m_upload = false;
    qint64 m_reported = -1;
    qint64 m_total = -1;
    bool m_useMlsd = true;
};
