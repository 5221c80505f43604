#include "backup/execution/OpenSslLibrary.h"

#include "backup/execution/CurlLibrary.h"

#include <dlfcn.h>

namespace {

template <typename Function>
bool Resolve(void *handle, const char *fileName, const char *name, Function &function, QString &error)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function)
        error = QStringLiteral("%1 lacks the function %2").arg(QLatin1String(fileName), QLatin1String(name));
    return function != nullptr;
}

} // namespace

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
    return Resolve(crypto, c, "CRYPTO_get_ex_new_index", CryptoGetExNewIndex, e)
           && Resolve(crypto, c, "i2d_X509", I2dX509, e)
           && Resolve(crypto, c, "X509_STORE_CTX_get_ex_data", StoreCtxGetExData, e)
           && Resolve(crypto, c, "X509_STORE_CTX_get0_cert", StoreCtxGet0Cert, e)
           && Resolve(ssl, s, "SSL_CTX_set_ex_data", CtxSetExData, e)
           && Resolve(ssl, s, "SSL_CTX_get_ex_data", CtxGetExData, e)
           && Resolve(ssl, s, "SSL_CTX_set_verify", CtxSetVerify, e)
           && Resolve(ssl, s, "SSL_get_ex_data_X509_STORE_CTX_idx", GetExDataStoreCtxIdx, e)
           && Resolve(ssl, s, "SSL_get_SSL_CTX", GetSslCtx, e);
}
