#include "platform/RegistryStore.h"

#include "platform/PrivateFiles.h"
#include "platform/RegistryKeyValues.h"
#include "platform/RegistryMemoryTree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <sqlite3.h>

#include <cstdio>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

namespace {

std::mutex g_pathMutex;
QString g_explicitPath;

// Store files found damaged in this process, by path: SQLite's diagnosis and where the file
// was kept aside (empty until then). Every connection to such a file stops writing.
struct Damage
{
    QString diagnosis;
    QString aside;
};
std::mutex g_damageMutex;
QHash<QString, Damage> g_damaged;

bool isDamageCode(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Prepared statements, finalized with the connection. Not copied: a copy would finalize a
// statement twice, and overwriting one would leave it unfinalized, which keeps the connection
// from closing (and its log from being folded into the file).
struct Stmt
{
    sqlite3_stmt *s = nullptr;
    Stmt() = default;
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    ~Stmt() { finalize(); }
    void finalize()
    {
        sqlite3_finalize(s);
        s = nullptr;
    }
};

const char *const kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  lname TEXT NOT NULL,"
    "  UNIQUE(parent, lname));"
    // The values of a key, in creation order, as one record (RegistryKeyValues::record).
    "CREATE TABLE IF NOT EXISTS keyvals("
    "  key INTEGER PRIMARY KEY,"
    "  data BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v INTEGER NOT NULL);";

// The schema's version, kept in the file's user_version once the tables are made and the
// values migrated: a store that has it opens without taking the write lock.
constexpr int kSchemaVersion = 2;

// Values stay cached between transactions up to about this many bytes; beyond it the cache is
// written out (inside a write transaction) and emptied, which bounds the memory of a huge save.
std::atomic<qsizetype> g_cacheLimit{32 << 20};

} // namespace

struct RegistryStore::Impl
{
    QString path;
    sqlite3 *db = nullptr;
    std::unique_ptr<RegistryMemoryTree> mem; // a MemoryOnly store: no database
    QString error;
    int depth = 0;       // transaction nesting
    bool failed = false; // an inner rollback doomed the outer transaction
    sqlite3_int64 dataVersion = -1;
    // Lower-case normalized key path -> key id. Dropped whenever another connection may
    // have changed the tree (data_version), on delete and on rollback.
    QHash<QString, sqlite3_int64> keyCache;
    // The same ids by the key text exactly as callers pass it, which skips normalizing and
    // lower-casing on the hot path (a save writes hundreds of values to one key).
    QHash<QString, sqlite3_int64> rawKeyCache;
    // The last key text resolved and its id: consecutive writes to one key skip the hash.
    QString lastKey;
    sqlite3_int64 lastKeyId = -1;

    // Values by key id, read on first use. Entries changed inside the running write
    // transaction are marked dirty and written when it commits; every entry is dropped
    // together with the key-id caches.
    std::unordered_map<sqlite3_int64, std::unique_ptr<RegistryKeyValues>> valCache;
    qsizetype cachedBytes = 0; // footprint of valCache's entries, roughly
    RegistryKeyValues *lastVals = nullptr;
    sqlite3_int64 lastValsId = -1;

    // Keys made by this connection since keyCache was last emptied: every sub-key they have
    // is in keyCache, so a sub-key missing there needs no database look-up.
    std::unordered_set<sqlite3_int64> complete;

    void dropKeyCache()
    {
        keyCache.clear();
        complete.clear();
        rawKeyCache.clear();
        lastKey.clear();
        lastKeyId = -1;
        dropValCache();
    }

    void dropValCache()
    {
        valCache.clear();
        cachedBytes = 0;
        lastVals = nullptr;
        lastValsId = -1;
    }

    void forgetVals(sqlite3_int64 id)
    {
        if (auto it = valCache.find(id); it != valCache.end()) {
            cachedBytes -= it->second->footprint();
            valCache.erase(it);
        }
        lastVals = nullptr;
        lastValsId = -1;
    }

