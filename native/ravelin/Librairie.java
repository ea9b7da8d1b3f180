// SPDX-License-Identifier: MIT
/**
 * Native operations on game files: container split and rebuild, dump and reinsertion
 * of the files of a raw disc image, CD drive imaging, and offset patches.
 *
 * <p>The same class, with the same methods bound to the same native code, exists
 * twice: {@code Librairie} in the unnamed package, for the front ends written against
 * it, and {@code org.ostrak.ravelin.Librairie}, for code in a named package (which
 * cannot see the unnamed package). Both are in the same jar.
 *
 * <h2>The native library</h2>
 * The class loads the native library {@code ravelin} ({@code libravelin.so} on Linux,
 * {@code ravelin.dll} on Windows) when it is first used, through
 * {@link System#loadLibrary(String)}: the library must lie in a folder of the system
 * property {@code java.library.path} (on Debian, {@code /usr/lib/<triplet>} is one by
 * default; on Windows, the folder of the program is a good place). A library that
 * cannot be loaded does not make the class unusable: {@link #isAvailable()} then
 * returns false and {@link #loadError()} tells why, so that a front end can show a
 * message and go on; each call of a native method then throws
 * {@link UnsatisfiedLinkError}.
 *
 * <h2>The work folder</h2>
 * Container names, patch target names and dump files live in the folder
 * {@code Patch} of the process's current folder. A name may reach a sub-folder
 * ({@code "sub\\box.cpt"} or {@code "sub/box.cpt"}) but never leave the work folder:
 * absolute names, names with a {@code ..} component and device names are refused with
 * {@link #FILE_NOT_OPENED}. Below the work folder no symbolic link is ever followed:
 * each folder on the way is opened once and held, and the files are reached from it,
 * so a link found there, or put there while a call runs, makes the call fail instead
 * of leading it elsewhere. Only regular files are opened: a named pipe or a device in
 * place of a file is refused at once instead of being waited on. Names are passed to
 * the system as the user typed them (UTF-8 on Linux, UTF-16 on Windows), characters
 * outside the Basic Multilingual Plane included.
 *
 * <p>Files the library writes in the work folder (parts, split records, rebuilt
 * containers, dump files) are written under a new temporary name
 * ({@code ~ravelin-<digits>.tmp}) and then take their name in one step: a file already
 * there is replaced, never written into, so that another hard link to it keeps its
 * content, and no half-written file is ever left under the real name.
 *
 * <h2>State</h2>
 * A split keeps what its rebuild needs on disk, not in memory: beside the parts, in
 * the file {@code split.ravelin} of the parts folder (the kind of container, the
 * headers of a drp container, and the parts' sizes at the split). It is written once
 * every part is in place, and the container is deleted only after it. So a rebuild
 * works in a later process (after the front end was closed, crashed or was killed),
 * and any number of containers may wait for their rebuild at once, in any order.
 * What a crash leaves:
 * <ul>
 *   <li>during a split: the container, and perhaps some parts without a record; the
 *       rebuild answers {@link #NOT_OPENED}, and the split may simply be run again;</li>
 *   <li>between a split and its rebuild: the parts and the record; the rebuild
 *       runs as if nothing had happened;</li>
 *   <li>during a rebuild: the old container (when there was one), every part and the
 *       record, and perhaps a temporary file {@code ~ravelin-<digits>.tmp} beside the
 *       container, which may be deleted; the rebuild may simply be run again;</li>
 *   <li>after the rebuild put the new container in place: the container, and perhaps
 *       part files without a record, which may be deleted.</li>
 * </ul>
 * The open disc image of the dump methods and the open drive of the imaging methods
 * are kept in the library between calls, one of each, and end with the process.
 *
 * <h2>Threads</h2>
 * Every method may be called from any thread. The calls on containers run one after
 * the other, as do the calls on the open disc image and those on the open drive; each
 * holds its lock for the whole call, so an {@link #imageCD_close()} on one thread
 * waits for the {@link #imageCD_readSector(int)} in progress on another, and the
 * reads after it return {@link #DRIVE_NOT_OPENED}. Calls of different groups run side
 * by side; the offset patch keeps no state, and every file is held exclusively while
 * a call uses it, so a call that meets a file another call is using reports that it
 * could not open it.
 *
 * <h2>Result codes</h2>
 * Every method except {@link #imageCD_nbSectors()} returns one of the codes below;
 * each method lists those it gives. A {@code null} String argument gives
 * {@link #FILE_NOT_OPENED}, whatever the method.
 */
