// Feeds arbitrary bytes to the settings-script reader. Besides memory errors it checks two
// promises: a rejected script names its line, and every value an accepted script sets
// survives being written back as a REGEDIT4 script and read again.
#include "backup/config/RegistryScript.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<TRegistryScriptOp> ops;
    QString error;
    if (!ParseRegistryScript(input, &ops, &error)) {
        if (!error.startsWith(QLatin1String("line ")) || !ops.isEmpty())
            std::abort();
        return 0;
    }

    QByteArray script = "REGEDIT4\r\n";
    QList<const TRegistryScriptOp *> written;
    for (const TRegistryScriptOp &op : std::as_const(ops)) {
        QByteArray line;
        if (op.kind != TRegistryScriptOp::SetValue || op.key.contains(QLatin1Char('\n'))
            || !FormatRegistryValueLine(op.value, &line))
            continue;
        script += "\r\n[HKEY_CURRENT_USER\\" + op.key.toUtf8() + "]\r\n" + line + "\r\n";
        written.append(&op);
    }
    QList<TRegistryScriptOp> again;
    if (!ParseRegistryScript(script, &again, &error)) {
        std::fprintf(stderr, "written script rejected: %s\n%s\n", qPrintable(error), script.constData());
        std::abort();
    }
    qsizetype next = 0;
    for (const TRegistryScriptOp &op : std::as_const(again)) {
        if (op.kind == TRegistryScriptOp::CreateKey)
            continue;
        if (next >= written.size())
            std::abort();
        const TRegistryScriptOp &before = *written.at(next++);
        // An expandable text is written as a quoted text, which reads back as a plain one.
        const uint32_t type = before.value.type == platform::RegExpandSz && op.value.type == platform::RegSz
                                  ? uint32_t(platform::RegSz)
                                  : before.value.type;
        if (op.kind != TRegistryScriptOp::SetValue || op.key != before.key
            || op.value.name != before.value.name || op.value.type != type
            || op.value.data != before.value.data) {
            std::fprintf(stderr, "value changed: [%s] \"%s\" %u %s -> [%s] \"%s\" %u %s\n",
                         qPrintable(before.key), qPrintable(before.value.name), before.value.type,
                         before.value.data.toHex().constData(), qPrintable(op.key), qPrintable(op.value.name),
                         op.value.type, op.value.data.toHex().constData());
            std::abort();
        }
    }
    if (next != written.size())
        std::abort();
    return 0;
}
