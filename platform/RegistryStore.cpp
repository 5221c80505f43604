#include "platform/RegistryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <sqlite3.h>

#include <mutex>

namespace platform {

namespace {

std::mutex g_pathMutex;
QString g_explicitPath;

// Prepared statements, finalized with the connection.
struct Stmt
{
    sqlite3_stmt *s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

const char *const kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  lname TEXT NOT NULL,"
    "  UNIQUE(parent, lname));"
    // Values are clustered by key (one B-tree); seq keeps the creation order.
    "CREATE TABLE IF NOT EXISTS vals("
    "  key INTEGER NOT NULL,"
    "  lname TEXT NOT NULL,"
    "  name TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  seq INTEGER NOT NULL,"
    "  PRIMARY KEY(key, lname)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO meta(k, v) VALUES('seq', 0);";

// Lower-cased UTF-8 of a name; plain ASCII (nearly every name) skips QString's Unicode path.
QByteArray lowerUtf8(const QString &s)
{
    const qsizetype n = s.size();
    QByteArray out(n, Qt::Uninitialized);
    const QChar *in = s.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i].unicode();
        if (c >= 0x80)
            return s.toLower().toUtf8();
        out[i] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return out;
}

} // namespace

struct RegistryStore::Impl
{
    QString path;
    sqlite3 *db = nullptr;
    QString error;
    int depth = 0;           // transaction nesting
    bool failed = false;     // an inner rollback doomed the outer transaction
    sqlite3_int64 dataVersion = -1;
    // Lower-case normalized key path -> key id. Dropped whenever another connection may
    // have changed the tree (data_version), on delete and on rollback.
    QHash<QString, sqlite3_int64> keyCache;
    // The same ids by the key text exactly as callers pass it, which skips normalizing and
    // lower-casing on the hot path (a save writes hundreds of values to one key).
    QHash<QString, sqlite3_int64> rawKeyCache;

    void dropKeyCache()
    {
        keyCache.clear();
        rawKeyCache.clear();
    }

    Stmt selKey, insKey, selVal, upsVal, delVal, listKeys, listVals, dataVer, getSeq, putSeq;
    sqlite3_int64 nextSeq = -1;  // creation counter of values, valid inside a write transaction

    sqlite3_int64 takeSeq()
    {
        if (nextSeq < 0) {
            if (!prepare(getSeq, "SELECT v FROM meta WHERE k='seq'"))
                return 0;
            nextSeq = sqlite3_step(getSeq.s) == SQLITE_ROW ? sqlite3_column_int64(getSeq.s, 0) : 0;
            sqlite3_reset(getSeq.s);
        }
        return ++nextSeq;
    }

    bool storeSeq()
    {
        if (nextSeq < 0)
            return true;
        if (!prepare(putSeq, "UPDATE meta SET v=? WHERE k='seq'"))
            return false;
        sqlite3_bind_int64(putSeq.s, 1, nextSeq);
        const int rc = sqlite3_step(putSeq.s);
        sqlite3_reset(putSeq.s);
        nextSeq = -1;
        return rc == SQLITE_DONE;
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

    void setError() { error = QString::fromUtf8(sqlite3_errmsg(db)); }

    bool exec(const char *sql)
    {
        char *msg = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
            error = QString::fromUtf8(msg ? msg : "SQLite error");
            sqlite3_free(msg);
            return false;
        }
        return true;
    }

    void checkExternalChanges()
    {
        if (depth > 0 || !prepare(dataVer, "PRAGMA data_version"))
            return;
        sqlite3_reset(dataVer.s);
        if (sqlite3_step(dataVer.s) == SQLITE_ROW) {
            const sqlite3_int64 v = sqlite3_column_int64(dataVer.s, 0);
            if (v != dataVersion) {
                dropKeyCache();
                dataVersion = v;
            }
        }
        sqlite3_reset(dataVer.s);
    }

