// brackenholdctl trust-certificate ID FINGERPRINT: trusts, for one task, the FTP server's TLS
// certificate with that SHA-256 fingerprint (as a refused run logged it), instead of the
// system's certificate authorities. "none" in place of the fingerprint removes the pin.
// Exit status: 0 done, 1 the store could not be read or written, 2 wrong usage or unknown ID.
#include "CtlCommand.h"
#include "CtlSession.h"

#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"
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
        std::fprintf(stderr,
                     "brackenholdctl: %s is not a SHA-256 fingerprint (32 bytes in hex, such as AB:CD:...)\n",
                     qPrintable(args[1]));
        std::fputs(Usage, stderr);
        return 2;
    }
    TCtlSession session;
    TTask *task = session.Find(args[0]);
    if (!task)
        return session.ExitCode();
    task->DestFTP.TlsPinnedCertificate = pin;
    if (const int rc = session.Save())
        return rc;
    if (pin.isEmpty())
        std::printf("Task %s trusts FTP servers vouched for by the system's certificate authorities.\n",
                    qPrintable(task->ID));
    else
        std::printf("Task %s trusts the FTP server certificate with the SHA-256 fingerprint %s.\n",
                    qPrintable(task->ID), qPrintable(pin));
    return 0;
}
