// brackenholdctl trust-certificate ID FINGERPRINT: trusts, for one task, the FTP server's TLS
// certificate with that SHA-256 fingerprint (as a refused run logged it), instead of the
// system's certificate authorities. "none" in place of the fingerprint removes the pin.
// Exit status: 0 done, 1 the store could not be read or written, 2 wrong usage or unknown ID.
#include "CtlCommand.h"

#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
#include "backup/shell/StoreChangeNotice.h"
#include "backup/tasks/CertificateFingerprint.h"
#include "backup/tasks/MainData.h"
#include "platform/RegistryStore.h"

#include <cstdio>

namespace {

const char Usage[] = "Usage: brackenholdctl [--registry FILE] trust-certificate ID SHA256-FINGERPRINT|none\n";

// The pin the words ask for: empty for "none"; null when the text is no fingerprint.
QString PinFrom(const QString &text)
{
    if (text == QLatin1String("none"))
        return QLatin1String("");
    const QString pin = TCertificateFingerprint::Normalize(text);
    return pin.isEmpty() ? QString() : pin;
}

} // namespace

int RunCtlTrust(const QStringList &args)
{
    if (args.size() != 2) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const QString pin = PinFrom(args[1]);
    if (pin.isNull()) {
        std::fprintf(stderr, "brackenholdctl: %s is not a SHA-256 fingerprint (32 bytes in hex, such as AB:CD:...)\n",
                     qPrintable(args[1]));
        std::fputs(Usage, stderr);
        return 2;
    }
    platform::RegistryStore store;
    if (store.isDamaged())
        return ReportDamagedStore(store, true);
    if (!store.isOpen()) {
        std::fprintf(stderr, "brackenholdctl: cannot open the settings store %s: %s\n", qPrintable(store.path()),
                     qPrintable(store.errorString()));
        return 1;
    }
    TSafeRegistry reg(&store);
    TMainData data(&reg);
    data.LoadAll();
    if (store.isDamaged())
        return ReportDamagedStore(store, true);
    TTask *task = data.FindById(args[0]);
    if (!task) {
        std::fprintf(stderr, "brackenholdctl: no task with the ID %s\n", qPrintable(args[0]));
        return 2;
    }
    task->DestFTP.TlsPinnedCertificate = pin;
    if (!data.SaveAll()) {
        std::fprintf(stderr, "brackenholdctl: settings not saved: %s\n", qPrintable(data.ErrorString()));
        return 1;
    }
    QString error;
    if (!NotifyRunningInstanceOfStoreChange(&error))
        std::fprintf(stderr, "brackenholdctl: saved, but the running Brackenhold did not answer (%s); "
                             "it takes the change when it starts again\n", qPrintable(error));
    if (pin.isEmpty())
        std::printf("Task %s trusts FTP servers vouched for by the system's certificate authorities.\n",
                    qPrintable(task->ID));
    else
        std::printf("Task %s trusts the FTP server certificate with the SHA-256 fingerprint %s.\n",
                    qPrintable(task->ID), qPrintable(pin));
    return 0;
}
