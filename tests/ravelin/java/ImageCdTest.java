// SPDX-License-Identifier: MIT
import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

/**
 * Drive imaging against the file-backed drives of the test library: drive R is the
 * five raw sectors of "cdrom_R.bin" in the current folder.
 */
public class ImageCdTest {
    private static final Path DRIVE = Paths.get("cdrom_R.bin");
    private static final Path OUT = Paths.get("out");
    private byte[] disc;

    @Before
    public void setUp() throws Exception {
        byte[][] sectors = new byte[5][];
        for (int s = 0; s < sectors.length; ++s) sectors[s] = Fixtures.rawSector(s, 0x08, Fixtures.pattern(2048, s));
        disc = Fixtures.concat(sectors);
        Files.write(DRIVE, disc);
        Fixtures.deleteTree(OUT);
        Files.createDirectories(OUT);
    }

    @After
    public void tearDown() throws Exception {
        Librairie.imageCD_close();
        Files.deleteIfExists(DRIVE);
        Fixtures.deleteTree(OUT);
    }

    @Test
    public void copiesTheDiscWithItsCueSheet() throws Exception {
        assertEquals(0, Librairie.imageCD_testDrive('R'));
        assertEquals(0, Librairie.imageCD_init("R", "out/disc.bin"));
        assertArrayEquals("FILE \"disc.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\nINDEX 01 00:00:00".getBytes(),
                          Files.readAllBytes(OUT.resolve("disc.cue")));
        assertEquals(5, Librairie.imageCD_nbSectors());
        for (int s = 0; s < 5; ++s) assertEquals(0, Librairie.imageCD_readSector(s));
        // The count itself is accepted, but this drive cannot read it: reported, nothing written.
        assertEquals(2, Librairie.imageCD_readSector(5));
        assertEquals(4, Librairie.imageCD_readSector(6));
        assertEquals(4, Librairie.imageCD_readSector(-1));
        assertEquals(0, Librairie.imageCD_close());
        assertArrayEquals(disc, Files.readAllBytes(OUT.resolve("disc.bin")));
        assertEquals(2, Librairie.imageCD_readSector(0));
    }

    /**
     * A Cancel button: the copy runs on a worker thread and the drive is closed from
     * another at some point of it. The reads after the close report the drive closed,
     * and the image holds whole sectors of the disc.
     */
    @Test
    public void closeFromAnotherThreadDuringTheCopy() throws Exception {
        Path image = OUT.resolve("cancel.bin");
        for (int round = 0; round < 1000; ++round) {
            assertEquals(0, Librairie.imageCD_init("R", image.toString()));
            int[] result = new int[1];
            Thread worker = new Thread(() -> {
                int code = 0;
                for (int s = 0; code == 0; s = (s + 1) % 5) code = Librairie.imageCD_readSector(s);
                result[0] = code;
            });
            worker.start();
            for (int spin = round % 50; spin > 0; --spin) Thread.onSpinWait();
            assertEquals(0, Librairie.imageCD_close());
            worker.join();
            assertEquals(2, result[0]);
            byte[] copied = Files.readAllBytes(image);
            assertEquals(0, copied.length % Fixtures.SECTOR);
        }
    }

    @Test
    public void refusesWhatIsNotACdRomDrive() throws Exception {
        assertEquals(3, Librairie.imageCD_testDrive('Q'));
        assertEquals(3, Librairie.imageCD_testDrive('\u00e9'));
        // The CUE sheet comes first and stays; a path without extension loses its last three characters.
        assertEquals(3, Librairie.imageCD_init("Q", "out/image"));
        assertArrayEquals("FILE \"image\" BINARY\r\n  TRACK 01 MODE2/2352\r\nINDEX 01 00:00:00".getBytes(),
                          Files.readAllBytes(OUT.resolve("imcue")));
        assertFalse(Files.exists(OUT.resolve("image")));
        assertEquals(2, Librairie.imageCD_readSector(0));
    }

    @Test
    public void emptyDriveHasNoSectors() throws Exception {
        Files.write(DRIVE, new byte[0]);
        assertEquals(2, Librairie.imageCD_init("R", "plain.bin"));
        assertArrayEquals("FILE \"plain.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\nINDEX 01 00:00:00".getBytes(),
                          Files.readAllBytes(Paths.get("plain.cue")));
        Files.delete(Paths.get("plain.cue"));
        assertEquals(0, Librairie.imageCD_nbSectors());
    }
}
