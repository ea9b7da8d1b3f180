// SPDX-License-Identifier: MIT
import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import org.junit.Before;
import org.junit.Test;

/** Symbolic links and special files inside the work folder. */
public class WorkFolderTest {
    private static final Path OUTSIDE = Paths.get("outside").toAbsolutePath();
    private static final Path VICTIM = OUTSIDE.resolve("victim");
    private static final byte[] KEEP = Fixtures.pattern(8, 3);

    @Before
    public void setUp() throws Exception {
        Fixtures.freshWorkFolder();
        Fixtures.deleteTree(OUTSIDE);
        Files.createDirectories(OUTSIDE);
        Files.write(VICTIM, KEEP);
    }

    private static void assertOutsideUntouched() throws Exception {
        try (var listing = Files.list(OUTSIDE)) {
            assertEquals(1, listing.count());
        }
        assertArrayEquals(KEEP, Files.readAllBytes(VICTIM));
    }

    @Test
    public void linksLeadNoWriteOutside() throws Exception {
        byte[] box = ContainerTest.cpt(0, Fixtures.pattern(8, 1));
        // The parts folder of a container is a link to a folder outside.
        Files.write(Fixtures.WORK.resolve("a.cpt"), box);
        Files.createSymbolicLink(Fixtures.WORK.resolve("a.cpt_"), OUTSIDE);
        assertEquals(1, Librairie.cpt_decompression("a.cpt"));
        Files.write(Fixtures.WORK.resolve("a.drp"), ContainerTest.drp(Fixtures.pattern(8, 1)));
        Files.createSymbolicLink(Fixtures.WORK.resolve("a.drp_"), OUTSIDE);
        assertEquals(1, Librairie.drp_decompression("a.drp"));
        assertOutsideUntouched();

        // A part file is a link to a file outside, or a hard link to it: the split
        // replaces the name with the part.
        for (boolean hard : new boolean[] {false, true}) {
            Fixtures.deleteTree(Fixtures.WORK.resolve("b.cpt_"));
            Files.write(Fixtures.WORK.resolve("b.cpt"), box);
            Files.createDirectories(Fixtures.WORK.resolve("b.cpt_"));
            if (hard) {
                Files.createLink(ContainerTest.part("b.cpt", 0), VICTIM);
            } else {
                Files.createSymbolicLink(ContainerTest.part("b.cpt", 0), VICTIM);
            }
            assertEquals(0, Librairie.cpt_decompression("b.cpt"));
            assertArrayEquals(Fixtures.pattern(8, 1), Files.readAllBytes(ContainerTest.part("b.cpt", 0)));
            assertOutsideUntouched();
        }

        // A sub-folder is a link to a folder outside that holds a container.
        Files.createSymbolicLink(Fixtures.WORK.resolve("sub"), OUTSIDE);
        Files.write(VICTIM, box);
        assertEquals(1, Librairie.cpt_decompression("sub/victim"));
        Files.write(VICTIM, KEEP);
        assertOutsideUntouched();

        // The target of an offset patch is a link to a file outside.
        Files.createSymbolicLink(Fixtures.WORK.resolve("t.bin"), VICTIM);
        Files.write(Fixtures.WORK.resolve("t.bin.ips"), Fixtures.concat(Fixtures.words(0), new byte[] {1, 9}));
        assertEquals(1, Librairie.ips_appliquer("t.bin"));
        assertOutsideUntouched();
    }

    @Test(timeout = 20000)
    public void namedPipesAreRefusedWithoutWaiting() throws Exception {
        for (String name : new String[] {"pipe.cpt", "pipe.drp", "pipe.bin", "pipe.bin.ips"}) {
            Process mkfifo = new ProcessBuilder("mkfifo", Fixtures.WORK.resolve(name).toString()).start();
            assertEquals(0, mkfifo.waitFor());
        }
        assertEquals(1, Librairie.cpt_decompression("pipe.cpt"));
        assertEquals(8, Librairie.drp_decompression("pipe.drp"));
        assertEquals(8, Librairie.dumpRein_init(Fixtures.WORK.resolve("pipe.bin").toString()));
        assertEquals(1, Librairie.ips_appliquer("pipe.bin"));
        Files.write(Fixtures.WORK.resolve("file.bin"), KEEP);
        Files.move(Fixtures.WORK.resolve("pipe.bin.ips"), Fixtures.WORK.resolve("file.bin.ips"));
        assertEquals(1, Librairie.ips_appliquer("file.bin"));
        assertTrue(Files.exists(Fixtures.WORK.resolve("pipe.cpt")));
    }
}