    Stmt selKey, insKey, selVals, putVals, delVals, listKeys, dataVer;

    // Statements must be finalized before the connection closes.
    void closeStatements()
    {
        for (Stmt *st : {&selKey, &insKey, &selVals, &putVals, &delVals, &listKeys, &dataVer})
            st->finalize();
    }

    bool prepare(Stmt &st, const char *sql)
    {
        if (st.s)
            return true;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st.s, nullptr) != SQLITE_OK) {
            setError();
            return false;
        }
        return true;
    }

    void setError()
    {
        error = QString::fromUtf8(sqlite3_errmsg(db));
        noteDamage(sqlite3_extended_errcode(db));
    }

    // Remembers, process-wide, that SQLite called the file damaged. From then on nothing is
    // written to it, not even the log's pages at close.
    void noteDamage(int rc)
    {
        if (!isDamageCode(rc))
            return;
        const QString diagnosis = QString::fromUtf8(sqlite3_errstr(rc));
        if (db)
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        std::lock_guard<std::mutex> lock(g_damageMutex);
        if (!g_damaged.contains(path))
            g_damaged.insert(path, Damage{diagnosis, QString()});
    }

    // A step's result: a damaged file is noted; true for SQLITE_ROW and SQLITE_DONE.
    int step(sqlite3_stmt *st)
    {
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            setError();
        return rc;
    }

    bool exec(const char *sql)
    {
        char *msg = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
        if (rc != SQLITE_OK) {
            error = QString::fromUtf8(msg ? msg : "SQLite error");
            sqlite3_free(msg);
            noteDamage(sqlite3_extended_errcode(db));
            return false;
        }
        return true;
    }

    void checkExternalChanges()
    {
        if (depth > 0 || !prepare(dataVer, "PRAGMA data_version"))
            return;
        sqlite3_reset(dataVer.s);
        if (step(dataVer.s) == SQLITE_ROW) {
            const sqlite3_int64 v = sqlite3_column_int64(dataVer.s, 0);
            if (v != dataVersion) {
                dropKeyCache();
                dataVersion = v;
            }
        }
        sqlite3_reset(dataVer.s);
    }

    // Writes the record of one key (none when it has no values).
    bool writeVals(sqlite3_int64 id, RegistryKeyValues &kv)
    {
        Stmt &st = kv.size() ? putVals : delVals;
        if (!prepare(st, kv.size() ? "INSERT OR REPLACE INTO keyvals(key, data) VALUES(?,?)"
                                   : "DELETE FROM keyvals WHERE key=?"))
            return false;
        sqlite3_bind_int64(st.s, 1, id);
        if (kv.size()) {
            const QByteArray &record = kv.record();
            sqlite3_bind_blob(st.s, 2, record.constData(), int(record.size()), SQLITE_STATIC);
        }
        const int rc = sqlite3_step(st.s);
        sqlite3_reset(st.s);
        if (rc != SQLITE_DONE) {
            setError();
            return false;
        }
        kv.dirty = false;
        return true;
    }

    bool flushVals()
    {
        // In id order: records then go in at the end of the table, and its pages fill up.
        std::vector<std::pair<sqlite3_int64, RegistryKeyValues *>> dirty;
        for (auto &[id, kv] : valCache) {
            if (kv->dirty)
                dirty.emplace_back(id, kv.get());
        }
        std::sort(dirty.begin(), dirty.end());
        for (auto [id, kv] : dirty) {
            if (!writeVals(id, *kv))
                return false;
        }
        return true;
    }

    // Keeps the cache bounded. Inside a write transaction the changes are written first (they
    // stay part of it); false when that fails.
    bool trimCache()
    {
        if (cachedBytes <= g_cacheLimit.load(std::memory_order_relaxed))
            return true;
        if (!flushVals())
            return false;
        dropValCache();
        return true;
    }

    // The values of key `id` (which must exist); `fresh` says the key was just made, so no
    // record can exist yet. Null on a database error.
    RegistryKeyValues *vals(sqlite3_int64 id, bool fresh = false)
    {
        if (id == lastValsId && lastVals)
            return lastVals;
        auto it = valCache.find(id);
        if (it == valCache.end()) {
            if (!trimCache())
                return nullptr;
            auto kv = std::make_unique<RegistryKeyValues>();
            if (!fresh) {
                if (!prepare(selVals, "SELECT data FROM keyvals WHERE key=?"))
                    return nullptr;
                sqlite3_bind_int64(selVals.s, 1, id);
                const int rc = step(selVals.s);
                if (rc == SQLITE_ROW) {
                    // A damaged record keeps what could be read; the next save rewrites it.
                    kv->load(static_cast<const char *>(sqlite3_column_blob(selVals.s, 0)),
                             sqlite3_column_bytes(selVals.s, 0));
                } else if (rc != SQLITE_DONE) {
                    setError();
                    sqlite3_reset(selVals.s);
                    return nullptr;
                }
                sqlite3_reset(selVals.s);
            }
            cachedBytes += kv->footprint();
            it = valCache.emplace(id, std::move(kv)).first;
        }
        lastValsId = id;
        lastVals = it->second.get();
        return lastVals;
    }

    // Finds (and with `create`, makes) the key; returns 0 for the root, -1 when missing.
    // `created` is set when this call made the key itself.
    sqlite3_int64 resolve(const QString &key, bool create, bool *created = nullptr)
    {
        if (lastKeyId >= 0 && key.size() == lastKey.size()
            && (key.constData() == lastKey.constData() || key == lastKey))
            return lastKeyId;
        sqlite3_int64 id;
        if (auto it = rawKeyCache.constFind(key); it != rawKeyCache.constEnd()) {
            id = it.value();
        } else {
            id = resolveSlow(key, create, created);
            if (id < 0)
                return id;
            rawKeyCache.insert(key, id);
        }
        lastKey = key;
        lastKeyId = id;
        return id;
    }

    sqlite3_int64 resolveSlow(const QString &key, bool create, bool *created)
    {
        const QString norm = RegistryStore::normalizeKey(key);
        if (norm.isEmpty())
            return 0;
        const QString lower = RegistryStore::foldName(norm);
        if (auto it = keyCache.constFind(lower); it != keyCache.constEnd())
            return it.value();
        if (lower.size() == norm.size()) {
            // Start below the deepest key known (usually the parent): one look-up, not one per level.
            sqlite3_int64 id = 0;
            qsizetype start = 0;
            for (qsizetype cut = lower.size(); (cut = lower.lastIndexOf(QLatin1Char('\\'), cut - 1)) > 0;) {
                if (auto it = keyCache.constFind(lower.left(cut)); it != keyCache.constEnd()) {
                    id = it.value();
                    start = cut + 1;
                    break;
                }
            }
            while (start <= lower.size()) {
                qsizetype end = lower.indexOf(QLatin1Char('\\'), start);
                if (end < 0)
                    end = lower.size();
                id = child(id, norm.mid(start, end - start), lower.mid(start, end - start), create, created);
                if (id < 0)
                    return -1;
                keyCache.insert(lower.left(end), id);
                start = end + 1;
            }
            return id;
        }
        const QStringList parts = norm.split(QLatin1Char('\\'));
        sqlite3_int64 id = 0;
        QString prefix;
        for (const QString &part : parts) {
            const QString lpart = RegistryStore::foldName(part);
            prefix = prefix.isEmpty() ? lpart : prefix + QLatin1Char('\\') + lpart;
            if (auto it = keyCache.constFind(prefix); it != keyCache.constEnd()) {
                id = it.value();
                continue;
            }
            id = child(id, part, lpart, create, created);
            if (id < 0)
                return -1;
            keyCache.insert(prefix, id);
        }
        return id;
    }

    // The id of the sub-key `name` (lower-case `lname`) of `parent`, made when `create`;
    // -1 when missing. `created` tells whether this call made it.
    sqlite3_int64 child(sqlite3_int64 parent, const QString &name, const QString &lname, bool create,
                        bool *created)
    {
        const QByteArray l = lname.toUtf8();
        sqlite3_int64 found = -1;
        if (!complete.count(parent)) {
            if (!prepare(selKey, "SELECT id FROM keys WHERE parent=? AND lname=?"))
                return -1;
            sqlite3_bind_int64(selKey.s, 1, parent);
            sqlite3_bind_text(selKey.s, 2, l.constData(), int(l.size()), SQLITE_STATIC);
            if (step(selKey.s) == SQLITE_ROW)
                found = sqlite3_column_int64(selKey.s, 0);
            sqlite3_reset(selKey.s);
        }
        if (created)
            *created = false;
        if (found >= 0 || !create)
            return found;
        if (!prepare(insKey, "INSERT INTO keys(parent, name, lname) VALUES(?,?,?)"))
            return -1;
        const QByteArray n = name.toUtf8();
        sqlite3_bind_int64(insKey.s, 1, parent);
        sqlite3_bind_text(insKey.s, 2, n.constData(), int(n.size()), SQLITE_STATIC);
        sqlite3_bind_text(insKey.s, 3, l.constData(), int(l.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(insKey.s);
        sqlite3_reset(insKey.s);
        if (rc != SQLITE_DONE) {
            setError();
            return -1;
        }
        if (created)
            *created = true;
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        complete.insert(id);
        return id;
    }

    // Whether the file holds the tables and format of this version (read without a lock).
    bool schemaCurrent()
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) != SQLITE_OK) {
            setError();
            return false;
        }
        const bool current = step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == kSchemaVersion;
        sqlite3_finalize(st);
        return current;
    }

    // Moves the values of a store written with one row per value (the first file format)
    // into one record per key, keeping each key's creation order.
    bool migrateValueRows()
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='vals'", -1, &st,
                               nullptr)
            != SQLITE_OK) {
            setError();
            return false;
        }
        const bool old = step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
        if (!old)
            return true;
        if (sqlite3_prepare_v2(db, "SELECT key, name, type, data FROM vals ORDER BY key, seq", -1, &st,
                               nullptr)
            != SQLITE_OK) {
            setError();
            return false;
        }
        bool ok = true;
        sqlite3_int64 current = -1;
        RegistryKeyValues kv;
        int rc;
        while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            const sqlite3_int64 key = sqlite3_column_int64(st, 0);
            if (key != current) {
                ok = current < 0 || writeVals(current, kv);
                kv = RegistryKeyValues();
                current = key;
            }
            kv.set(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))),
                   uint32_t(sqlite3_column_int64(st, 2)),
                   static_cast<const char *>(sqlite3_column_blob(st, 3)), sqlite3_column_bytes(st, 3));
        }
        if (ok && rc != SQLITE_DONE) {
            setError();
            ok = false;
        }
        sqlite3_finalize(st);
        return ok && (current < 0 || writeVals(current, kv))
               && exec("DROP TABLE vals; DELETE FROM meta WHERE k='seq'");
    }
};
QString RegistryStore::defaultPath()
{
    {
        std::lock_guard<std::mutex> lock(g_pathMutex);
        if (!g_explicitPath.isEmpty())
            return g_explicitPath;
    }
    const QString env = qEnvironmentVariable("ZELVANTO_REGISTRY");
    if (!env.isEmpty())
        return env;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QLatin1String("/.config");
    return config + QLatin1String("/zelvanto/registry.db");
}

