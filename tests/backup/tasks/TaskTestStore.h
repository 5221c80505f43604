#pragma once
// A private settings store in a temporary folder for one test object, so tests never touch
// the user's store and start empty.

#include "backup/config/SafeRegistry.h"
#include "platform/RegistryStore.h"

#include <QTemporaryDir>

#include <memory>

class TaskTestStore
{
public:
    TaskTestStore()
    {
        const QString path = m_dir.filePath(QStringLiteral("registry.db"));
        platform::RegistryStore::setDefaultPath(path);
        m_store = std::make_unique<platform::RegistryStore>(path);
        m_reg = std::make_unique<TSafeRegistry>(m_store.get());
    }
    platform::RegistryStore &Store() { return *m_store; }
    TSafeRegistry &Reg() { return *m_reg; }
    QString Dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<platform::RegistryStore> m_store;
    std::unique_ptr<TSafeRegistry> m_reg;
};
