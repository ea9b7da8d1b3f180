// SPDX-License-Identifier: MIT
import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.function.Function;
import java.util.function.ToIntFunction;
import org.junit.Before;
import org.junit.Test;

/** Split and rebuild of cpt and drp containers through the JNI library. */
public class ContainerTest {
    private static final byte PAD = 0x77;

    /** A kind of container: its split, its rebuild, and a container of given parts. */
    record Kind(String extension, ToIntFunction<String> split, ToIntFunction<String> rebuild,
                        Function<byte[][], byte[]> container) {}

    static final Kind[] KINDS = {
        new Kind("cpt", Librairie::cpt_decompression, Librairie::cpt_compression, parts -> cpt(0, parts)),
        new Kind("drp", Librairie::drp_decompression, Librairie::drp_compression, ContainerTest::drp),
    };

    @Before
    public void setUp() throws Exception {
        Fixtures.freshWorkFolder();
    }

    /** A cpt container of the given parts, with gap bytes between table and parts. */
    static byte[] cpt(int gap, byte[]... parts) {
        int n = parts.length;
        int[] table = new int[n + 2];
        table[0] = n;
        int position = 4 * n + 8 + gap;
        for (int i = 0; i < n; ++i) {
            table[i + 1] = position;
            position += parts[i].length;
        }
        table[n + 1] = position;
        return Fixtures.concat(Fixtures.words(table), new byte[gap], Fixtures.concat(parts));
    }

    static Path part(String container, int index) {
        return Fixtures.WORK.resolve(container + "_").resolve(String.format("%04d", index));
    }

    @Test
    public void cptSplitEditRebuild() throws Exception {
        byte[][] parts = {Fixtures.pattern(5, 1), new byte[0], Fixtures.pattern(2048, 2), Fixtures.pattern(4099, 3),
                          Fixtures.pattern(8, 4)};
        Path container = Fixtures.WORK.resolve("box.cpt");
        Files.write(container, cpt(6, parts));

        assertEquals(0, Librairie.cpt_decompression("box.cpt"));
        assertFalse(Files.exists(container));
        for (int i = 0; i < parts.length; ++i) assertArrayEquals(parts[i], Files.readAllBytes(part("box.cpt", i)));

        byte[] edited = Fixtures.pattern(3, 9);
        Files.write(part("box.cpt", 1), edited);
        parts[1] = edited;
        assertEquals(0, Librairie.cpt_compression("box.cpt"));

        byte[] rebuilt = Files.readAllBytes(container);
        assertEquals(parts.length, Fixtures.wordAt(rebuilt, 0));
        int position = 4 * parts.length + 8;
        for (int i = 0; i < parts.length; ++i) {
            assertEquals(position, Fixtures.wordAt(rebuilt, 4 + 4 * i));
            byte[] expected = Fixtures.padded(parts[i], 4, PAD);
            assertArrayEquals(expected, Fixtures.slice(rebuilt, position, expected.length));
            position += expected.length;
        }
        assertEquals(rebuilt.length, Fixtures.wordAt(rebuilt, 4 + 4 * parts.length));
        assertEquals(position, rebuilt.length);
        assertFalse(Files.exists(Fixtures.WORK.resolve("box.cpt_")));
    }

    @Test
    public void cptHolds199PartsAndRefuses200() throws Exception {
        byte[][] parts = new byte[199][];
        for (int i = 0; i < parts.length; ++i) parts[i] = Fixtures.pattern(i % 5, i);
        Files.write(Fixtures.WORK.resolve("many.cpt"), cpt(0, parts));
        assertEquals(0, Librairie.cpt_decompression("many.cpt"));
        assertArrayEquals(parts[198], Files.readAllBytes(part("many.cpt", 198)));
        assertEquals(0, Librairie.cpt_compression("many.cpt"));
        assertEquals(199, Fixtures.wordAt(Files.readAllBytes(Fixtures.WORK.resolve("many.cpt")), 0));

        byte[][] tooMany = new byte[200][];
        for (int i = 0; i < tooMany.length; ++i) tooMany[i] = new byte[4];
        Files.write(Fixtures.WORK.resolve("toomany.cpt"), cpt(0, tooMany));
        assertEquals(6, Librairie.cpt_decompression("toomany.cpt"));
        assertTrue(Files.isDirectory(Fixtures.WORK.resolve("toomany.cpt_")));
        assertFalse(Files.exists(part("toomany.cpt", 0)));
        assertTrue(Files.exists(Fixtures.WORK.resolve("toomany.cpt")));
    }