    // Finds (and with `create`, makes) the key; returns 0 for the root, -1 when missing.
    sqlite3_int64 resolve(const QString &key, bool create)
    {
        if (auto it = rawKeyCache.constFind(key); it != rawKeyCache.constEnd())
            return it.value();
        const sqlite3_int64 id = resolveSlow(key, create);
        if (id >= 0)
            rawKeyCache.insert(key, id);
        return id;
    }

    sqlite3_int64 resolveSlow(const QString &key, bool create)
    {
        const QString norm = RegistryStore::normalizeKey(key);
        if (norm.isEmpty())
            return 0;
        const QString lower = norm.toLower();
        if (auto it = keyCache.constFind(lower); it != keyCache.constEnd())
            return it.value();
        const QStringList parts = norm.split(QLatin1Char('\\'));
        sqlite3_int64 id = 0;
        QString prefix;
        for (const QString &part : parts) {
            const QString lpart = QString::fromUtf8(lowerUtf8(part));
            prefix = prefix.isEmpty() ? lpart : prefix + QLatin1Char('\\') + lpart;
            if (auto it = keyCache.constFind(prefix); it != keyCache.constEnd()) {
                id = it.value();
                continue;
            }
            if (!prepare(selKey, "SELECT id FROM keys WHERE parent=? AND lname=?"))
                return -1;
            const QByteArray l = lpart.toUtf8();
            sqlite3_bind_int64(selKey.s, 1, id);
            sqlite3_bind_text(selKey.s, 2, l.constData(), l.size(), SQLITE_TRANSIENT);
            sqlite3_int64 found = -1;
            if (sqlite3_step(selKey.s) == SQLITE_ROW)
                found = sqlite3_column_int64(selKey.s, 0);
            sqlite3_reset(selKey.s);
            if (found < 0) {
                if (!create)
                    return -1;
                if (!prepare(insKey, "INSERT INTO keys(parent, name, lname) VALUES(?,?,?)"))
                    return -1;
                const QByteArray n = part.toUtf8();
                sqlite3_bind_int64(insKey.s, 1, id);
                sqlite3_bind_text(insKey.s, 2, n.constData(), n.size(), SQLITE_TRANSIENT);
                sqlite3_bind_text(insKey.s, 3, l.constData(), l.size(), SQLITE_TRANSIENT);
                const int rc = sqlite3_step(insKey.s);
                sqlite3_reset(insKey.s);
                if (rc != SQLITE_DONE) {
                    setError();
                    return -1;
                }
                found = sqlite3_last_insert_rowid(db);
            }
            id = found;
            keyCache.insert(prefix, id);
        }
        return id;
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

QString RegistryStore::normalizeKey(const QString &key)
{
    const QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

RegistryStore::RegistryStore(const QString &path) : d(std::make_unique<Impl>())
{
    d->path = path;
    const QFileInfo fi(path);
    if (!QDir().mkpath(fi.absolutePath())) {
        d->error = QStringLiteral("Cannot create the folder %1").arg(fi.absolutePath());
        return;
    }
    if (sqlite3_open_v2(path.toUtf8().constData(), &d->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        d->error = d->db ? QString::fromUtf8(sqlite3_errmsg(d->db)) : QStringLiteral("Cannot open %1").arg(path);
        sqlite3_close(d->db);
        d->db = nullptr;
        return;
    }
    sqlite3_busy_timeout(d->db, 15000);
    // WAL: readers never block the writer; a killed writer leaves the last committed state.
    if (!d->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=-32768; PRAGMA temp_store=MEMORY;")
        || !d->exec("BEGIN IMMEDIATE") || !d->exec(kSchema) || !d->exec("COMMIT")) {
        d->exec("ROLLBACK");
        sqlite3_close(d->db);
        d->db = nullptr;
    }
}

RegistryStore::~RegistryStore()
{
    if (d->db) {
        if (d->depth > 0)
            d->exec("ROLLBACK");
        // Statements must be finalized before the connection closes.
        d->selKey = {}, d->insKey = {}, d->selVal = {}, d->upsVal = {}, d->delVal = {};
        d->listKeys = {}, d->listVals = {}, d->dataVer = {}, d->getSeq = {}, d->putSeq = {};
        sqlite3_close(d->db);
    }
}

bool RegistryStore::isOpen() const { return d->db != nullptr; }
QString RegistryStore::path() const { return d->path; }
QString RegistryStore::errorString() const { return d->error; }

bool RegistryStore::keyExists(const QString &key)
{
    if (!d->db)
        return false;
    d->checkExternalChanges();
    return d->resolve(key, false) >= 0;
}

bool RegistryStore::createKey(const QString &key)
{
    if (!d->db)
        return false;
    RegistryTransaction tx(*this);
    if (d->resolve(key, true) < 0)
        return false;
    return tx.commit();
}

bool RegistryStore::deleteKey(const QString &key)
{
    if (!d->db)
        return false;
    if (normalizeKey(key).isEmpty()) {
        d->error = QStringLiteral("The root key cannot be deleted");
        return false;
    }
    RegistryTransaction tx(*this);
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
    while (sqlite3_step(st) == SQLITE_ROW)
        ids.append(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_stmt *dv = nullptr, *dk = nullptr;
    sqlite3_prepare_v2(d->db, "DELETE FROM vals WHERE key=?", -1, &dv, nullptr);
    sqlite3_prepare_v2(d->db, "DELETE FROM keys WHERE id=?", -1, &dk, nullptr);
    bool ok = dv && dk;
    for (sqlite3_int64 k : ids) {
        if (!ok)
            break;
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
    d->dropKeyCache();
    return ok && tx.commit();
}

QStringList RegistryStore::subKeys(const QString &key)
{
    QStringList out;
    if (!d->db)
        return out;
    d->checkExternalChanges();
    const sqlite3_int64 id = d->resolve(key, false);
    if (id < 0 || !d->prepare(d->listKeys, "SELECT name FROM keys WHERE parent=? ORDER BY id"))
        return out;
    sqlite3_bind_int64(d->listKeys.s, 1, id);
    while (sqlite3_step(d->listKeys.s) == SQLITE_ROW)
        out.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(d->listKeys.s, 0))));
    sqlite3_reset(d->listKeys.s);
    return out;
}

QList<RegValue> RegistryStore::values(const QString &key)
{
    QList<RegValue> out;
    if (!d->db)
        return out;
    d->checkExternalChanges();
    const sqlite3_int64 id = d->resolve(key, false);
    if (id < 0 || !d->prepare(d->listVals, "SELECT name, type, data FROM vals WHERE key=? ORDER BY seq"))
        return out;
    sqlite3_bind_int64(d->listVals.s, 1, id);
    while (sqlite3_step(d->listVals.s) == SQLITE_ROW) {
        RegValue v;
        v.name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(d->listVals.s, 0)));
        v.type = static_cast<uint32_t>(sqlite3_column_int64(d->listVals.s, 1));
        v.data = QByteArray(static_cast<const char *>(sqlite3_column_blob(d->listVals.s, 2)),
                            sqlite3_column_bytes(d->listVals.s, 2));
        out.append(v);
    }
    sqlite3_reset(d->listVals.s);
    return out;
}

QStringList RegistryStore::valueNames(const QString &key)
{
    QStringList out;
    for (const RegValue &v : values(key))
        out.append(v.name);
    return out;
}

bool RegistryStore::valueExists(const QString &key, const QString &name)
{
    return value(key, name).has_value();
}

std::optional<RegValue> RegistryStore::value(const QString &key, const QString &name)
{
    if (!d->db)
        return std::nullopt;
    d->checkExternalChanges();
    const sqlite3_int64 id = d->resolve(key, false);
    if (id < 0 || !d->prepare(d->selVal, "SELECT name, type, data FROM vals WHERE key=? AND lname=?"))
        return std::nullopt;
    const QByteArray l = lowerUtf8(name);
    sqlite3_bind_int64(d->selVal.s, 1, id);
    sqlite3_bind_text(d->selVal.s, 2, l.constData(), l.size(), SQLITE_STATIC);
    std::optional<RegValue> out;
    if (sqlite3_step(d->selVal.s) == SQLITE_ROW) {
        RegValue v;
        v.name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(d->selVal.s, 0)));
        v.type = static_cast<uint32_t>(sqlite3_column_int64(d->selVal.s, 1));
        v.data = QByteArray(static_cast<const char *>(sqlite3_column_blob(d->selVal.s, 2)),
                            sqlite3_column_bytes(d->selVal.s, 2));
        out = v;
    }
    sqlite3_reset(d->selVal.s);
    return out;
}