public final class Librairie {
    /** The operation succeeded. */
    public static final int SUCCESS = 0;
    /**
     * A file cannot be opened, created or written: the container to split or rebuild,
     * a part file, a dump file, the patch target or patch file, or the image output
     * file; a full disk during a rebuild or a copy also gives this code.
     */
    public static final int FILE_NOT_OPENED = 1;
    /** The drive cannot be opened, reports no sectors, or cannot read a sector. */
    public static final int DRIVE_NOT_OPENED = 2;
    /** The letter names no CD-ROM drive. */
    public static final int NOT_CD_ROM_DRIVE = 3;
    /** The sector number lies outside the drive. */
    public static final int SECTOR_OUT_OF_RANGE = 4;
    /** The entry index lies outside the sector table, or its file outside the image. */
    public static final int ENTRY_OUT_OF_RANGE = 5;
    /**
     * Too many parts, or malformed: a container with more than 199 parts or unsound
     * offsets, a rebuilt container of 2 GiB or more, a file too large for its place in
     * the image, or an offset patch that would leave a hole in its target.
     */
    public static final int TOO_LARGE = 6;
    /**
     * The folder for a container's parts cannot be created: its parent is missing.
     * Since the container is found first, in the same folder, no method gives this
     * code any more; it keeps its value.
     */
    public static final int PARENT_FOLDER_MISSING = 7;
    /**
     * Not open: the drp container or the disc image cannot be opened, no image is open,
     * or no split of the container's kind waits for its rebuild.
     */
    public static final int NOT_OPENED = 8;

    /** Why the native library could not be loaded; null once it is loaded. */
    private static final String LOAD_ERROR = load();

    private Librairie() {}

    private static String load() {
        try {
            System.loadLibrary("ravelin");
            return null;
        } catch (UnsatisfiedLinkError | SecurityException e) {
            return e.getMessage() != null ? e.getMessage() : e.toString();
        }
    }

    /**
     * Tells whether the native library is loaded, so that the native methods can be
     * called.
     *
     * @return true when the library is loaded
     */
    public static boolean isAvailable() {
        return LOAD_ERROR == null;
    }

    /**
     * Why the native library could not be loaded, as the system told it: for instance
     * {@code no ravelin in java.library.path}.
     *
     * @return the message, or null when the library is loaded
     */
    public static String loadError() {
        return LOAD_ERROR;
    }

    /**
     * Splits the cpt container {@code Patch/<name>} into the part files
     * {@code Patch/<name>_/0000}, {@code 0001} and so on, writes the split record
     * {@code Patch/<name>_/split.ravelin} for {@link #cpt_compression(String)}, then
     * deletes the container. Part files already there are replaced.
     *
     * @param name the container's name inside the work folder
     * @return {@link #SUCCESS}; {@link #FILE_NOT_OPENED} when the container cannot be
     *     opened, its parts folder's name ({@code <name>_}) is too long for the file
     *     system, or a part file or the record cannot be written (the container then
     *     stays), or when another file took the container's name during the split
     *     (that file stays; the parts and the record are written);
     *     {@link #TOO_LARGE} for more than 199 parts or unsound offsets (no part is
     *     written)
     */
    public static native int cpt_decompression(String name);

    /**
     * Packs the part files of the cpt split of {@code Patch/<name>} back into the
     * container, each padded with bytes 0x77 to a multiple of 4, then deletes the
     * record, the parts and their folder. The split may come from this process or an
     * earlier one. The new container is written beside the old one under a temporary
     * name and replaces it only when complete; a rebuild that fails before that leaves
     * the container (when there is one), every part file and the record as they were,
     * so it can be retried.
     *
     * @param name the container's name, as given to the split
     * @return {@link #SUCCESS}; {@link #NOT_OPENED} when no cpt split of this
     *     container waits for its rebuild (no parts folder or no record in it, or the
     *     rebuild is already done); {@link #FILE_NOT_OPENED} when a part file is
     *     missing or the container cannot be written (a full disk), and also when the
     *     new container is in place but the record or a part file could not be deleted
     *     (the parts may then be left); {@link #TOO_LARGE} when the container would
     *     reach 2 GiB or the record is damaged
     */
    public static native int cpt_compression(String name);

    /**
     * Splits the drp container {@code Patch/<name>} into the part files
     * {@code Patch/<name>_/0000} and so on (part data without its 12-byte header),
     * writes the split record with the file and part headers for
     * {@link #drp_compression(String)}, then deletes the container. Otherwise as
     * {@link #cpt_decompression(String)}.
     *
     * @param name the container's name inside the work folder
     * @return {@link #SUCCESS}; {@link #NOT_OPENED} when the container cannot be
     *     opened; {@link #FILE_NOT_OPENED} as for {@link #cpt_decompression(String)};
     *     {@link #TOO_LARGE} for more than 199 parts or unsound offsets (no part is
     *     written)
     */
    public static native int drp_decompression(String name);

    /**
     * Packs the part files of the drp split of {@code Patch/<name>} back into the
     * container with the headers of its record, each part padded with bytes 0x77 to
     * a multiple of 4, then deletes the record, the parts and their folder. The
     * container written always splits back into the same parts. Like
     * {@link #cpt_compression(String)}, the rebuild works on a split of any earlier
     * process, replaces the old container only when the new one is complete, and a
     * rebuild that fails before that changes nothing.
     *
     * @param name the container's name, as given to the split
     * @return {@link #SUCCESS}; {@link #NOT_OPENED} when no drp split of this
     *     container waits for its rebuild; {@link #FILE_NOT_OPENED} and
     *     {@link #TOO_LARGE} as for {@link #cpt_compression(String)}
     */
    public static native int drp_compression(String name);