    @Test
    public void namesReachSubFoldersButNotOutside() throws Exception {
        Files.createDirectories(Fixtures.WORK.resolve("sub"));
        Files.write(Fixtures.WORK.resolve("sub").resolve("in.cpt"), cpt(0, Fixtures.pattern(4, 0)));
        assertEquals(0, Librairie.cpt_decompression("sub\\in.cpt"));
        assertTrue(Files.exists(Fixtures.WORK.resolve("sub").resolve("in.cpt_").resolve("0000")));

        // Longer than any fixed path buffer would hold.
        String longName = "n".repeat(150) + ".cpt";
        Files.write(Fixtures.WORK.resolve(longName), cpt(0, Fixtures.pattern(4, 0)));
        assertEquals(0, Librairie.cpt_decompression(longName));
        assertEquals(0, Librairie.cpt_compression(longName));
        assertArrayEquals(cpt(0, Fixtures.pattern(4, 0)), Files.readAllBytes(Fixtures.WORK.resolve(longName)));

        Files.write(Fixtures.WORK.resolve("out.cpt"), cpt(0, Fixtures.pattern(4, 0)));
        assertEquals(1, Librairie.cpt_decompression("..\\Patch\\out.cpt"));
        assertEquals(1, Librairie.cpt_compression("../escape.cpt"));
        assertFalse(Files.exists(Fixtures.WORK.resolveSibling("escape.cpt")));
    }

    /** A drp container: file header, offsets, a zero word, then parts with headers. */
    static byte[] drp(byte[] header, byte[][] partHeaders, byte[][] parts) {
        int n = parts.length;
        int[] offsets = new int[n + 1];
        int position = 12 + 4 * (n + 1);
        for (int i = 0; i < n; ++i) {
            offsets[i] = position;
            position += 12 + parts[i].length;
        }
        byte[][] body = new byte[2 * n][];
        for (int i = 0; i < n; ++i) {
            body[2 * i] = partHeaders[i];
            body[2 * i + 1] = parts[i];
        }
        return Fixtures.concat(header, Fixtures.words(offsets), Fixtures.concat(body));
    }

    @Test
    public void drpSplitEditRebuild() throws Exception {
        byte[] header = Fixtures.pattern(12, 40);
        byte[][] parts = {Fixtures.pattern(9, 1), new byte[0], Fixtures.pattern(2050, 2)};
        byte[][] partHeaders = new byte[parts.length][];
        for (int i = 0; i < parts.length; ++i) {
            partHeaders[i] = Fixtures.concat(Fixtures.words(0), Fixtures.pattern(8, 60 + i));
        }
        Path container = Fixtures.WORK.resolve("pack.drp");
        Files.write(container, drp(header, partHeaders, parts));

        assertEquals(0, Librairie.drp_decompression("pack.drp"));
        assertFalse(Files.exists(container));
        for (int i = 0; i < parts.length; ++i) assertArrayEquals(parts[i], Files.readAllBytes(part("pack.drp", i)));

        parts[0] = Fixtures.pattern(6, 7);
        Files.write(part("pack.drp", 0), parts[0]);
        assertEquals(0, Librairie.drp_compression("pack.drp"));

        byte[] rebuilt = Files.readAllBytes(container);
        assertArrayEquals(header, Fixtures.slice(rebuilt, 0, 12));
        int position = 12 + 4 * parts.length;
        for (int i = 0; i < parts.length; ++i) {
            assertEquals(position, Fixtures.wordAt(rebuilt, 12 + 4 * i));
            byte[] expected = Fixtures.concat(partHeaders[i], Fixtures.padded(parts[i], 4, PAD));
            assertArrayEquals(expected, Fixtures.slice(rebuilt, position, expected.length));
            position += expected.length;
        }
        assertEquals(position, rebuilt.length);
        assertFalse(Files.exists(Fixtures.WORK.resolve("pack.drp_")));

        // The first part header's zero word ends the list, so the rebuilt container
        // splits again into the same parts.
        assertEquals(0, Librairie.drp_decompression("pack.drp"));
        assertArrayEquals(Fixtures.padded(parts[2], 4, PAD), Files.readAllBytes(part("pack.drp", 2)));
    }

    /** A drp container of the given parts, with a zero file header and part headers. */
    static byte[] drp(byte[]... parts) {
        byte[][] headers = new byte[parts.length][];
        for (int i = 0; i < parts.length; ++i) headers[i] = Fixtures.words(0, i, 7);
        return drp(new byte[12], headers, parts);
    }

