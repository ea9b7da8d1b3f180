// SPDX-License-Identifier: MIT
import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.atomic.AtomicBoolean;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

/**
 * Dump and reinsertion on a raw image of 80 sectors whose sector table (sectors 24 to
 * 35) lists 6,144 entries, one word each except entry 0, which has a continuation
 * word.
 */
public class DumpReinTest {
    private static final int SECTORS = 80;
    private static final int TABLE_SECTORS = 12;
    private static final Path IMAGE = Paths.get("disc.img");
    private static final int DATA = 0x08;
    private static final int LAST = 0x89;

    /**
     * Entry starts: 0 at 40 (2 sectors, fill 3), 1 at 42, 2 at 45, 3 at 50, 4 at 53, 7 at
     * 80 (the image's end), 6000 at 60, 6001 at 62.
     */
    private int[] starts;
    private int[] fills;
    private byte[] original;

    @Before
    public void setUp() throws Exception {
        Fixtures.deleteTree(Fixtures.WORK);
        starts = new int[6144];
        fills = new int[6144];
        java.util.Arrays.fill(starts, 70);
        int[][] set = {{0, 40}, {1, 42}, {2, 45}, {3, 50}, {4, 53}, {5, 56}, {7, 80}, {6000, 60}, {6001, 62}};
        for (int[] s : set) starts[s[0]] = s[1];
        fills[0] = 3;

        int[] words = new int[TABLE_SECTORS * 512];
        words[0] = starts[0] | 0x800000;
        for (int i = 0; i < words.length - 1; ++i) words[i + 1] = starts[i] | fills[i] << 24;
        byte[] table = Fixtures.words(words);

        byte[][] sectors = new byte[SECTORS][];
        for (int s = 0; s < SECTORS; ++s) sectors[s] = Fixtures.rawSector(s, DATA, Fixtures.pattern(2048, s));
        for (int k = 0; k < TABLE_SECTORS; ++k) {
            sectors[24 + k] = Fixtures.rawSector(24 + k, DATA, Fixtures.slice(table, 2048 * k, 2048));
        }
        sectors[41] = Fixtures.rawSector(41, LAST, Fixtures.pattern(2048, 41));
        original = Fixtures.concat(sectors);
        Files.write(IMAGE, original);
        assertEquals(0, Librairie.dumpRein_init(IMAGE.toString()));
        assertTrue(Files.isDirectory(Fixtures.WORK));
    }

    @After
    public void tearDown() throws Exception {
        Librairie.dumpRein_close();
        Files.deleteIfExists(IMAGE);
        Fixtures.deleteTree(Fixtures.WORK);
    }

    private static Path dumpFile(int index) {
        return Fixtures.WORK.resolve(String.format("%04d", index));
    }

    private byte[] imageSector(byte[] image, int s) {
        return Fixtures.slice(image, s * Fixtures.SECTOR, Fixtures.SECTOR);
    }

    @Test
    public void dumpStopsAtLastSectorAndTrimsFill() throws Exception {
        assertEquals(0, Librairie.dumpRein_dump(0));
        byte[] expected = Fixtures.concat(Fixtures.pattern(2048, 40), Fixtures.slice(Fixtures.pattern(2048, 41), 0, 2048 - 24));
        assertArrayEquals(expected, Files.readAllBytes(dumpFile(0)));
        assertArrayEquals(original, Files.readAllBytes(IMAGE));
    }