    /**
     * Opens a raw disc image (2352-byte sectors) for dumping and reinsertion and reads
     * its sector table, from sector 24 on; creates the work folder. An image already
     * open is closed first, its table written back.
     *
     * @param imagePath the image's path, used as given (not inside the work folder)
     * @return {@link #SUCCESS}; {@link #NOT_OPENED} when the image cannot be opened for
     *     reading and writing or holds no table sector
     */
    public static native int dumpRein_init(String imagePath);

    /**
     * Writes the file of a sector table entry of the open image into the work folder,
     * as {@code Patch/<index, four digits>} ({@code Patch/0042}). A file already there
     * is replaced, not written into.
     *
     * @param index the entry, 0 to 6000
     * @return {@link #SUCCESS}; {@link #ENTRY_OUT_OF_RANGE} for an index outside 0 to
     *     6000 or an entry that starts past the image's end; {@link #FILE_NOT_OPENED}
     *     when the dump file cannot be written; {@link #NOT_OPENED} when no image is open
     */
    public static native int dumpRein_dump(int index);

    /**
     * Writes the dump file {@code Patch/<index, four digits>} back into the open image
     * at its entry's sectors, each completed with its EDC and ECC, then deletes the
     * file. The sector table itself is written by {@link #dumpRein_close()}.
     *
     * @param index the entry, 0 to 6000
     * @return {@link #SUCCESS}; {@link #ENTRY_OUT_OF_RANGE}; {@link #FILE_NOT_OPENED}
     *     when the dump file cannot be opened; {@link #TOO_LARGE} when it needs more
     *     sectors than lie before the next entry or the image's end (nothing is
     *     written); {@link #NOT_OPENED} when no image is open
     */
    public static native int dumpRein_rein(int index);

    /**
     * Writes the sector table back to the open image, closes it and removes the work
     * folder when it is empty.
     *
     * @return {@link #SUCCESS}; {@link #NOT_OPENED} when no image is open
     */
    public static native int dumpRein_close();

    /**
     * Tells whether a letter names a CD-ROM drive. When it does not, an image being
     * copied is closed.
     *
     * @param letter the drive's letter; on Linux {@code D} is {@code /dev/sr0},
     *     {@code E} is {@code /dev/sr1} and so on
     * @return {@link #SUCCESS} for a CD-ROM drive, else {@link #NOT_CD_ROM_DRIVE}
     */
    public static native int imageCD_testDrive(char letter);

    /**
     * Starts copying a CD: writes the CUE sheet beside the image (the image path with
     * its last three characters replaced by {@code cue}), opens the drive and creates
     * the image file. A copy in progress is ended first.
     *
     * @param letter the drive's letter, such as {@code "D"}
     * @param imagePath the image file to write, used as given
     * @return {@link #SUCCESS}; {@link #FILE_NOT_OPENED} when the image or its CUE
     *     sheet cannot be created; {@link #DRIVE_NOT_OPENED} when the drive cannot be
     *     opened or reports no sectors; {@link #NOT_CD_ROM_DRIVE}
     */
    public static native int imageCD_init(String letter, String imagePath);

    /**
     * The number of sectors to copy from the drive opened by
     * {@link #imageCD_init(String, String)}.
     *
     * @return the drive's sector count, 0 when no drive is open
     */
    public static native int imageCD_nbSectors();

    /**
     * Reads one raw sector (2352 bytes) from the drive and appends it to the image.
     * Sectors are read in the order the image is to hold them, from 0 to
     * {@link #imageCD_nbSectors()} - 1. The image only ever ends with whole sectors.
     *
     * @param sector the sector number, 0 to the sector count
     * @return {@link #SUCCESS}; {@link #DRIVE_NOT_OPENED} when no drive is open (never
     *     opened, or closed, by another thread too) or the drive cannot read the
     *     sector; {@link #SECTOR_OUT_OF_RANGE}; {@link #FILE_NOT_OPENED} when the image
     *     cannot take the sector (a full disk)
     */
    public static native int imageCD_readSector(int sector);

    /**
     * Ends a copy: allows the medium to be ejected and closes the drive and the image.
     * Safe to call at any time and from any thread, as a Cancel button does.
     *
     * @return {@link #SUCCESS}
     */
    public static native int imageCD_close();

    /**
     * Applies the offset patch {@code Patch/<name>.ips} to {@code Patch/<name>}, then
     * deletes the patch. The patch is a sequence of records: a 32-bit little-endian
     * offset, a length byte n and n bytes to write there. A record may extend the
     * target from its end, but not start past it.
     *
     * @param name the target's name inside the work folder
     * @return {@link #SUCCESS}; {@link #FILE_NOT_OPENED} when the target or the patch
     *     cannot be opened; {@link #TOO_LARGE} when a record starts past the target's
     *     end (nothing is written and the patch stays)
     */
    public static native int ips_appliquer(String name);
}