    static byte[][] threeParts(int size) {
        return new byte[][] {Fixtures.pattern(size, 1), Fixtures.pattern(size + 1, 2), Fixtures.pattern(size + 2, 3)};
    }

    static final String RECORD = "split.ravelin";

    /**
     * Asserts that the parts folder of container holds exactly these parts (null: that
     * part file is missing) and, besides them, nothing but the split record, and that
     * no temporary file was left in the work folder.
     */
    static void assertParts(String container, byte[][] parts) throws Exception {
        int count = 0;
        for (int i = 0; i < parts.length; ++i) {
            if (parts[i] == null) continue;
            assertArrayEquals(container + " part " + i, parts[i], Files.readAllBytes(part(container, i)));
            ++count;
        }
        try (var listing = Files.list(Fixtures.WORK.resolve(container + "_"))) {
            assertEquals(count, listing.filter(p -> !p.getFileName().toString().equals(RECORD)).count());
        }
        assertNoTemporaryFile(Fixtures.WORK);
    }

    static void assertNoTemporaryFile(Path folder) throws Exception {
        try (var walk = Files.walk(folder)) {
            assertFalse(walk.anyMatch(p -> p.getFileName().toString().startsWith("~ravelin-")));
        }
    }

    @Test
    public void failedRebuildKeepsTheContainerAndEveryPart() throws Exception {
        byte[] old = Fixtures.pattern(40, 9);
        for (Kind kind : KINDS) {
            String name = "box." + kind.extension();
            Path container = Fixtures.WORK.resolve(name);
            byte[][] parts = threeParts(100);
            Files.write(container, kind.container().apply(parts));
            assertEquals(0, kind.split().applyAsInt(name));
            Files.write(container, old);
            Files.delete(part(name, 1));

            assertEquals(kind.extension(), 1, kind.rebuild().applyAsInt(name));
            assertArrayEquals(old, Files.readAllBytes(container));
            assertParts(name, new byte[][] {parts[0], null, parts[2]});

            // The split is still there: with the part back, the rebuild runs.
            Files.write(part(name, 1), parts[1]);
            assertEquals(kind.extension(), 0, kind.rebuild().applyAsInt(name));
            assertFalse(Files.exists(Fixtures.WORK.resolve(name + "_")));
        }
    }

    /** Two containers of one kind wait for their rebuild at once, rebuilt in either order. */
    @Test
    public void splitsWaitSideBySideAndRebuildOnce() throws Exception {
        for (Kind kind : KINDS) {
            for (boolean aFirst : new boolean[] {true, false}) {
                String a = "a." + kind.extension();
                String b = "b." + kind.extension();
                byte[][] partsA = threeParts(8);
                byte[][] partsB = threeParts(12);
                Files.write(Fixtures.WORK.resolve(a), kind.container().apply(partsA));
                Files.write(Fixtures.WORK.resolve(b), kind.container().apply(partsB));
                assertEquals(0, kind.split().applyAsInt(a));
                assertEquals(0, kind.split().applyAsInt(b));
                assertParts(a, partsA);
                assertParts(b, partsB);

                assertEquals(0, kind.rebuild().applyAsInt(aFirst ? a : b));
                assertEquals(0, kind.rebuild().applyAsInt(aFirst ? b : a));
                assertFalse(Files.exists(Fixtures.WORK.resolve(a + "_")));
                assertEquals(0, kind.split().applyAsInt(a));
                for (int i = 0; i < partsA.length; ++i) partsA[i] = Fixtures.padded(partsA[i], 4, PAD);
                assertParts(a, partsA);
                assertEquals(0, kind.rebuild().applyAsInt(a));

                // A second rebuild (a double click) keeps the good container.
                byte[] rebuilt = Files.readAllBytes(Fixtures.WORK.resolve(b));
                assertEquals(kind.extension(), 8, kind.rebuild().applyAsInt(b));
                assertArrayEquals(rebuilt, Files.readAllBytes(Fixtures.WORK.resolve(b)));
            }
        }
    }

    @Test
    public void drpRefusesMissingContainerAndTooManyParts() throws Exception {
        assertEquals(8, Librairie.drp_decompression("missing.drp"));
        byte[][] parts = new byte[200][];
        byte[][] headers = new byte[200][];
        for (int i = 0; i < 200; ++i) {
            parts[i] = new byte[0];
            headers[i] = Fixtures.words(0, 0, 0);
        }
        Files.write(Fixtures.WORK.resolve("big.drp"), drp(new byte[12], headers, parts));
        assertEquals(6, Librairie.drp_decompression("big.drp"));
        assertFalse(Files.exists(part("big.drp", 0)));
    }
}
