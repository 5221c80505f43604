/*
 * Encrypts and decrypts stored passwords with libsodium's secretbox and a random key kept in a
 * file beside the store. protect() and unprotect() both derive the key file from the store path
 * and fetch the key through loadKey(), which caches it for the process under a mutex. The
 * protected text is the marker followed by the base64 of nonce, authentication tag and ciphertext,
 * in that order. Both sides depend on that layout, so a change to it needs a new marker.
 */
#include "platform/PasswordProtection.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace platform {

const QLatin1String PasswordProtection::kMarker("protected:v1:");

namespace {

std::mutex g_keyMutex;
QHash<QString, QByteArray> g_keys; // key file -> key, loaded once per process

bool readAll(int fd, unsigned char *buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early, so a key file that is too short is refused and not
        // padded.
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

bool writeAll(int fd, const unsigned char *buf, size_t n)
{
    size_t put = 0;
    while (put < n) {
        const ssize_t r = ::write(fd, buf + put, n - put);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        put += size_t(r);
    }
    return true;
}

// Loads the key, creating it when `create` and it does not exist yet. The new key is written
// to a private temporary file and linked into place, so concurrent first uses agree on one key.
QByteArray loadKey(const QString &keyFile, bool create)
{
    // Held through the file work as well, so threads of one process cannot write the same
    // temporary file, whose name differs just by process id.
    std::lock_guard<std::mutex> lock(g_keyMutex);
    if (auto it = g_keys.constFind(keyFile); it != g_keys.constEnd())
        return it.value();
    if (sodium_init() < 0)
        return {};
    const QByteArray path = QFile::encodeName(keyFile);
    // The second pass serves the case where another process links its key first: the link here
    // fails, and the next open finds that key.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            QByteArray key(crypto_secretbox_KEYBYTES, '\0');
            const bool ok = readAll(fd, reinterpret_cast<unsigned char *>(key.data()), size_t(key.size()));
            ::close(fd);
            if (!ok)
                return {};
            g_keys.insert(keyFile, key);
            return key;
        }
        // Creation follows just from a missing file. With any other error, such as denied
        // permission, an existing key is left alone.
        if (errno != ENOENT || !create)
            return {};
        QByteArray key(crypto_secretbox_KEYBYTES, '\0');
        crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
        const QByteArray tmp = path + ".tmp." + QByteArray::number(::getpid());
        const int wfd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (wfd < 0)
            return {};
        // The content is complete and flushed before the final name exists, so a reader of that
        // name does not meet a partial key.
        const bool ok =
            writeAll(wfd, reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()))
            && ::fsync(wfd) == 0;
        ::close(wfd);
        // link() fails with EEXIST when another process won the race: then read theirs.
        const bool linked = ok && ::link(tmp.constData(), path.constData()) == 0;
        ::unlink(tmp.constData());
        if (linked) {
            g_keys.insert(keyFile, key);
            return key;
        }
    }
    return {};
}

} // namespace

QString PasswordProtection::keyFileFor(const QString &storePath)
{
    const QFileInfo fi(storePath);
    // Just the last extension is dropped: "/a/app.conf.ini" gives "/a/app.conf.key". Stores in one
    // folder that differ only in that extension share a key.
    return fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QLatin1String(".key");
}

bool PasswordProtection::isProtected(const QString &stored) { return stored.startsWith(kMarker); }

std::optional<QString> PasswordProtection::protect(const QString &storePath, const QString &plain)
{
    const QByteArray key = loadKey(keyFileFor(storePath), true);
    if (key.size() != crypto_secretbox_KEYBYTES)
        return std::nullopt;
    const QByteArray msg = plain.toUtf8();
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + msg.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    // A fresh nonce for each call keeps the key usable for many messages, and equal passwords give
    // different texts.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    // With a 24-byte nonce and a 16-byte tag, a 5-byte password makes a 45-byte box and 60 base64
    // characters.
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(msg.constData()), size_t(msg.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    return kMarker + QString::fromLatin1(box.toBase64());
}

std::optional<QString> PasswordProtection::unprotect(const QString &storePath, const QString &stored)
{
    if (!isProtected(stored))
        return stored;
    // No key is created here, since a new one could not open an existing value.
    const QByteArray key = loadKey(keyFileFor(storePath), false);
    if (key.size() != crypto_secretbox_KEYBYTES)
        return std::nullopt;
    const QByteArray box = QByteArray::fromBase64(stored.mid(kMarker.size()).toLatin1());
    // Guarantees that the two subtractions below cannot wrap around. A box of exactly this size
    // holds an empty password.
    if (box.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    const auto *cipher = nonce + crypto_secretbox_NONCEBYTES;
    const size_t cipherLen = size_t(box.size()) - crypto_secretbox_NONCEBYTES;
    QByteArray plain(int(cipherLen - crypto_secretbox_MACBYTES), '\0');
    // The tag is verified before anything is decrypted, so a wrong key or altered data ends here
    // and yields no garbage text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), cipher, cipherLen, nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData()))
        != 0)
        return std::nullopt;
    const QString out = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), size_t(plain.size()));
    return out;
}

} // namespace platform