bool RegistryStore::setValue(const QString &key, const QString &name, uint32_t type, const QByteArray &data)
{
    if (!d->db)
        return false;
    RegistryTransaction tx(*this);
    const sqlite3_int64 id = d->resolve(key, true);
    if (id < 0)
        return false;
    if (!d->prepare(d->upsVal, "INSERT INTO vals(key, name, lname, type, data, seq) VALUES(?,?,?,?,?,?) "
                               "ON CONFLICT(key, lname) DO UPDATE SET type=excluded.type, data=excluded.data"))
        return false;
    const QByteArray n = name.toUtf8();
    const QByteArray l = lowerUtf8(name);
    sqlite3_bind_int64(d->upsVal.s, 6, d->takeSeq());
    sqlite3_bind_int64(d->upsVal.s, 1, id);
    // The buffers outlive the step: no copies.
    sqlite3_bind_text(d->upsVal.s, 2, n.constData(), n.size(), SQLITE_STATIC);
    sqlite3_bind_text(d->upsVal.s, 3, l.constData(), l.size(), SQLITE_STATIC);
    sqlite3_bind_int64(d->upsVal.s, 4, type);
    sqlite3_bind_blob(d->upsVal.s, 5, data.constData(), data.size(), SQLITE_STATIC);
    const int rc = sqlite3_step(d->upsVal.s);
    sqlite3_reset(d->upsVal.s);
    if (rc != SQLITE_DONE) {
        d->setError();
        return false;
    }
    return tx.commit();
}