RegistryStore &RegistryStore::threadDefault()
{
    thread_local std::unique_ptr<RegistryStore> store;
    const QString path = defaultPath();
    if (!store || store->path() != path)
        store = std::make_unique<RegistryStore>(path);
    return *store;
}

void RegistryStore::setDefaultPath(const QString &path)
{
    std::lock_guard<std::mutex> lock(g_pathMutex);
    g_explicitPath = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

void RegistryStore::setValueCacheLimit(qsizetype values) { g_cacheLimit = values; }

QString RegistryStore::normalizeKey(const QString &key)
{
    // Most paths arrive normalized already, or with only a leading separator: not rebuilt.
    const QLatin1Char sep('\\');
    qsizetype first = 0, last = key.size();
    while (first < last && key[first] == sep)
        ++first;
    while (last > first && key[last - 1] == sep)
        --last;
    if (!QStringView(key).sliced(first, last - first).contains(QLatin1String("\\\\")))
        return first == 0 && last == key.size() ? key : key.sliced(first, last - first);
    const QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

QString RegistryStore::foldName(const QString &name)
{
    QString out = name;
    QChar *c = out.data();
    for (qsizetype i = 0, n = out.size(); i < n; ++i) {
        const char16_t u = c[i].unicode();
        if (u >= 0x80)
            return name.toLower();
        if (u >= 'A' && u <= 'Z')
            c[i] = QChar(char16_t(u + 32));
    }
    return out;
}

RegistryStore::RegistryStore(const QString &path)
    : d(std::make_unique<Impl>())
{
    d->path = path;
    const QFileInfo fi(path);
    // ":memory:" and the like name no file: there is no folder to make for them.
    const bool inMemory = path.startsWith(QLatin1Char(':'));
    if (!inMemory && !QDir().mkpath(fi.absolutePath())) {
        d->error = QStringLiteral("Cannot create the folder %1").arg(fi.absolutePath());
        return;
    }
    // The store holds passwords: it is the user's alone, and so are its -wal and -shm files,
    // which SQLite creates with the store's own mode.
    if (!inMemory) {
        PrivateFiles::prepare(path);
        PrivateFiles::restrictPath(path + QLatin1String("-wal"));
        PrivateFiles::restrictPath(path + QLatin1String("-shm"));
    }
    if (sqlite3_open_v2(path.toUtf8().constData(), &d->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        d->error =
            d->db ? QString::fromUtf8(sqlite3_errmsg(d->db)) : QStringLiteral("Cannot open %1").arg(path);
        sqlite3_close(d->db);
        d->db = nullptr;
        return;
    }
    sqlite3_busy_timeout(d->db, 15000);
    // WAL: readers never block the writer; a killed writer leaves the last committed state.
    // A modest page cache: a large save spills its pages into the log early instead of holding
    // them all, which costs less than the fresh memory they would take.
    if (!d->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=-8192; PRAGMA "
                 "temp_store=MEMORY;")
        || (!d->schemaCurrent()
            && (!d->exec("BEGIN IMMEDIATE") || !d->exec(kSchema) || !d->migrateValueRows()
                || !d->exec(
                    QByteArray("PRAGMA user_version=" + QByteArray::number(kSchemaVersion)).constData())
                || !d->exec("COMMIT")))) {
        const QString first = d->error; // the cause, not what the clean-up says
        if (!sqlite3_get_autocommit(d->db))
            d->exec("ROLLBACK");
        d->error = isDamaged() ? damageReport() : first;
        d->closeStatements();
        sqlite3_close(d->db);
        d->db = nullptr;
    }
}

RegistryStore::RegistryStore(MemoryOnlyTag)
    : d(std::make_unique<Impl>())
{
    d->path = QStringLiteral(":memory:");
    d->mem = std::make_unique<RegistryMemoryTree>();
}

const RegistryMemoryTree *RegistryStore::memoryTree() const { return d->mem.get(); }

RegistryStore::~RegistryStore()
{
    if (d->db) {
        if (d->depth > 0)
            d->exec("ROLLBACK");
        d->closeStatements();
        sqlite3_close(d->db);
    }
}

bool RegistryStore::isOpen() const { return d->db != nullptr || d->mem != nullptr; }
QString RegistryStore::path() const { return d->path; }
QString RegistryStore::errorString() const { return d->error; }

bool RegistryStore::keyExists(const QString &key)
{
    if (d->mem)
        return d->mem->keyExists(key);
    if (!d->db)
        return false;
    d->checkExternalChanges();
    return d->resolve(key, false) >= 0;
}

bool RegistryStore::createKey(const QString &key)
{
    if (d->mem) {
        d->mem->createKey(key);
        return true;
    }
    if (!d->db)
        return false;
    RegistryTransaction tx(*this);
    if (!tx.isOpen())
        return false;
    bool created = false;
    const sqlite3_int64 id = d->resolve(key, true, &created);
    if (id < 0)
        return false;
    // A key just made has no values: spare the first write the look-up of its record.
    if (created && !d->vals(id, true))
        return false;
    return tx.commit();
}

bool RegistryStore::deleteKey(const QString &key)
{
    if (!d->db && !d->mem)
        return false;
    if (normalizeKey(key).isEmpty()) {
        d->error = QStringLiteral("The root key cannot be deleted");
        return false;
    }
    if (d->mem) {
        if (d->mem->deleteKey(key))
            return true;
        d->error = QStringLiteral("The key does not exist");
        return false;
    }
    RegistryTransaction tx(*this);
    if (!tx.isOpen())
        return false;
    const sqlite3_int64 id = d->resolve(key, false);
    if (id < 0) {
        d->error = QStringLiteral("The key does not exist");
        return false;
    }
    sqlite3_stmt *st = nullptr;
    const char *sql =
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id) "
        "SELECT id FROM sub";
    QList<sqlite3_int64> ids;
    if (sqlite3_prepare_v2(d->db, sql, -1, &st, nullptr) != SQLITE_OK) {
        d->setError();
        return false;
    }
    sqlite3_bind_int64(st, 1, id);
    while (d->step(st) == SQLITE_ROW)
        ids.append(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_stmt *dv = nullptr, *dk = nullptr;
    sqlite3_prepare_v2(d->db, "DELETE FROM keyvals WHERE key=?", -1, &dv, nullptr);
    sqlite3_prepare_v2(d->db, "DELETE FROM keys WHERE id=?", -1, &dk, nullptr);
    bool ok = dv && dk;
    for (sqlite3_int64 k : ids) {
        if (!ok)
            break;
        d->forgetVals(k);
        sqlite3_bind_int64(dv, 1, k);
        sqlite3_bind_int64(dk, 1, k);
        ok = sqlite3_step(dv) == SQLITE_DONE && sqlite3_step(dk) == SQLITE_DONE;
        sqlite3_reset(dv);
        sqlite3_reset(dk);
    }
    if (!ok)
        d->setError();
    sqlite3_finalize(dv);
    sqlite3_finalize(dk);
    // Forget the ids of the branch; the rest of the caches (changes included) stays valid.
    const std::unordered_set<sqlite3_int64> gone(ids.cbegin(), ids.cend());
    const auto isGone = [&](const auto &it) { return gone.count(it.value()) > 0; };
    d->keyCache.removeIf(isGone);
    d->rawKeyCache.removeIf(isGone);
    for (sqlite3_int64 k : ids)
        d->complete.erase(k);
    d->lastKey.clear();
    d->lastKeyId = -1;
    return ok && tx.commit();
}

QStringList RegistryStore::subKeys(const QString &key)
{
    if (d->mem)
        return d->mem->subKeys(key);
    QStringList out;
    if (!d->db)
        return out;
    d->checkExternalChanges();
    const sqlite3_int64 id = d->resolve(key, false);
    if (id < 0 || !d->prepare(d->listKeys, "SELECT name FROM keys WHERE parent=? ORDER BY id"))
        return out;
    sqlite3_bind_int64(d->listKeys.s, 1, id);
    while (d->step(d->listKeys.s) == SQLITE_ROW)
        out.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(d->listKeys.s, 0))));
    sqlite3_reset(d->listKeys.s);
    return out;
}

