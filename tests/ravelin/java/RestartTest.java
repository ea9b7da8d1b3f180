// SPDX-License-Identifier: MIT
import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import org.junit.Before;
import org.junit.Test;

/**
 * What a front end meets across its life: a split and its rebuild in two processes,
 * the class of the named package, a missing native library, null arguments and names
 * outside the Basic Multilingual Plane.
 */
public class RestartTest {
    @Before
    public void setUp() throws Exception {
        Fixtures.freshWorkFolder();
    }

    @Test
    public void splitInOneProcessRebuildsInTheNext() throws Exception {
        byte[][] parts = ContainerTest.threeParts(20);
        byte[] header = Fixtures.pattern(12, 50);
        byte[][] headers = {Fixtures.words(0, 1, 2), Fixtures.words(0, 3, 4), Fixtures.words(0, 5, 6)};
        Files.write(Fixtures.WORK.resolve("box.cpt"), ContainerTest.cpt(0, parts));
        Files.write(Fixtures.WORK.resolve("box.drp"), ContainerTest.drp(header, headers, parts));
        assertEquals(List.of("0", "0"), Fixtures.runChild(0, "cpt_decompression:box.cpt", "drp_decompression:box.drp"));

        byte[] edited = Fixtures.pattern(7, 9);
        for (String name : new String[] {"box.cpt", "box.drp"}) Files.write(ContainerTest.part(name, 1), edited);
        // The second process rebuilds through the class of the named package.
        assertEquals(List.of("0", "0"),
                Fixtures.runChild(0, "named.cpt_compression:box.cpt", "named.drp_compression:box.drp"));

        byte[][] expected = {parts[0], Fixtures.padded(edited, 4, (byte) 0x77), Fixtures.padded(parts[2], 4, (byte) 0x77)};
        byte[] cpt = Files.readAllBytes(Fixtures.WORK.resolve("box.cpt"));
        assertArrayEquals(ContainerTest.cpt(0, expected), cpt);
        byte[] drp = Files.readAllBytes(Fixtures.WORK.resolve("box.drp"));
        assertArrayEquals(header, Fixtures.slice(drp, 0, 12));
        assertArrayEquals(Fixtures.concat(headers[1], expected[1]),
                Fixtures.slice(drp, Fixtures.wordAt(drp, 16), 12 + expected[1].length));
        assertFalse(Files.exists(Fixtures.WORK.resolve("box.cpt_")));
        assertFalse(Files.exists(Fixtures.WORK.resolve("box.drp_")));
    }

    @Test
    public void missingLibraryIsReportedAndCallsFailAlike() throws Exception {
        Path empty = Files.createDirectories(Path.of("no-library"));
        assertEquals(List.of("false", "unsatisfied", "unsatisfied", "0"),
                Fixtures.runChild(empty.toAbsolutePath().toString(), 0, "probe:"));
        assertTrue(Librairie.isAvailable());
        assertEquals(null, Librairie.loadError());
        assertTrue(org.ostrak.ravelin.Librairie.isAvailable());
    }

    @Test
    public void nullArgumentsGiveOneCode() {
        int[] codes = {
            Librairie.cpt_decompression(null), Librairie.cpt_compression(null), Librairie.drp_decompression(null),
            Librairie.drp_compression(null), Librairie.dumpRein_init(null), Librairie.imageCD_init(null, "x.bin"),
            Librairie.imageCD_init("D", null), Librairie.ips_appliquer(null),
            org.ostrak.ravelin.Librairie.drp_decompression(null),
        };
        for (int code : codes) assertEquals(Librairie.FILE_NOT_OPENED, code);
    }

    /** Names reach the disk as Java spells them, whatever their characters. */
    @Test
    public void namesOutsideTheBasicPlane() throws Exception {
        String folder = "\u30c7\u30fc\u30bf";
        String name = folder + "/\ud83c\udfae \u00e9t\u00e9.cpt";
        byte[][] parts = {Fixtures.pattern(4, 1), Fixtures.pattern(8, 2)};
        Files.createDirectories(Fixtures.WORK.resolve(folder));
        Files.write(Fixtures.WORK.resolve(name), ContainerTest.cpt(0, parts));
        assertEquals(0, Librairie.cpt_decompression(name));
        assertArrayEquals(parts[1], Files.readAllBytes(ContainerTest.part(name, 1)));
        assertEquals(0, Librairie.cpt_compression(name));
        assertArrayEquals(ContainerTest.cpt(0, parts), Files.readAllBytes(Fixtures.WORK.resolve(name)));

        String target = "\ud83d\udcbe.bin";
        Files.write(Fixtures.WORK.resolve(target), new byte[4]);
        Files.write(Fixtures.WORK.resolve(target + ".ips"), Fixtures.concat(Fixtures.words(1), new byte[] {1, 7}));
        assertEquals(0, Librairie.ips_appliquer(target));
        assertArrayEquals(new byte[] {0, 7, 0, 0}, Files.readAllBytes(Fixtures.WORK.resolve(target)));
        // A lone surrogate names no file.
        assertEquals(1, Librairie.cpt_decompression("\ud83c.cpt"));
    }
}