    @Test
    public void reinsertionFillsAndRoom() throws Exception {
        // 2,045 bytes: fill (2048 - 2045) / 8 = 0, so it comes back as 2,048 bytes.
        byte[] file = Fixtures.pattern(2045, 5);
        Files.write(dumpFile(1), file);
        assertEquals(0, Librairie.dumpRein_rein(1));
        assertFalse(Files.exists(dumpFile(1)));
        assertEquals(0, Librairie.dumpRein_dump(1));
        assertArrayEquals(Fixtures.concat(file, new byte[3]), Files.readAllBytes(dumpFile(1)));

        // An empty file takes one sector; its fill, 256, is stored as 0.
        Files.write(dumpFile(2), new byte[0]);
        assertEquals(0, Librairie.dumpRein_rein(2));
        assertEquals(0, Librairie.dumpRein_dump(2));
        assertArrayEquals(new byte[2048], Files.readAllBytes(dumpFile(2)));

        // Entry 3 has three sectors before entry 4: exactly three fit, one byte more does not.
        byte[] tooBig = Fixtures.pattern(3 * 2048 + 1, 6);
        Files.write(dumpFile(3), tooBig);
        byte[] before = Files.readAllBytes(IMAGE);
        assertEquals(6, Librairie.dumpRein_rein(3));
        assertArrayEquals(before, Files.readAllBytes(IMAGE));
        assertTrue(Files.exists(dumpFile(3)));
        byte[] exact = Fixtures.pattern(3 * 2048, 6);
        Files.write(dumpFile(3), exact);
        assertEquals(0, Librairie.dumpRein_rein(3));
        assertEquals(0, Librairie.dumpRein_dump(3));
        assertArrayEquals(exact, Files.readAllBytes(dumpFile(3)));

        // Index 6000 is the last one accepted.
        byte[] last = Fixtures.pattern(100, 8);
        Files.write(dumpFile(6000), last);
        assertEquals(0, Librairie.dumpRein_rein(6000));
        assertEquals(0, Librairie.dumpRein_dump(6000));
        assertArrayEquals(Fixtures.concat(last, new byte[4]), Files.readAllBytes(dumpFile(6000)));
        assertEquals(5, Librairie.dumpRein_dump(6001));
        assertEquals(5, Librairie.dumpRein_rein(-1));
        assertEquals(1, Librairie.dumpRein_rein(7));

        for (int index : new int[] {1, 2, 3, 6000}) Files.delete(dumpFile(index));
        assertEquals(0, Librairie.dumpRein_close());
        assertEquals(8, Librairie.dumpRein_close());
        byte[] image = Files.readAllBytes(IMAGE);

        // Every rewritten sector is a valid Form 1 sector; the others are untouched.
        int[][] rewritten = {{42, 1}, {45, 1}, {50, 3}, {60, 1}, {24, TABLE_SECTORS}};
        for (int[] run : rewritten) assertEquals("", Fixtures.checkSectors(IMAGE, run[0], run[1]));
        for (int s : new int[] {0, 23, 40, 41, 43, 44, 46, 53, 61, 79}) {
            assertArrayEquals("sector " + s, imageSector(original, s), imageSector(image, s));
        }
        assertEquals(LAST, image[42 * Fixtures.SECTOR + 18] & 0xFF);
        assertEquals(DATA, image[50 * Fixtures.SECTOR + 18] & 0xFF);
        assertEquals(LAST, image[52 * Fixtures.SECTOR + 18] & 0xFF);

        // The table keeps its words; fills follow the reinsertions: 1 -> 0, 2 -> 0,
        // 3 -> 0, 6000 -> (2048 - 100) / 8 = 243.
        fills[6000] = 243;
        byte[] table = new byte[TABLE_SECTORS * 2048];
        for (int k = 0; k < TABLE_SECTORS; ++k) {
            System.arraycopy(Fixtures.userData(imageSector(image, 24 + k)), 0, table, 2048 * k, 2048);
        }
        assertEquals(starts[0] | 0x800000, Fixtures.wordAt(table, 0));
        for (int i = 0; i < TABLE_SECTORS * 512 - 1; ++i) {
            assertEquals("entry " + i, starts[i] | fills[i] << 24, Fixtures.wordAt(table, 4 + 4 * i));
        }
        assertFalse(Files.exists(Fixtures.WORK));
    }

    @Test
    public void entryPastTheImageIsRefused() throws Exception {
        assertEquals(5, Librairie.dumpRein_dump(7));
        assertFalse(Files.exists(dumpFile(7)));
        Files.write(dumpFile(7), new byte[8]);
        assertEquals(6, Librairie.dumpRein_rein(7));
        assertArrayEquals(original, Files.readAllBytes(IMAGE));
    }

