#pragma once
// The few OpenSSL functions the FTP client's certificate check calls from inside libcurl's TLS
// handshake, resolved in the OpenSSL that libcurl itself loaded instead of being linked: a
// program that never talks FTP over TLS should not load libssl and libcrypto at every start.
//
// Only an OpenSSL already in the process is taken (it came with libcurl): the contexts libcurl
// hands over belong to that one, and a second copy must never judge them. When libcurl runs on
// another TLS library, Loaded() is false and libcurl's own verification stays in charge.

#include <QString>

#include <openssl/ssl.h>
#include <openssl/x509.h>

class TOpenSslLibrary
{
public:
    static constexpr const char *SslFileName = "libssl.so.3";
    static constexpr const char *CryptoFileName = "libcrypto.so.3";

    // The library of this process, looked up on the first call (after libcurl is loaded).
    static const TOpenSslLibrary &Instance();

    // False when libcurl is not loaded, runs on another TLS library or the OpenSSL it loaded
    // lacks a function; Error() then says why.
    bool Loaded() const { return m_loaded; }
    QString Error() const { return m_error; }

    // SSL_CTX_get_ex_new_index is a macro over this one.
    decltype(&CRYPTO_get_ex_new_index) CryptoGetExNewIndex = nullptr;
    decltype(&i2d_X509) I2dX509 = nullptr;
    decltype(&X509_STORE_CTX_get_ex_data) StoreCtxGetExData = nullptr;
    decltype(&X509_STORE_CTX_get0_cert) StoreCtxGet0Cert = nullptr;
    decltype(&SSL_CTX_set_ex_data) CtxSetExData = nullptr;
    decltype(&SSL_CTX_get_ex_data) CtxGetExData = nullptr;
    decltype(&SSL_CTX_set_verify) CtxSetVerify = nullptr;
    decltype(&SSL_get_ex_data_X509_STORE_CTX_idx) GetExDataStoreCtxIdx = nullptr;
    decltype(&SSL_get_SSL_CTX) GetSslCtx = nullptr;

    TOpenSslLibrary(const TOpenSslLibrary &) = delete;
    TOpenSslLibrary &operator=(const TOpenSslLibrary &) = delete;

private:
    TOpenSslLibrary();
    bool Open();
    void *OpenLoaded(const char *fileName);

    bool m_loaded = false;
    QString m_error;
};
