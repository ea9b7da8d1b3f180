/**
 * Native operations on the files of the working folder: container split and
 * rebuild, dump and reinsertion of disc image files, CD drive imaging and offset
 * patches. Every method returns a result code (0 success, 1 file not opened, 2 drive
 * not opened, 3 not a CD-ROM drive, 4 sector out of range, 5 entry out of range,
 * 6 too many parts or file too large, 7 parent folder missing, 8 container or image
 * not opened); imageCD_nbSectors returns the drive's sector count.
 *
 * Container, part, dump and patch files live in the folder "Patch" of the current
 * folder. The library keeps state between calls and serves one caller at a time.
 */
public final class Librairie {
    static {
        System.loadLibrary("ravelin");
    }

    private Librairie() {}

    public static native int cpt_decompression(String name);
    public static native int cpt_compression(String name);
    public static native int drp_decompression(String name);
    public static native int drp_compression(String name);

    public static native int dumpRein_init(String imagePath);
    public static native int dumpRein_dump(int index);
    public static native int dumpRein_rein(int index);
    public static native int dumpRein_close();

    public static native int imageCD_testDrive(char letter);
    public static native int imageCD_init(String letter, String imagePath);
    public static native int imageCD_nbSectors();
    public static native int imageCD_readSector(int sector);
    public static native int imageCD_close();

    public static native int ips_appliquer(String name);
}
