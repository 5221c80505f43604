// brackenholdctl list: one line per task in collection order, tab-separated: the ID, then the
// six task-list columns (name, type, last run, next run, source, destination).
#include "CtlCommand.h"

#include "backup/config/SafeRegistry.h"
#include "backup/tasks/MainData.h"
#include "platform/RegistryStore.h"

#include <cstdio>

namespace {

// Tabs and line breaks inside a field would break the line format.
QString field(QString text)
{
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

int RunCtlList(const QStringList &args)
{
    if (!args.isEmpty()) {
        std::fprintf(stderr, "Usage: brackenholdctl [--registry FILE] list\n");
        return 2;
    }
    platform::RegistryStore store;
    if (store.isDamaged())
        return ReportDamagedStore(store, false);
    if (!store.isOpen()) {
        std::fprintf(stderr, "brackenholdctl: cannot open the settings store %s: %s\n",
                     qPrintable(store.path()), qPrintable(store.errorString()));
        return 1;
    }
    TSafeRegistry reg(&store);
    TMainData data(&reg);
    data.LoadAll(TMainData::Remembering::OnRequest); // nothing is saved
    // A list read from a damaged file would leave tasks out without a word.
    if (store.isDamaged())
        return ReportDamagedStore(store, false);
    for (const auto &t : data.Tasks()) {
        const QStringList fields = {t->ID,
                                    t->Name,
                                    t->TypeCaption(),
                                    t->LastRunCaption(),
                                    t->NextRunCaption(),
                                    t->SourceCaption(),
                                    t->DestinationCaption()};
        QStringList clean;
        for (const QString &f : fields)
            clean << field(f);
        std::fputs(clean.join(QLatin1Char('\t')).toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
