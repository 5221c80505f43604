/*
 * Reads label and UUID of a mounted volume, from the superblock if the probe succeeds and
 * otherwise through volumeLabel() and volumeSerial(), and shortens the UUID to a serial.
 */
#include "platform/VolumeIdentity.h"
#include "platform/FileNameCodec.h"

#include <blkid/blkid.h>

namespace platform {

QString shortSerialOf(const QString &uuid, const QString &fsType)
{
    // "ABCD-1234" becomes ABCD1234; for ntfs "3A1C5E0B7D2F4411" gives 7D2F4411. Fewer than 8
    // digits are returned as they are.
    QString hex;
    for (QChar c : uuid)
        if (c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            hex += c.toUpper();
    if (hex.size() < 8)
        return hex;
    // NTFS keeps a 64-bit serial; Windows shows its low 32 bits, the last 8 digits.
    if (fsType == QLatin1String("ntfs") || fsType == QLatin1String("ntfs3")
        || fsType == QLatin1String("fuseblk"))
        return hex.right(8);
    return hex.left(8);
}

VolumeIdentity readVolumeIdentity(const MountedVolume &volume)
{
    VolumeIdentity id;
    QString uuid;
    bool probed = false;
    if (volume.device.startsWith(QLatin1String("/dev/"))) {
        if (blkid_probe pr = blkid_new_probe_from_filename(encodeFileName(volume.device).constData())) {
            blkid_probe_enable_superblocks(pr, 1);
            blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
            // Only 0 means one clear result; nothing found, an ambiguous result or an error leads
            // to the fallback.
            if (blkid_do_safeprobe(pr) == 0) {
                probed = true;
                const char *value = nullptr;
                if (blkid_probe_lookup_value(pr, "LABEL", &value, nullptr) == 0 && value)
                    id.label = QString::fromUtf8(value);
                if (blkid_probe_lookup_value(pr, "UUID", &value, nullptr) == 0 && value)
                    uuid = QString::fromUtf8(value);
            }
            // The looked-up strings belong to the probe, so they were copied into QStrings before
            // it is freed.
            blkid_free_probe(pr);
        }
    }
    if (!probed) {
        id.label = volumeLabel(volume);
        uuid = volumeSerial(volume);
    }
    id.serial = shortSerialOf(uuid, volume.fsType);
    return id;
}

} // namespace platform