bool RegistryStore::deleteValue(const QString &key, const QString &name)
{
    if (!d->db)
        return false;
    RegistryTransaction tx(*this);
    const sqlite3_int64 id = d->resolve(key, false);
    if (id < 0 || !d->prepare(d->delVal, "DELETE FROM vals WHERE key=? AND lname=?"))
        return false;
    const QByteArray l = lowerUtf8(name);
    sqlite3_bind_int64(d->delVal.s, 1, id);
    sqlite3_bind_text(d->delVal.s, 2, l.constData(), l.size(), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(d->delVal.s);
    sqlite3_reset(d->delVal.s);
    if (rc != SQLITE_DONE) {
        d->setError();
        return false;
    }
    if (sqlite3_changes(d->db) == 0) {
        d->error = QStringLiteral("The value does not exist");
        return false;
    }
    return tx.commit();
}

bool RegistryStore::beginTransaction(bool write)
{
    if (!d->db)
        return false;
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
    if (!d->db || d->depth == 0)
        return false;
    if (--d->depth > 0)
        return !d->failed;
    if (d->failed || !d->storeSeq()) {
        d->exec("ROLLBACK");
        d->dropKeyCache();
        d->nextSeq = -1;
        return false;
    }
    if (!d->exec("COMMIT")) {
        d->exec("ROLLBACK");
        d->dropKeyCache();
        return false;
    }
    return true;
}

void RegistryStore::rollback()
{
    if (!d->db || d->depth == 0)
        return;
    if (--d->depth > 0) {
        d->failed = true;
        return;
    }
    d->exec("ROLLBACK");
    d->dropKeyCache();
    d->nextSeq = -1;
}

} // namespace platform
