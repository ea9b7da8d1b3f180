// SPDX-License-Identifier: MIT
import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.Before;
import org.junit.Test;

/** Offset patches ("<name>.ips") applied to files of the work folder. */
public class PatchTest {
    private static final Path TARGET = Fixtures.WORK.resolve("text.bin");
    private static final Path PATCH = Fixtures.WORK.resolve("text.bin.ips");

    @Before
    public void setUp() throws Exception {
        Fixtures.freshWorkFolder();
        Files.write(TARGET, Fixtures.pattern(16, 0));
    }

    private static byte[] record(int offset, int... bytes) {
        byte[] data = new byte[bytes.length];
        for (int i = 0; i < bytes.length; ++i) data[i] = (byte) bytes[i];
        return Fixtures.concat(Fixtures.words(offset), new byte[] {(byte) bytes.length}, data);
    }

    @Test
    public void appliesRecordsInOrder() throws Exception {
        // Overlapping records: the later one wins. A zero-length record writes nothing,
        // even past the end; a record past the end extends the target. The trailing
        // three bytes are an incomplete record header and end the patch.
        Files.write(PATCH, Fixtures.concat(record(2, 1, 2, 3, 4), record(4, 9, 9), record(100), record(16, 7),
                                           new byte[] {1, 2, 3}));
        assertEquals(0, Librairie.ips_appliquer("text.bin"));
        byte[] expected = Fixtures.concat(Fixtures.pattern(16, 0), new byte[] {7});
        expected[2] = 1;
        expected[3] = 2;
        expected[4] = 9;
        expected[5] = 9;
        assertArrayEquals(expected, Files.readAllBytes(TARGET));
        assertFalse(Files.exists(PATCH));
    }

    @Test
    public void emptyPatchLeavesTargetAndIsDeleted() throws Exception {
        Files.write(PATCH, new byte[0]);
        assertEquals(0, Librairie.ips_appliquer("text.bin"));
        assertArrayEquals(Fixtures.pattern(16, 0), Files.readAllBytes(TARGET));
        assertFalse(Files.exists(PATCH));
    }

    @Test
    public void recordStartingPastTheEndIsRefused() throws Exception {
        // The second record would leave a hole of a gigabyte: the whole patch is
        // refused, the first record unwritten, and the patch stays.
        byte[] patch = Fixtures.concat(record(0, 5), record(1 << 30, 1));
        Files.write(PATCH, patch);
        assertEquals(6, Librairie.ips_appliquer("text.bin"));
        assertArrayEquals(Fixtures.pattern(16, 0), Files.readAllBytes(TARGET));
        assertArrayEquals(patch, Files.readAllBytes(PATCH));
        // A record may start where the one before it ended.
        Files.write(PATCH, Fixtures.concat(record(16, 1, 2), record(18, 3)));
        assertEquals(0, Librairie.ips_appliquer("text.bin"));
        assertEquals(19, Files.size(TARGET));
    }

    @Test
    public void missingFilesAreRefused() throws Exception {
        assertEquals(1, Librairie.ips_appliquer("text.bin"));
        Files.write(Fixtures.WORK.resolve("other.ips"), record(0, 1));
        assertEquals(1, Librairie.ips_appliquer("other"));
        assertTrue(Files.exists(Fixtures.WORK.resolve("other.ips")));
    }
}
