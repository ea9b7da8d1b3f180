// SPDX-License-Identifier: MIT
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Stream;

/** Files built in code for the tests, and the work folder they use. */
final class Fixtures {
    static final Path WORK = Paths.get("Patch");
    static final int SECTOR = 2352;

    private Fixtures() {}

    /** Empties the work folder, creating it when missing. */
    static void freshWorkFolder() throws IOException {
        deleteTree(WORK);
        Files.createDirectories(WORK);
    }

    static void deleteTree(Path root) throws IOException {
        if (!Files.exists(root)) return;
        try (Stream<Path> walk = Files.walk(root)) {
            for (Path p : (Iterable<Path>) walk.sorted(Comparator.reverseOrder())::iterator) Files.delete(p);
        }
    }

    /** Little-endian 32-bit words. */
    static byte[] words(int... values) {
        ByteBuffer buffer = ByteBuffer.allocate(4 * values.length).order(ByteOrder.LITTLE_ENDIAN);
        for (int v : values) buffer.putInt(v);
        return buffer.array();
    }

    static int wordAt(byte[] bytes, int offset) {
        return ByteBuffer.wrap(bytes, offset, 4).order(ByteOrder.LITTLE_ENDIAN).getInt();
    }

    /** length bytes counting up from seed. */
    static byte[] pattern(int length, int seed) {
        byte[] bytes = new byte[length];
        for (int i = 0; i < length; ++i) bytes[i] = (byte) (seed + i * 7 + i / 251);
        return bytes;
    }

    static byte[] concat(byte[]... parts) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        for (byte[] p : parts) out.writeBytes(p);
        return out.toByteArray();
    }

    static byte[] slice(byte[] bytes, int from, int length) {
        byte[] part = new byte[length];
        System.arraycopy(bytes, from, part, 0, length);
        return part;
    }

    static byte[] padded(byte[] bytes, int multiple, byte fill) {
        int length = (bytes.length + multiple - 1) / multiple * multiple;
        byte[] out = new byte[length];
        System.arraycopy(bytes, 0, out, 0, bytes.length);
        for (int i = bytes.length; i < length; ++i) out[i] = fill;
        return out;
    }

    static int bcd(int v) {
        return v / 10 * 16 + v % 10;
    }

    /**
     * A raw Mode 2 sector for lba with sync, address, the given subheader byte (file
     * 0, channel 0, submode, coding 0, twice) and user data; EDC and ECC left zero.
     */
    static byte[] rawSector(int lba, int submode, byte[] userData) {
        byte[] s = new byte[SECTOR];
        for (int i = 1; i <= 10; ++i) s[i] = (byte) 0xFF;
        int t = lba + 150;
        s[12] = (byte) bcd(t / 4500);
        s[13] = (byte) bcd(t / 75 % 60);
        s[14] = (byte) bcd(t % 75);
        s[15] = 2;
        s[18] = (byte) submode;
        s[22] = (byte) submode;
        System.arraycopy(userData, 0, s, 24, Math.min(2048, userData.length));
        return s;
    }

    static byte[] userData(byte[] sector) {
        return slice(sector, 24, 2048);
    }

    /** Runs the sector checker on sectors first to first + count - 1 of image. */
    static String checkSectors(Path image, int first, int count) throws Exception {
        String checker = System.getProperty("ravelin.sectorCheck");
        Process p = new ProcessBuilder(checker, image.toString(), Integer.toString(first), Integer.toString(count))
                .redirectErrorStream(true).start();
        String output = new String(p.getInputStream().readAllBytes());
        return p.waitFor() == 0 ? "" : output;
    }

    /**
     * Runs {@link Child} with the commands in a new VM (the library loaded afresh, as
     * after a restart) in the current folder, no file of which may grow past
     * fileSizeLimit bytes (a multiple of 512; 0 for no limit). Returns its output lines.
     */
    static List<String> runChild(long fileSizeLimit, String... commands) throws Exception {
        return runChild(System.getProperty("java.library.path"), fileSizeLimit, commands);
    }

    /** As {@link #runChild(long, String...)}, with the library looked for in libraryPath. */
    static List<String> runChild(String libraryPath, long fileSizeLimit, String... commands) throws Exception {
        String java = Paths.get(System.getProperty("java.home"), "bin", "java").toString();
        List<String> command = new ArrayList<>(List.of("sh", "-c",
                (fileSizeLimit > 0 ? "ulimit -f " + fileSizeLimit / 512 + " && " : "") + "exec \"$0\" \"$@\"",
                java, "-XX:-UsePerfData", "-Djava.library.path=" + libraryPath,
                "-cp", System.getProperty("java.class.path"), "Child"));
        command.addAll(Arrays.asList(commands));
        Process p = new ProcessBuilder(command).redirectErrorStream(true).start();
        String output = new String(p.getInputStream().readAllBytes());
        if (p.waitFor() != 0) throw new AssertionError("child failed: " + output);
        return Arrays.asList(output.strip().split("\\s+"));
    }
}