QList<RegValue> RegistryStore::values(const QString &key)
{
    if (d->mem) {
        const RegistryKeyValues *kv = d->mem->values(key);
        return kv ? kv->list() : QList<RegValue>();
    }
    if (!d->db)
        return {};
    d->checkExternalChanges();
    const sqlite3_int64 id = d->resolve(key, false);
    if (id < 0)
        return {};
    const RegistryKeyValues *kv = d->vals(id);
    return kv ? kv->list() : QList<RegValue>();
}

QStringList RegistryStore::valueNames(const QString &key)
{
    QStringList out;
    const QList<RegValue> all = values(key);
    out.reserve(all.size());
    for (const RegValue &v : all)
        out.append(v.name);
    return out;
}

bool RegistryStore::valueExists(const QString &key, const QString &name)
{
    return value(key, name).has_value();
}

std::optional<RegValue> RegistryStore::value(const QString &key, const QString &name)
{
    if (d->mem) {
        const RegistryKeyValues *kv = d->mem->values(key);
        return kv ? kv->find(name) : std::nullopt;
    }
    if (!d->db)
        return std::nullopt;
    d->checkExternalChanges();
    const sqlite3_int64 id = d->resolve(key, false);
    const RegistryKeyValues *kv = id >= 0 ? d->vals(id) : nullptr;
    return kv ? kv->find(name) : std::nullopt;
}

