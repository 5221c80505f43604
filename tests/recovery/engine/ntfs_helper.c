/* Fills an NTFS image without mounting it. Reads commands from stdin, one per line:
 *   mkdir /path      put SOURCE /path      rm /path
 * Paths are absolute inside the volume; the parent folder must exist. */
#include <errno.h>
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/dir.h>
#include <ntfs-3g/inode.h>
#include <ntfs-3g/types.h>
#include <ntfs-3g/unistr.h>
#include <ntfs-3g/volume.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

/* Applies tab-separated commands from standard input to an NTFS volume through libntfs-3g, making
   or deleting entries with no kernel mount. main holds the volume open for the whole run and
   passes it to create or removePath; both use split to part the last name from its parent folder
   and then look that folder up. A failed command is reported and counted, and later ones still
   run. */
static int split(const char *path, char *parent, const char **name)
{
    const char *slash = strrchr(path, '/');
    if (!slash)
        return -1;
    size_t n = (size_t)(slash - path);
    memcpy(parent, path, n);
    /* For "/a/b" n is 2 and the parent becomes "/a". For "/a" n is 0, so the terminator goes to
       index 1 and leaves index 0 for the root slash. */
    parent[n ? n : 1] = 0;
    if (!n)
        parent[0] = '/';
    *name = slash + 1;
    return 0;
}

static int create(ntfs_volume *vol, const char *path, mode_t type, const char *source)
{
    char parent[4096];
    const char *name;
    if (split(path, parent, &name))
        return -1;
    ntfs_inode *dir = ntfs_pathname_to_inode(vol, NULL, parent);
    if (!dir)
        return -1;
    ntfschar *uname = NULL;
    int len = ntfs_mbstoucs(name, &uname);
    /* A path that ends in a slash leaves an empty name, which is refused here. */
    if (len <= 0) {
        ntfs_inode_close(dir);
        return -1;
    }
    ntfs_inode *ni = ntfs_create(dir, 0, uname, (u8)len, type);
    free(uname);
    if (!ni) {
        ntfs_inode_close(dir);
        return -1;
    }
    int rc = 0;
    if (source) {
        FILE *f = fopen(source, "rb");
        ntfs_attr *na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
        if (!f || !na) {
            rc = -1;
        } else {
            char buf[65536];
            size_t n;
            s64 pos = 0;
            while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
                /* A short write counts as a failure; the file stays on the volume with what was
                   written so far. */
                if (ntfs_attr_pwrite(na, pos, (s64)n, buf) != (s64)n) {
                    rc = -1;
                    break;
                }
                pos += (s64)n;
            }
        }
        if (na)
            ntfs_attr_close(na);
        if (f)
            fclose(f);
    }
    /* The new inode must be closed while dir is still open, because this call updates the file's
       entry in that folder. */
    ntfs_inode_close_in_dir(ni, dir);
    ntfs_inode_close(dir);
    return rc;
}

static int removePath(ntfs_volume *vol, const char *path)
{
    char parent[4096];
    const char *name;
    if (split(path, parent, &name))
        return -1;
    ntfs_inode *dir = ntfs_pathname_to_inode(vol, NULL, parent);
    if (!dir)
        return -1;
    u64 ref = ntfs_inode_lookup_by_mbsname(dir, name);
    /* A missing name comes back as all ones. MREF strips the sequence number from a found
       reference. */
    ntfs_inode *ni = ref == (u64)-1 ? NULL : ntfs_inode_open(vol, MREF(ref));
    if (!ni) {
        ntfs_inode_close(dir);
        return -1;
    }
    ntfschar *uname = NULL;
    int len = ntfs_mbstoucs(name, &uname);
    /* ntfs_delete closes both inodes even when it fails, so neither may be closed again after it. */
    int rc = ntfs_delete(vol, path, ni, dir, uname, (u8)len);
    free(uname);
    return rc;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s IMAGE < commands\n", argv[0]);
        return 2;
    }
    ntfs_volume *vol = ntfs_mount(argv[1], 0);
    if (!vol) {
        perror("ntfs_mount");
        return 1;
    }
    char line[9000];
    int failures = 0;
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\n")] = 0;
        /* Tabs separate the fields, so a path may contain spaces. */
        char *cmd = strtok(line, "\t");
        char *a = strtok(NULL, "\t");
        char *b = strtok(NULL, "\t");
        int rc = -1;
        if (cmd && a && !strcmp(cmd, "mkdir"))
            rc = create(vol, a, S_IFDIR, NULL);
        else if (cmd && a && b && !strcmp(cmd, "put"))
            rc = create(vol, b, S_IFREG, a);
        else if (cmd && a && !strcmp(cmd, "rm"))
            rc = removePath(vol, a);
        if (rc) {
            fprintf(stderr, "failed: %s %s: %s\n", cmd ? cmd : "", a ? a : "", strerror(errno));
            ++failures;
        }
    }
    ntfs_umount(vol, FALSE);
    return failures ? 1 : 0;
}
