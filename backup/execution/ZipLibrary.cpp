/*
 * Binds libzip's functions at run time and keeps the outcome for the life of the process. The
 * first Instance() call runs the constructor, which opens the library and then fills the function
 * pointers through ResolveAll. Both steps share m_error for the reason of a failure, and callers
 * must see Loaded() return true before they call through a pointer.
 */
#include "backup/execution/ZipLibrary.h"

#include "platform/LateLibrary.h"

using platform::LateLibrary;

const TZipLibrary &TZipLibrary::Instance()
{
    // Built once, by the first caller; others wait for it.
    static const TZipLibrary library;
    return library;
}

TZipLibrary::TZipLibrary()
{
    // Never closed: the pointers are used for as long as the process runs.
    void *handle = LateLibrary::open(FileName, m_error);
    // A null handle skips ResolveAll. A failure is final for this process, since the static
    // instance is not built again.
    m_loaded = handle && ResolveAll(handle);
}

// The chain stops at the first function that fails to resolve: if zip_dir_add is missing, Open is
// already set but FileAdd and the rest stay null. One non-null pointer therefore does not prove a
// usable library.
bool TZipLibrary::ResolveAll(void *handle)
{
    QString &e = m_error;
    const char *f = FileName;
    return LateLibrary::resolve(handle, f, "zip_open", Open, e)
           && LateLibrary::resolve(handle, f, "zip_close", Close, e)
           && LateLibrary::resolve(handle, f, "zip_discard", Discard, e)
           && LateLibrary::resolve(handle, f, "zip_set_archive_comment", SetArchiveComment, e)
           && LateLibrary::resolve(handle, f, "zip_dir_add", DirAdd, e)
           && LateLibrary::resolve(handle, f, "zip_file_add", FileAdd, e)
           && LateLibrary::resolve(handle, f, "zip_source_file", SourceFile, e)
           && LateLibrary::resolve(handle, f, "zip_source_free", SourceFree, e)
           && LateLibrary::resolve(handle, f, "zip_set_file_compression", SetFileCompression, e)
           && LateLibrary::resolve(handle, f, "zip_file_set_encryption", FileSetEncryption, e)
           && LateLibrary::resolve(handle, f, "zip_register_progress_callback_with_state",
                                   RegisterProgressCallbackWithState, e)
           && LateLibrary::resolve(handle, f, "zip_register_cancel_callback_with_state",
                                   RegisterCancelCallbackWithState, e)
           && LateLibrary::resolve(handle, f, "zip_get_error", GetError, e)
           && LateLibrary::resolve(handle, f, "zip_error_clear", ErrorClear, e)
           && LateLibrary::resolve(handle, f, "zip_strerror", Strerror, e)
           && LateLibrary::resolve(handle, f, "zip_error_init_with_code", ErrorInitWithCode, e)
           && LateLibrary::resolve(handle, f, "zip_error_strerror", ErrorStrerror, e)
           && LateLibrary::resolve(handle, f, "zip_error_fini", ErrorFini, e)
           && LateLibrary::resolve(handle, f, "zip_libzip_version", LibzipVersion, e);
}

QString TZipLibrary::Version() const
{
    // LibzipVersion is resolved last, so after any earlier failure it is still null and must not
    // be called.
    const char *version = m_loaded ? LibzipVersion() : nullptr;
    return version ? QString::fromLatin1(version) : QStringLiteral("unavailable");
}
