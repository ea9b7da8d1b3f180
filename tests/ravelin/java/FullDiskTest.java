// SPDX-License-Identifier: MIT
import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import org.junit.Before;
import org.junit.Test;

/**
 * Writes that fail part way, as on a full disk: the library runs in a second VM whose
 * files may not grow past 32 KiB (RLIMIT_FSIZE), so that a write crossing that size
 * fails after it has written part of its bytes.
 */
public class FullDiskTest {
    private static final long LIMIT = 32 * 1024;

    @Before
    public void setUp() throws Exception {
        Fixtures.freshWorkFolder();
    }

    @Test
    public void rebuildThatRunsOutOfRoomKeepsTheContainerAndEveryPart() throws Exception {
        byte[] old = Fixtures.pattern(40, 9);
        Files.write(Fixtures.WORK.resolve("old"), old);
        // Each part fits, the containers do not.
        byte[][] parts = ContainerTest.threeParts(12000);
        for (ContainerTest.Kind kind : ContainerTest.KINDS) {
            Files.write(Fixtures.WORK.resolve("big." + kind.extension()), kind.container().apply(parts));
        }
        List<String> codes = Fixtures.runChild(LIMIT,
                "cpt_decompression:big.cpt", "copy:Patch/old>Patch/big.cpt", "cpt_compression:big.cpt",
                "drp_decompression:big.drp", "copy:Patch/old>Patch/big.drp", "drp_compression:big.drp");
        assertEquals(List.of("0", "0", "1", "0", "0", "1"), codes);
        for (ContainerTest.Kind kind : ContainerTest.KINDS) {
            assertArrayEquals(old, Files.readAllBytes(Fixtures.WORK.resolve("big." + kind.extension())));
            ContainerTest.assertParts("big." + kind.extension(), parts);
        }
    }

    @Test
    public void driveCopyThatRunsOutOfRoomEndsWithAWholeSector() throws Exception {
        Path drive = Paths.get("cdrom_R.bin");
        Path image = Paths.get("full.bin");
        byte[][] sectors = new byte[20][];
        for (int s = 0; s < sectors.length; ++s) sectors[s] = Fixtures.rawSector(s, 0x08, Fixtures.pattern(2048, s));
        Files.write(drive, Fixtures.concat(sectors));
        try {
            assertEquals(List.of("1"), Fixtures.runChild(LIMIT, "copyDisc:R>" + image));
            int whole = (int) (LIMIT / Fixtures.SECTOR);
            assertArrayEquals(Fixtures.slice(Fixtures.concat(sectors), 0, whole * Fixtures.SECTOR), Files.readAllBytes(image));
        } finally {
            Files.deleteIfExists(drive);
            Files.deleteIfExists(image);
            Files.deleteIfExists(Paths.get("full.cue"));
        }
    }
}
