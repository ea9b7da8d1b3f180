// SPDX-License-Identifier: MIT
import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;

import java.nio.file.Files;
import org.junit.Before;
import org.junit.Test;

/**
 * Calls made before any split, init or drive session, as after a restart of the host:
 * runs first in its VM.
 */
public class FreshStateTest {
    @Before
    public void setUp() throws Exception {
        Fixtures.freshWorkFolder();
    }

    @Test
    public void rebuildWithoutSplitKeepsContainerAndParts() throws Exception {
        for (ContainerTest.Kind kind : ContainerTest.KINDS) {
            // What the host's earlier life left: a rebuilt container, and the parts of
            // another container's split.
            byte[] kept = kind.container().apply(ContainerTest.threeParts(16));
            Files.write(Fixtures.WORK.resolve("kept." + kind.extension()), kept);
            String split = "split." + kind.extension();
            byte[][] parts = ContainerTest.threeParts(20);
            Files.createDirectories(Fixtures.WORK.resolve(split + "_"));
            for (int i = 0; i < parts.length; ++i) Files.write(ContainerTest.part(split, i), parts[i]);

            assertEquals(8, kind.rebuild().applyAsInt("kept." + kind.extension()));
            assertArrayEquals(kept, Files.readAllBytes(Fixtures.WORK.resolve("kept." + kind.extension())));
            assertEquals(8, kind.rebuild().applyAsInt(split));
            assertFalse(Files.exists(Fixtures.WORK.resolve(split)));
            ContainerTest.assertParts(split, parts);
        }
    }

    @Test
    public void outOfOrderCallsAreRefused() {
        assertEquals(8, Librairie.dumpRein_dump(0));
        assertEquals(8, Librairie.dumpRein_rein(0));
        assertEquals(8, Librairie.dumpRein_close());
        assertEquals(2, Librairie.imageCD_readSector(0));
        assertEquals(0, Librairie.imageCD_nbSectors());
        assertEquals(0, Librairie.imageCD_close());
    }
}
