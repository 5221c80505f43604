#pragma once
// The per-user settings store: the HKEY_CURRENT_USER tree kept in an SQLite file that both
// programs share. Key paths are relative to the root and use "\" between key names (a leading
// "\" is allowed); key and value names compare without regard to case and keep the case they
// were written with; sub-keys and values enumerate in creation order. The empty value name
// is the key's unnamed ("default") value.
//
// Several RegistryStore objects (in one process or in several) may use the same file at
// once. Every change runs in a transaction: either one of its own, or the enclosing one
// opened with beginTransaction() (see RegistryTransaction), so a process killed during a save
// leaves either the old or the new content. A connection keeps the values it uses in memory
// (changes reach the file when the outermost transaction commits) and drops them as soon as
// another connection commits.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

class RegistryMemoryTree;

// Registry value types (the Windows numbers; other numbers are kept as raw bytes).
enum RegType : uint32_t {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
    RegMultiSz = 7,
    RegQword = 11,
};

// One stored value. For RegSz and RegExpandSz `data` is the text in UTF-8 (no terminator);
// for RegDword 4 bytes little-endian; for every other type the raw bytes as given.
struct RegValue
{
    QString name;
    uint32_t type = RegNone;
    QByteArray data;

    QString text() const { return QString::fromUtf8(data); }
};

class RegistryStore
{
public:
    // The store file: --registry FILE when the program set it, else $ZELVANTO_REGISTRY,
    // else $XDG_CONFIG_HOME/zelvanto/registry.db.
    static QString defaultPath();
    static void setDefaultPath(const QString &path);

    explicit RegistryStore(const QString &path = defaultPath());
    // A store that lives in memory only, without a database: for rehearsing a save (see
    // TStoredTree). Its path() is ":memory:"; it is never damaged.
    enum MemoryOnlyTag { MemoryOnly };
    explicit RegistryStore(MemoryOnlyTag);
    // The keys of a MemoryOnly store; null for a store file.
    const RegistryMemoryTree *memoryTree() const;

    // This thread's connection to the default store, opened on first use (and reopened when
    // the default path changes). Objects on one thread that use the default store share it,
    // and with it the enclosing transaction.
    static RegistryStore &threadDefault();
    ~RegistryStore();
    RegistryStore(const RegistryStore &) = delete;
    RegistryStore &operator=(const RegistryStore &) = delete;

    bool isOpen() const;
    QString path() const;
    // The text of the last failure (empty when the last operation succeeded).
    QString errorString() const;

    // Whether SQLite found the file damaged (no database, or malformed), through this or any
    // other connection of the process. A damaged store is never written again: a write
    // transaction is refused and first moves the file aside (keepDamagedAside).
    bool isDamaged() const;
    // "the settings store FILE is damaged: DIAGNOSIS", with where the file was kept aside
    // once it was; empty when the store is not known to be damaged.
    QString damageReport() const;
    // Renames a damaged file (and its -wal and -shm) to "FILE.damaged-DATE-TIME", unchanged.
    // True when it is aside (now or before); false when the store is sound or the rename failed.
    bool keepDamagedAside();
    // Runs SQLite's full integrity check. False with its diagnosis when the file is damaged
    // (which marks it damaged, as above) or cannot be opened.
    bool checkIntegrity(QString *diagnosis);

    bool keyExists(const QString &key);
    bool createKey(const QString &key);         // creates missing parents too
    bool deleteKey(const QString &key);         // with every sub-key and value
    QStringList subKeys(const QString &key);    // names as stored, creation order
    QStringList valueNames(const QString &key); // names as stored, creation order

    bool valueExists(const QString &key, const QString &name);
    std::optional<RegValue> value(const QString &key, const QString &name);
    QList<RegValue> values(const QString &key);
    // Creates the key when missing. Replacing a value keeps its place in the enumeration.
    bool setValue(const QString &key, const QString &name, uint32_t type, const QByteArray &data);
    // The same from bytes the caller keeps (a number on the stack): no buffer of its own needed.
    bool setValue(const QString &key, const QString &name, uint32_t type, const char *data, qsizetype size);
    // Text values (RegSz, RegExpandSz) straight from the text, stored as UTF-8.
    bool setText(const QString &key, const QString &name, uint32_t type, QStringView text);
    bool deleteValue(const QString &key, const QString &name);

    // Transactions nest: only the outermost commit writes. A write transaction locks the
    // store for other writers until it ends (they wait, with a busy timeout). A read
    // transaction (write = false) reads one consistent state cheaply and must enclose no
    // writes: use it around loads.
    bool beginTransaction(bool write = true);
    bool commit();
    void rollback();

    static QString normalizeKey(const QString &key); // "\A\\B\" -> "A\B"
    // Key and value names as compared (case ignored): lower-case, with plain ASCII (nearly
    // every name) spared QString's Unicode path.
    static QString foldName(const QString &name);

    // Each connection keeps the values it read or wrote in memory, up to about this many bytes
    // (process-wide setting); a larger save writes its changes early, inside its transaction.
    static void setValueCacheLimit(qsizetype bytes);

private:
    template <typename Apply>
    bool modify(const QString &key, Apply apply);

    struct Impl;
    std::unique_ptr<Impl> d;
};

// Scoped transaction: commits in commit(), rolls back when destroyed uncommitted.
class RegistryTransaction
{
public:
    enum Mode { Write, Read };
    explicit RegistryTransaction(RegistryStore &store, Mode mode = Write)
        : m_store(store)
        , m_open(store.beginTransaction(mode == Write))
    {
    }
    ~RegistryTransaction()
    {
        if (m_open)
            m_store.rollback();
    }
    bool isOpen() const { return m_open; }
    bool commit()
    {
        if (!m_open)
            return false;
        m_open = false;
        return m_store.commit();
    }

private:
    RegistryStore &m_store;
    bool m_open;
};

} // namespace platform
