/*
 * Builds the list of volumes: the kernel's block devices first, then the images, split by their
 * partition table where one is found. Each candidate passes through describeVolume, which needs
 * path, offset and size set, fills in raw defaults, lets The Sleuth Kit detect the file system and
 * then completes the record from boot sector or superblock bytes. The small helpers decode on-disk
 * fields, sysfs files and the mount table. What only the running system knows, such as the mount
 * point and whether the medium is removable, is added by listDrives.
 */
#include "recovery/engine/Drives.h"

#include "recovery/engine/HeldDescriptors.h"

#include "recovery/engine/Source.h"
#include "recovery/engine/Tsk.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace engine {
namespace {

uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t le64(const uint8_t *p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

// Trailing blanks and zeros are padding in on-disk labels, so they go first: an 11-byte "DATA"
// followed by seven blanks becomes "DATA". At most N - 1 bytes are copied into the zeroed field,
// so the text is cut if need be and stays terminated.
template <size_t N>
void setText(char (&field)[N], std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// The digits are a minimum width: 0x1A2B with 8 digits gives "00001A2B", and a wider value is not
// cut.
std::string hexUpper(uint64_t value, int digits)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(value));
    return buf;
}

// Gives the first line without its newline, or an empty string when the file cannot be opened;
// callers then see a size of 0 or a flag that is not "1".
std::string readSmallFile(const std::string &path)
{
    std::ifstream in(path);
    std::string s;
    std::getline(in, s);
    return s;
}

// Mount points by device number, from the kernel's table for this process.
std::map<dev_t, std::pair<std::string, bool>> mountTable()
{
    std::map<dev_t, std::pair<std::string, bool>> result;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, majmin, root, mountPoint, options;
        fields >> id >> parent >> majmin >> root >> mountPoint >> options;
        unsigned maj = 0, min = 0;
        if (std::sscanf(majmin.c_str(), "%u:%u", &maj, &min) != 2)
            continue;
        // Unescape the octal sequences the kernel uses for blanks and the like.
        std::string mp;
        // A blank in a mount point arrives as \040, and octal 40 is 32, the code of a blank. The
        // path must be decoded here, since statvfs later takes it as it is.
        for (size_t i = 0; i < mountPoint.size(); ++i) {
            if (mountPoint[i] == '\\' && i + 3 < mountPoint.size() + 0 && i + 3 <= mountPoint.size()) {
                mp += char(std::stoi(mountPoint.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                mp += mountPoint[i];
            }
        }
        // Built the same way as the st_rdev of a device node, which listDrives looks up. The first
        // line for a device wins, so a later mount of the same device does not replace it.
        const dev_t dev = makedev(maj, min);
        if (!result.count(dev))
            result[dev] = {mp, options.rfind("ro", 0) == 0};
    }
    return result;
}

// Called by the block walk once per block; ptr is the caller's int64_t counter.
TSK_WALK_RET_ENUM countBlock(const TSK_FS_BLOCK *, void *ptr)
{
    ++*static_cast<int64_t *>(ptr);
    return TSK_WALK_CONT;
}

std::string utf16ToUtf8(const uint8_t *p, size_t bytes)
{
    std::string out;
    // Takes two bytes at a time, low byte first, and drops an odd last one.
    for (size_t k = 0; k + 1 < bytes; k += 2) {
        const unsigned c = le16(p + k);
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800) {
            // Two bytes for codes below 0x800: 0x00E9 becomes C3 A9.
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else {
            // Three bytes for the rest: 0x20AC becomes E2 82 AC.
            out += char(0xE0 | c >> 12);
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string ntfsLabel(TSK_FS_INFO *fs)
{
    TskFile file(tsk_fs_file_open_meta(fs, nullptr, 3)); // $Volume
    if (!file)
        return {};
    const int n = tsk_fs_file_attr_getsize(file.get());
    for (int i = 0; i < n; ++i) {
        const TSK_FS_ATTR *attr = tsk_fs_file_attr_get_idx(file.get(), i);
        // Only a resident attribute has its content in rd.buf, so others must be passed over
        // before the buffer is used.
        if (!attr || attr->type != TSK_FS_ATTR_TYPE_NTFS_VNAME || !(attr->flags & TSK_FS_ATTR_RES))
            continue;
        return utf16ToUtf8(attr->rd.buf, std::min<size_t>(attr->rd.buf_size, size_t(attr->size)));
    }
    return {};
}

// exFAT keeps its label in a root-folder entry (type 0x83: character count, then UTF-16).
std::string exfatLabel(Source &src, const uint8_t *boot)
{
    // Both sizes are stored as shifts. They come straight from the disk, so they are capped: a
    // sector at 4096 bytes, a cluster at 32 MB, which also keeps the position computed below
    // within 64 bits.
    const int sectorShift = std::min<int>(boot[108], 12),
              clusterShift = sectorShift + std::min<int>(boot[109], 25 - sectorShift);
    const uint32_t root = le32(boot + 96);
    if (root < 2)
        return {};
    // Clusters are numbered from 2 and start at the cluster heap, whose offset is given in
    // sectors. With 512-byte sectors, 4096-byte clusters, a heap at sector 4096 and root cluster
    // 5, this is 2097152 + 3 * 4096 = 2109440.
    const int64_t at = (int64_t(le32(boot + 88)) << sectorShift) + (int64_t(root - 2) << clusterShift);
    uint8_t dir[4096] = {};
    const int64_t n = src.readAt(at, dir, std::min<int64_t>(sizeof dir, int64_t(1) << clusterShift));
    // Entries are 32 bytes long and a zero type ends the folder. Only the root's first cluster is
    // searched, up to 4096 bytes; a failed read gives a negative n and so no label. The cap of 11
    // characters keeps the text inside its entry.
    for (int64_t e = 0; e + 32 <= n && dir[e] != 0; e += 32)
        if (dir[e] == 0x83)
            return utf16ToUtf8(dir + e + 2, 2 * std::min<size_t>(dir[e + 1], 11));
    return {};
}

} // namespace

void describeVolume(Drive &drive)
{
    TDriveRecord &r = drive.record;
    // These defaults come first because both early returns below leave the record as it is: a
    // drive that cannot be opened or has no known file system is still listed as RAW.
    r.Letter = '?';
    r.TotalSize = drive.size;
    r.Offset = drive.offset;
    r.BytesPerSector = 512;
    r.SectorsPerCluster = 1;
    r.BytesPerCluster = 512;
    setText(r.FileSystem, "RAW");
    setText(r.Path, drive.path);

    Source src;
    if (!src.open(drive.path, drive.offset, drive.size, nullptr))
        return;
    r.MediaState = DRIVE_STATE_READY;

    // Zeroed beforehand, so a short or failed read leaves zeros in the fields decoded below rather
    // than stray memory.
    uint8_t boot[4096] = {};
    src.readAt(0, boot, sizeof boot);
    uint8_t super[2048] = {};
    src.readAt(1024, super, sizeof super);

    TskAllocationLimit limit(drive.size);
    TskImg img = openTskImage(drive.path);
    // Declared after img and therefore destroyed before it, as the file system reads through the
    // image it was opened on.
    TskFs fs(img ? tsk_fs_open_img(img.get(), drive.offset, TSK_FS_TYPE_DETECT) : nullptr);
    tsk_error_reset();
    if (!fs)
        return;

    const TSK_FS_TYPE_ENUM type = fs->ftype;
    std::string name = tsk_fs_type_toname(type) ? tsk_fs_type_toname(type) : "RAW";
    r.BytesPerCluster = int32_t(fs->block_size);
    r.BytesPerSector = int32_t(fs->dev_bsize ? fs->dev_bsize : 512);
    // Negative means not known yet; a branch that finds the figure on disk spares the block walk
    // below.
    int64_t freeBytes = -1;
    std::string label, serialText;
    uint64_t serial = 0;
    uint32_t flags = 0;

    // The library's FAT test also matches exFAT, whose boot sector has a different layout, so
    // exFAT is kept out here and gets its own branch.
    if (TSK_FS_TYPE_ISFAT(type) && type != TSK_FS_TYPE_EXFAT) {
        const bool fat32 = type == TSK_FS_TYPE_FAT32;
        name = fat32 ? "FAT32" : type == TSK_FS_TYPE_FAT12 ? "FAT12" : "FAT16";
        r.BytesPerSector = le16(boot + 11);
        r.SectorsPerCluster = boot[13];
        r.BytesPerCluster = r.BytesPerSector * r.SectorsPerCluster;
        // The extended boot record starts at 36 on FAT12 and FAT16 but at 64 on FAT32, whose
        // longer parameter block comes first. From there on the layout is the same: serial number
        // at 3, label at 7.
        const uint8_t *ext = boot + (fat32 ? 64 : 36);
        serial = le32(ext + 3);
        label.assign(reinterpret_cast<const char *>(ext + 7), 11);
        // "NO NAME" is the filler written when a volume has no label, so it is not shown as one.
        if (label.rfind("NO NAME", 0) == 0)
            label.clear();
        serialText = hexUpper(serial, 8);
        std::memcpy(r.OemId, boot + 3, 8);
        flags = FS_CASE_PRESERVED_NAMES | FS_UNICODE_ON_DISK;
    } else if (type == TSK_FS_TYPE_EXFAT) {
        name = "exFAT";
        // Stored as powers of two: 9 and 3 mean 512-byte sectors and 8 of them per cluster, 4096
        // bytes.
        r.BytesPerSector = 1 << std::min<int>(boot[108], 12);
        r.SectorsPerCluster = 1 << std::min<int>(boot[109], 25);
        r.BytesPerCluster = r.BytesPerSector * r.SectorsPerCluster;
        serial = le32(boot + 100);
        serialText = hexUpper(serial, 8);
        std::memcpy(r.OemId, boot + 3, 8);
        label = exfatLabel(src, boot);
        flags = FS_CASE_PRESERVED_NAMES | FS_UNICODE_ON_DISK;
    } else if (TSK_FS_TYPE_ISNTFS(type)) {
        name = "NTFS";
        r.BytesPerSector = le16(boot + 11);
        r.BytesPerCluster = int32_t(fs->block_size);
        // Derived from the library's cluster size, 4096 / 512 = 8 for instance; a sector size of
        // zero in the boot sector must not reach the division.
        r.SectorsPerCluster = r.BytesPerSector ? r.BytesPerCluster / r.BytesPerSector : 0;
        serial = le64(boot + 0x48);
        serialText = hexUpper(serial, 16);
        std::memcpy(r.OemId, boot + 3, 8);
        label = ntfsLabel(fs.get());
        flags = FS_CASE_SENSITIVE_SEARCH | FS_CASE_PRESERVED_NAMES | FS_UNICODE_ON_DISK | FS_PERSISTENT_ACLS
                | FS_FILE_COMPRESSION | FS_VOLUME_QUOTAS | FS_SUPPORTS_SPARSE_FILES
                | FS_SUPPORTS_REPARSE_POINTS | FS_SUPPORTS_OBJECT_IDS | FS_FILE_ENCRYPTION | FS_NAMED_STREAMS
                | FS_SUPPORTS_HARD_LINKS | FS_SUPPORTS_EXTENDED_ATTRIBUTES;
    } else if (TSK_FS_TYPE_ISEXT(type)) {
        name = type == TSK_FS_TYPE_EXT4 ? "Ext4" : type == TSK_FS_TYPE_EXT3 ? "Ext3" : "Ext2";
        r.BytesPerSector = 512;
        r.SectorsPerCluster = r.BytesPerCluster / 512;
        // The volume's UUID: its first 8 bytes, high byte first, make the numeric serial, while
        // the text keeps all 16 as 32 hex digits.
        const uint8_t *uuid = super + 0x68;
        serial = 0;
        for (int i = 0; i < 8; ++i)
            serial = serial << 8 | uuid[i];
        for (int i = 0; i < 16; ++i)
            serialText += hexUpper(uuid[i], 2);
        label.assign(reinterpret_cast<const char *>(super + 0x78), 16);
        // Cuts the name at its first zero byte; setText alone would strip only trailing ones and
        // keep whatever follows a zero in the middle.
        label = label.c_str();
        freeBytes = int64_t(le32(super + 12)) * r.BytesPerCluster;
        flags = FS_CASE_SENSITIVE_SEARCH | FS_CASE_PRESERVED_NAMES | FS_UNICODE_ON_DISK | FS_PERSISTENT_ACLS
                | FS_SUPPORTS_SPARSE_FILES | FS_SUPPORTS_REPARSE_POINTS | FS_SUPPORTS_HARD_LINKS
                | FS_SUPPORTS_EXTENDED_ATTRIBUTES;
    } else if (TSK_FS_TYPE_ISHFS(type)) {
        name = "HFS+";
        r.SectorsPerCluster = r.BytesPerCluster / 512;
        flags = FS_CASE_PRESERVED_NAMES | FS_UNICODE_ON_DISK | FS_PERSISTENT_ACLS | FS_FILE_COMPRESSION
                | FS_NAMED_STREAMS | FS_SUPPORTS_HARD_LINKS | FS_SUPPORTS_EXTENDED_ATTRIBUTES;
    } else if (TSK_FS_TYPE_ISISO9660(type)) {
        name = "ISO9660";
        r.SectorsPerCluster = r.BytesPerCluster / 512;
        flags = FS_CASE_PRESERVED_NAMES | FS_UNICODE_ON_DISK | FS_READ_ONLY_VOLUME;
    } else {
        r.SectorsPerCluster = r.BytesPerCluster / 512;
        flags = FS_CASE_SENSITIVE_SEARCH | FS_CASE_PRESERVED_NAMES;
    }

    // Counting visits every unallocated block, so it is limited to 16777216 blocks, which is 64 GB
    // at 4 KB each. Larger volumes without a stored figure keep -1, which becomes 0 below. AONLY
    // asks for addresses only, so block contents are not loaded.
    if (freeBytes < 0 && fs->block_count <= (int64_t(1) << 24)) {
        int64_t unalloc = 0;
        tsk_fs_block_walk(
            fs.get(), fs->first_block, fs->last_block,
            TSK_FS_BLOCK_WALK_FLAG_ENUM(TSK_FS_BLOCK_WALK_FLAG_UNALLOC | TSK_FS_BLOCK_WALK_FLAG_AONLY),
            countBlock, &unalloc);
        tsk_error_reset();
        freeBytes = unalloc * int64_t(fs->block_size);
    }
    r.FreeSize = std::max<int64_t>(0, freeBytes);
    r.SerialNumber = int64_t(serial);
    r.FileSystemFlags = flags;
    setText(r.FileSystem, name);
    setText(r.Label, label);
    setText(r.SerialText, serialText);
}

std::vector<Drive> listDrives(const std::vector<std::string> &images, bool listDevices,
                              const std::function<void(int)> &examined)
{
    std::vector<Drive> drives;
    // Index is the position in the list, so it is set right before the push. Describing leaves
    // IsImage, Removable and MountPoint alone, which is why callers can fill them in beforehand.
    auto add = [&](Drive d) {
        describeVolume(d);
        d.record.Index = int32_t(drives.size());
        drives.push_back(std::move(d));
        if (examined)
            examined(int(drives.size()) - 1);
    };

    if (listDevices) {
        const auto mounts = mountTable();
        std::vector<std::string> names;
        if (DIR *dir = opendir("/sys/class/block")) {
            while (dirent *e = readdir(dir))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            closedir(dir);
        }
        // readdir promises no order; sorting gives the same devices the same indexes on each run.
        std::sort(names.begin(), names.end());
        for (const std::string &n : names) {
            const std::string sys = "/sys/class/block/" + n;
            if (n.rfind("loop", 0) == 0 || n.rfind("ram", 0) == 0 || n.rfind("zram", 0) == 0)
                continue;
            // sysfs gives this attribute to partitions only, so its presence tells them from whole
            // disks.
            const bool partition = access((sys + "/partition").c_str(), F_OK) == 0;
            if (!partition) {
                // A whole disk is listed only when it has no partitions.
                bool hasParts = false;
                for (const std::string &m : names)
                    hasParts |= m != n && m.rfind(n, 0) == 0
                                && access(("/sys/class/block/" + m + "/partition").c_str(), F_OK) == 0;
                if (hasParts)
                    continue;
            }
            const std::string dev = "/dev/" + n;
            // A device reached through a descriptor handed over is listed with the images below; one
            // the user cannot read is listed as not ready, so that the wizard can say what is missing.
            if (isHeld(dev))
                continue;
            Drive d;
            d.path = dev;
            // sysfs counts in units of 512 bytes whatever the device's own sector size: 2048 means
            // 1 MB. A reader without a medium reports 0 and is passed over.
            d.size = std::atoll(readSmallFile(sys + "/size").c_str()) * 512;
            if (d.size <= 0)
                continue;
            std::string removable = readSmallFile(sys + "/removable");
            // A partition has no such attribute of its own. The sysfs entry is a link into the
            // device tree, so ".." leads to the disk that holds the partition.
            if (partition)
                removable = readSmallFile(sys + "/../removable");
            d.record.Removable = removable == "1";
            struct stat st
            {
            };
            // st_rdev is the number of the device the node stands for, st_dev would be that of the
            // file system holding /dev.
            if (stat(dev.c_str(), &st) == 0) {
                auto it = mounts.find(st.st_rdev);
                if (it != mounts.end()) {
                    std::snprintf(d.record.MountPoint, sizeof d.record.MountPoint, "%s",
                                  it->second.first.c_str());
                }
            }
            add(std::move(d));
            // d has been moved from, so the record is completed in the list itself. For a mounted
            // volume the kernel's figure, the space open to ordinary users, replaces the one
            // describeVolume worked out.
            Drive &last = drives.back();
            if (last.record.MountPoint[0]) {
                struct statvfs vfs
                {
                };
                if (statvfs(last.record.MountPoint, &vfs) == 0)
                    last.record.FreeSize = int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
            }
        }
    }

    for (const std::string &image : images) {
        const int64_t imageSize = sizeOfDrive(image);
        if (imageSize < 0)
            continue;
        // The list can also name block devices, which go through the same partition search but are
        // not marked as images.
        const int32_t isImage = isBlockDevice(image) ? 0 : 1;
        TskAllocationLimit limit(imageSize);
        TskImg img = openTskImage(image);
        TskVs vs(img ? tsk_vs_open(img.get(), 0, TSK_VS_TYPE_DETECT) : nullptr);
        tsk_error_reset();
        bool any = false;
        if (vs) {
            for (TSK_PNUM_T i = 0; i < vs->part_count; ++i) {
                const TSK_VS_PART_INFO *part = tsk_vs_part_get(vs.get(), i);
                // The table also yields entries for gaps and for the partition table itself; only
                // allocated ones hold volumes.
                if (!part || !(part->flags & TSK_VS_PART_FLAG_ALLOC))
                    continue;
                Drive d;
                d.path = image;
                d.offset = int64_t(part->start) * vs->block_size;
                // Cut to what the image really holds: a 4 MB partition starting at 1 MB in a 3 MB
                // image is listed with 2 MB, and one that starts past the end is dropped.
                d.size = std::min<int64_t>(int64_t(part->len) * vs->block_size,
                                           std::max<int64_t>(0, imageSize - d.offset));
                if (d.size <= 0)
                    continue;
                d.record.IsImage = isImage;
                add(std::move(d));
                any = true;
            }
        }
        // Reached without a partition table, and also when none of its entries was usable: the
        // whole image is then taken as one volume at offset 0.
        if (!any) {
            Drive d;
            d.path = image;
            d.size = imageSize;
            d.record.IsImage = isImage;
            add(std::move(d));
        }
    }
    return drives;
}

} // namespace engine
