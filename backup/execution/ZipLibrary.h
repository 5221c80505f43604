#pragma once
// libzip, loaded when the first ZIP archive is written (or the About box asks its version)
// instead of being linked: only ZIP tasks need it, and it brings bzip2, OpenSSL's libcrypto
// and their dependencies into every start of every program.
//
// The library is opened once per process (thread-safe). <zip.h> still gives the types and
// constants; the functions are called through the pointers here.

#include <QString>

#include <zip.h>

class TZipLibrary
{
public:
    // The file opened, found by the dynamic loader's usual search.
    static constexpr const char *FileName = "libzip.so.4";

    // The library of this process, loaded on the first call.
    static const TZipLibrary &Instance();

    // False when the library could not be opened or lacks a function; Error() then says why,
    // naming the file.
    bool Loaded() const { return m_loaded; }
    QString Error() const { return m_error; }
    // The version libzip reports, or "unavailable" when it is not loaded.
    QString Version() const;

    decltype(&zip_open) Open = nullptr;
    decltype(&zip_close) Close = nullptr;
    decltype(&zip_discard) Discard = nullptr;
    decltype(&zip_set_archive_comment) SetArchiveComment = nullptr;
    decltype(&zip_dir_add) DirAdd = nullptr;
    decltype(&zip_file_add) FileAdd = nullptr;
    decltype(&zip_source_file) SourceFile = nullptr;
    decltype(&zip_source_free) SourceFree = nullptr;
    decltype(&zip_set_file_compression) SetFileCompression = nullptr;
    decltype(&zip_file_set_encryption) FileSetEncryption = nullptr;
    decltype(&zip_register_progress_callback_with_state) RegisterProgressCallbackWithState = nullptr;
    decltype(&zip_register_cancel_callback_with_state) RegisterCancelCallbackWithState = nullptr;
    decltype(&zip_get_error) GetError = nullptr;
    decltype(&zip_error_clear) ErrorClear = nullptr;
    decltype(&zip_strerror) Strerror = nullptr;
    decltype(&zip_error_init_with_code) ErrorInitWithCode = nullptr;
    decltype(&zip_error_strerror) ErrorStrerror = nullptr;
    decltype(&zip_error_fini) ErrorFini = nullptr;
    decltype(&zip_libzip_version) LibzipVersion = nullptr;

    TZipLibrary(const TZipLibrary &) = delete;
    TZipLibrary &operator=(const TZipLibrary &) = delete;

private:
    TZipLibrary();
    bool ResolveAll(void *handle);

    bool m_loaded = false;
    QString m_error;
};
