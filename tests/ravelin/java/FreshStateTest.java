import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;

import java.nio.file.Files;
import org.junit.Before;
import org.junit.Test;

/** Calls made before any split, init or drive session. Runs first in its VM. */
public class FreshStateTest {
    @Before
    public void setUp() throws Exception {
        Fixtures.freshWorkFolder();
    }

    @Test
    public void rebuildsWithoutSplitWriteEmptyContainers() throws Exception {
        assertEquals(0, Librairie.cpt_compression("empty.cpt"));
        assertArrayEquals(Fixtures.words(0, 8), Files.readAllBytes(Fixtures.WORK.resolve("empty.cpt")));
        assertEquals(0, Librairie.drp_compression("empty.drp"));
        assertArrayEquals(new byte[12], Files.readAllBytes(Fixtures.WORK.resolve("empty.drp")));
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
