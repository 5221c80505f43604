#include "backup/execution/OpenSslLibrary.h"

#include "backup/execution/CurlLibrary.h"

#include "platform/LateLibrary.h"

#include <dlfcn.h>

using platform::LateLibrary;

const TOpenSslLibrary &TOpenSslLibrary::Instance()
{
    // Built once, by the first caller; others wait for it.
    static const TOpenSslLibrary library;
    return library;
}

TOpenSslLibrary::TOpenSslLibrary() { m_loaded = Open(); }

// RTLD_NOLOAD: a handle only to a library already in the process, never a fresh copy.
void *TOpenSslLibrary::OpenLoaded(const char *fileName)
{
    void *handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle)
        m_error = QStringLiteral("%1 does not use %2, so server certificates are checked by libcurl alone")
                      .arg(QLatin1String(TCurlLibrary::FileName), QLatin1String(fileName));
    return handle;
}

bool TOpenSslLibrary::Open()
{
    const TCurlLibrary &curl = TCurlLibrary::Instance();
    if (!curl.Loaded()) {
        m_error = curl.Error();
        return false;
    }
    // Never closed: libcurl keeps both loaded for the life of the process anyway.
    void *crypto = OpenLoaded(CryptoFileName);
    void *ssl = crypto ? OpenLoaded(SslFileName) : nullptr;
    if (!ssl)
        return false;
    QString &e = m_error;
    const char *c = CryptoFileName;
    const char *s = SslFileName;
    return LateLibrary::resolve(crypto, c, "CRYPTO_get_ex_new_index", CryptoGetExNewIndex, e)
           && LateLibrary::resolve(crypto, c, "i2d_X509", I2dX509, e)
           && LateLibrary::resolve(crypto, c, "X509_STORE_CTX_get_ex_data", StoreCtxGetExData, e)
           && LateLibrary::resolve(crypto, c, "X509_STORE_CTX_get0_cert", StoreCtxGet0Cert, e)
           && LateLibrary::resolve(ssl, s, "SSL_CTX_set_ex_data", CtxSetExData, e)
           && LateLibrary::resolve(ssl, s, "SSL_CTX_get_ex_data", CtxGetExData, e)
           && LateLibrary::resolve(ssl, s, "SSL_CTX_set_verify", CtxSetVerify, e)
           && LateLibrary::resolve(ssl, s, "SSL_get_ex_data_X509_STORE_CTX_idx", GetExDataStoreCtxIdx, e)
           && LateLibrary::resolve(ssl, s, "SSL_get_SSL_CTX", GetSslCtx, e);
}
