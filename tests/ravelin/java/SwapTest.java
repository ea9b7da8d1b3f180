// SPDX-License-Identifier: MIT
import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.atomic.AtomicBoolean;
import org.junit.Before;
import org.junit.Test;

/**
 * Folders and files of the work folder swapped for symbolic links by a second thread
 * while splits, rebuilds and dumps run: nothing outside the work folder is ever read,
 * written or deleted. The folder outside holds what the calls would reach through the
 * links: part files, a split record, a container and a dump file.
 */
public class SwapTest {
    private static final Path OUTSIDE = Paths.get("swap-outside").toAbsolutePath();
    private static final int ROUNDS = 150;
    private final Map<String, byte[]> outside = new TreeMap<>();

    @Before
    public void setUp() throws Exception {
        Fixtures.freshWorkFolder();
        Fixtures.deleteTree(OUTSIDE);
        Files.createDirectories(OUTSIDE);
        outside.clear();
        for (String name : new String[] {"0000", "0001", ContainerTest.RECORD}) outside.put(name, Fixtures.pattern(8, 5));
        outside.put("box.cpt", ContainerTest.cpt(0, Fixtures.pattern(4, 6)));
        for (Map.Entry<String, byte[]> e : outside.entrySet()) Files.write(OUTSIDE.resolve(e.getKey()), e.getValue());
    }

    private void assertOutsideUntouched() throws Exception {
        Map<String, byte[]> found = new TreeMap<>();
        try (var listing = Files.list(OUTSIDE)) {
            for (Path p : (Iterable<Path>) listing::iterator) found.put(p.getFileName().toString(), Files.readAllBytes(p));
        }
        assertEquals(outside.keySet(), found.keySet());
        for (String name : outside.keySet()) assertArrayEquals(name, outside.get(name), found.get(name));
    }

    /**
     * Runs rounds of work while another thread keeps moving the entry name of the work
     * folder aside, putting a link to the folder outside (or its file of the same name)
     * in its place, and moving the entry back.
     */
    private void race(String name, boolean linkToFile, Runnable work) throws Exception {
        Path entry = Fixtures.WORK.resolve(name);
        Path aside = Fixtures.WORK.resolve("aside");
        Path target = linkToFile ? OUTSIDE.resolve(Paths.get(name).getFileName()) : OUTSIDE;
        AtomicBoolean stop = new AtomicBoolean();
        Thread swapper = new Thread(() -> {
            while (!stop.get()) {
                try {
                    boolean moved = Files.exists(entry, java.nio.file.LinkOption.NOFOLLOW_LINKS);
                    if (moved) Files.move(entry, aside, StandardCopyOption.ATOMIC_MOVE);
                    Files.createSymbolicLink(entry, target);
                    Thread.yield();
                    Files.delete(entry);
                    if (moved) Files.move(aside, entry, StandardCopyOption.ATOMIC_MOVE);
                } catch (IOException e) {
                    // The call under test took or removed the entry meanwhile.
                }
            }
        });
        swapper.start();
        try {
            for (int round = 0; round < ROUNDS; ++round) work.run();
        } finally {
            stop.set(true);
            swapper.join();
        }
        assertOutsideUntouched();
    }

    private static void putContainer(String name, byte[] bytes) {
        try {
            Path path = Fixtures.WORK.resolve(name);
            if (!Files.exists(path)) Files.write(path, bytes);
        } catch (IOException e) {
            throw new java.io.UncheckedIOException(e);
        }
    }

    @Test
    public void partsFolderSwappedDuringSplitsAndRebuilds() throws Exception {
        byte[] cpt = ContainerTest.cpt(0, Fixtures.pattern(8, 1), Fixtures.pattern(4, 2));
        byte[] drp = ContainerTest.drp(Fixtures.pattern(8, 1), Fixtures.pattern(4, 2));
        race("box.cpt_", false, () -> {
            putContainer("box.cpt", cpt);
            Librairie.cpt_decompression("box.cpt");
            Librairie.cpt_compression("box.cpt");
        });
        race("box.drp_", false, () -> {
            putContainer("box.drp", drp);
            Librairie.drp_decompression("box.drp");
            Librairie.drp_compression("box.drp");
        });
    }

    @Test
    public void dumpFileSwappedDuringDumps() throws Exception {
        Path image = Paths.get("swap.img");
        byte[][] sectors = new byte[30][];
        for (int s = 0; s < sectors.length; ++s) sectors[s] = Fixtures.rawSector(s, 0x08, Fixtures.pattern(2048, s));
        sectors[24] = Fixtures.rawSector(24, 0x08, Fixtures.concat(Fixtures.words(25, 27), new byte[2040]));
        sectors[26] = Fixtures.rawSector(26, 0x89, Fixtures.pattern(2048, 26));
        Files.write(image, Fixtures.concat(sectors));
        assertEquals(0, Librairie.dumpRein_init(image.toString()));
        try {
            race("0000", true, () -> Librairie.dumpRein_dump(0));
        } finally {
            Librairie.dumpRein_close();
            Files.delete(image);
        }
    }
}