template <typename Apply>
bool RegistryStore::modify(const QString &key, Apply apply)
{
    if (d->mem) {
        apply(d->mem->writableValues(key));
        return true;
    }
    if (!d->db)
        return false;
    RegistryTransaction tx(*this);
    if (!tx.isOpen())
        return false;
    bool created = false;
    const sqlite3_int64 id = d->resolve(key, true, &created);
    if (id < 0)
        return false;
    RegistryKeyValues *kv = d->vals(id, created);
    if (!kv)
        return false;
    const qsizetype before = kv->footprint();
    apply(*kv);
    d->cachedBytes += kv->footprint() - before;
    return tx.commit();
}

bool RegistryStore::setValue(const QString &key, const QString &name, uint32_t type, const QByteArray &data)
{
    return modify(key, [&](RegistryKeyValues &kv) { kv.set(name, type, data.constData(), data.size()); });
}

bool RegistryStore::setValue(const QString &key, const QString &name, uint32_t type, const char *data,
                             qsizetype size)
{
    return modify(key, [&](RegistryKeyValues &kv) { kv.set(name, type, data, size); });
}

bool RegistryStore::setText(const QString &key, const QString &name, uint32_t type, QStringView text)
{
    return modify(key, [&](RegistryKeyValues &kv) { kv.setText(name, type, text); });
}