    /** A dump file that is a link, or a hard link, is replaced; what it leads to stays. */
    @Test
    public void dumpReplacesTheNameNotTheFileItLeadsTo() throws Exception {
        Path victim = Paths.get("victim").toAbsolutePath();
        byte[] expected = Fixtures.concat(Fixtures.pattern(2048, 40), Fixtures.slice(Fixtures.pattern(2048, 41), 0, 2048 - 24));
        try {
            for (boolean hard : new boolean[] {false, true}) {
                Files.write(victim, new byte[] {1, 2, 3});
                Files.deleteIfExists(dumpFile(0));
                if (hard) {
                    Files.createLink(dumpFile(0), victim);
                } else {
                    Files.createSymbolicLink(dumpFile(0), victim);
                }
                assertEquals(0, Librairie.dumpRein_dump(0));
                assertArrayEquals(new byte[] {1, 2, 3}, Files.readAllBytes(victim));
                assertFalse(Files.isSymbolicLink(dumpFile(0)));
                assertArrayEquals(expected, Files.readAllBytes(dumpFile(0)));
            }
        } finally {
            Files.delete(victim);
        }
    }

    /**
     * Two threads each dump and reinsert their own entry over and over while a third
     * closes and reopens the image: every dump gives back what was reinserted, and the
     * image ends with valid sectors where the files went and nothing else changed.
     */
    @Test
    public void threadsDumpAndReinsertWhileTheImageIsReopened() throws Exception {
        Files.write(Fixtures.WORK.resolve("keep"), new byte[1]);  // the work folder stays
        int[] entries = {1, 3};
        AtomicBoolean stop = new AtomicBoolean();
        List<Thread> threads = new ArrayList<>();
        List<Throwable> failures = Collections.synchronizedList(new ArrayList<>());
        byte[][] last = new byte[entries.length][];
        for (int t = 0; t < entries.length; ++t) {
            int index = entries[t];
            int slot = t;
            threads.add(new Thread(() -> {
                try {
                    for (int round = 0; round < 150; ++round) {
                        byte[] file = Fixtures.pattern(8 * (1 + (round * 97 + index * 31) % 768), round + index);
                        Files.write(dumpFile(index), file);
                        while (Librairie.dumpRein_rein(index) == 8) Thread.yield();
                        int dumped;
                        while ((dumped = Librairie.dumpRein_dump(index)) == 8) Thread.yield();
                        assertEquals(0, dumped);
                        assertArrayEquals("entry " + index + " round " + round, file, Files.readAllBytes(dumpFile(index)));
                        last[slot] = file;
                    }
                } catch (Throwable e) {
                    failures.add(e);
                }
            }));
        }
        Thread reopener = new Thread(() -> {
            try {
                while (!stop.get()) {
                    Librairie.dumpRein_close();
                    Librairie.dumpRein_init(IMAGE.toString());
                    Thread.sleep(1);
                }
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        });
        reopener.start();
        for (Thread t : threads) t.start();
        for (Thread t : threads) t.join();
        stop.set(true);
        reopener.join();
        if (!failures.isEmpty()) throw new AssertionError(failures.get(0));

        Librairie.dumpRein_close();
        byte[] image = Files.readAllBytes(IMAGE);
        for (int s : new int[] {0, 23, 40, 41, 45, 46, 53, 60, 79}) {
            assertArrayEquals("sector " + s, imageSector(original, s), imageSector(image, s));
        }
        assertEquals("", Fixtures.checkSectors(IMAGE, 24, TABLE_SECTORS));
        for (int t = 0; t < entries.length; ++t) {
            int sectors = (last[t].length + 2047) / 2048;
            assertEquals("", Fixtures.checkSectors(IMAGE, starts[entries[t]], sectors));
        }
        assertEquals(0, Librairie.dumpRein_init(IMAGE.toString()));
        for (int t = 0; t < entries.length; ++t) {
            assertEquals(0, Librairie.dumpRein_dump(entries[t]));
            assertArrayEquals(last[t], Files.readAllBytes(dumpFile(entries[t])));
        }
    }

    @Test
    public void initRefusesMissingImage() {
        assertEquals(8, Librairie.dumpRein_init("no-such.img"));
    }
}