bool RegistryStore::deleteValue(const QString &key, const QString &name)
{
    if (d->mem) {
        if (d->mem->keyExists(key) && d->mem->writableValues(key).remove(name))
            return true;
        d->error = QStringLiteral("The value does not exist");
        return false;
    }
    if (!d->db)
        return false;
    RegistryTransaction tx(*this);
    if (!tx.isOpen())
        return false;
    const sqlite3_int64 id = d->resolve(key, false);
    RegistryKeyValues *kv = id >= 0 ? d->vals(id) : nullptr;
    if (!kv) {
        if (id >= 0 && d->error.isEmpty())
            d->error = QStringLiteral("The value does not exist");
        return false;
    }
    const qsizetype before = kv->footprint();
    if (!kv->remove(name)) {
        d->error = QStringLiteral("The value does not exist");
        return false;
    }
    d->cachedBytes += kv->footprint() - before;
    return tx.commit();
}

bool RegistryStore::isDamaged() const
{
    std::lock_guard<std::mutex> lock(g_damageMutex);
    return g_damaged.contains(d->path);
}

QString RegistryStore::damageReport() const
{
    std::lock_guard<std::mutex> lock(g_damageMutex);
    const auto it = g_damaged.constFind(d->path);
    if (it == g_damaged.constEnd())
        return QString();
    QString text = QStringLiteral("the settings store %1 is damaged: %2").arg(d->path, it->diagnosis);
    if (!it->aside.isEmpty())
        text += QStringLiteral("; it was kept aside as %1 and a new store is made at the next start")
                    .arg(it->aside);
    return text;
}

bool RegistryStore::keepDamagedAside()
{
    std::lock_guard<std::mutex> lock(g_damageMutex);
    const auto it = g_damaged.find(d->path);
    if (it == g_damaged.end())
        return false;
    if (!it->aside.isEmpty())
        return true;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = d->path + QLatin1String(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = d->path + QLatin1String(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    // rename() moves the file as it is: not a byte of it changes.
    if (::rename(QFile::encodeName(d->path).constData(), QFile::encodeName(aside).constData()) != 0)
        return false;
    for (const char *suffix : {"-wal", "-shm"})
        ::rename(QFile::encodeName(d->path + QLatin1String(suffix)).constData(),
                 QFile::encodeName(aside + QLatin1String(suffix)).constData());
    it->aside = aside;
    return true;
}

bool RegistryStore::checkIntegrity(QString *diagnosis)
{
    if (d->mem)
        return true;
    if (!d->db) {
        if (diagnosis)
            *diagnosis = d->error;
        return false;
    }
    sqlite3_stmt *st = nullptr;
    QStringList problems;
    int rc = sqlite3_prepare_v2(d->db, "PRAGMA integrity_check", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const QString line =
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            if (line != QLatin1String("ok"))
                problems << line;
        }
    }
    if (rc != SQLITE_DONE) {
        d->setError();
        if (problems.isEmpty())
            problems << d->error;
    }
    sqlite3_finalize(st);
    if (problems.isEmpty())
        return true;
    if (!isDamaged()) {
        std::lock_guard<std::mutex> lock(g_damageMutex);
        g_damaged.insert(d->path, Damage{QStringLiteral("database disk image is malformed"), QString()});
        sqlite3_db_config(d->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    if (diagnosis)
        *diagnosis = problems.join(QLatin1String("; "));
    return false;
}

bool RegistryStore::beginTransaction(bool write)
{
    if (d->mem) {
        if (d->depth++ == 0) {
            d->failed = false;
            d->mem->save();
        }
        return true;
    }
    if (!d->db)
        return false;
    if (write && isDamaged()) {
        // Never written over: the file goes aside, as it is, for whoever wants to rescue it.
        keepDamagedAside();
        d->error = damageReport();
        return false;
    }
    if (d->depth == 0) {
        if (!d->exec(write ? "BEGIN IMMEDIATE" : "BEGIN"))
            return false;
        d->failed = false;
        // Under the write lock: drop cached key ids if another writer committed meanwhile.
        d->checkExternalChanges();
    }
    ++d->depth;
    return true;
}

bool RegistryStore::commit()
{
    if (d->mem) {
        if (d->depth == 0)
            return false;
        if (--d->depth > 0)
            return !d->failed;
        if (d->failed) {
            d->mem->restore();
            return false;
        }
        d->mem->dropSaved();
        return true;
    }
    if (!d->db || d->depth == 0)
        return false;
    if (--d->depth > 0)
        return !d->failed;
    if (d->failed || isDamaged() || !d->flushVals()) {
        d->exec("ROLLBACK");
        d->dropKeyCache();
        return false;
    }
    if (!d->exec("COMMIT")) {
        d->exec("ROLLBACK");
        d->dropKeyCache();
        return false;
    }
    d->trimCache();
    return true;
}

void RegistryStore::rollback()
{
    if (d->mem) {
        if (d->depth == 0)
            return;
        if (--d->depth > 0)
            d->failed = true;
        else
            d->mem->restore();
        return;
    }
    if (!d->db || d->depth == 0)
        return;
    if (--d->depth > 0) {
        d->failed = true;
        return;
    }
    d->exec("ROLLBACK");
    d->dropKeyCache();
}

} // namespace platform
