// SPDX-License-Identifier: MIT
import java.nio.file.Files;
import java.nio.file.Paths;

/**
 * A second VM for the tests. Each argument is one command, "method:argument" for a
 * method of Librairie that takes one String ("named.method:argument" for the same
 * method of org.ostrak.ravelin.Librairie), or "copy:from>to" to copy a file, or
 * "copyDisc:letter>image" for a whole drive copy; prints each command's result code
 * on a line of its own (for copyDisc the first code that is not 0, or 0). "probe:"
 * prints whether the library is available, then calls a native method twice and
 * prints "unsatisfied" for each call that throws UnsatisfiedLinkError.
 */
public final class Child {
    private Child() {}

    public static void main(String[] args) throws Exception {
        for (String command : args) {
            String[] parts = command.split(":", 2);
            System.out.println(run(parts[0], parts[1]));
        }
    }

    private static int run(String method, String argument) throws Exception {
        String[] pair = argument.split(">", 2);
        switch (method) {
            case "copy":
                Files.copy(Paths.get(pair[0]), Paths.get(pair[1]));
                return 0;
            case "probe":
                System.out.println(Librairie.isAvailable());
                for (int i = 0; i < 2; ++i) {
                    try {
                        Librairie.imageCD_nbSectors();
                    } catch (UnsatisfiedLinkError e) {
                        System.out.println("unsatisfied");
                    }
                }
                return Librairie.loadError() != null && Librairie.loadError().contains("ravelin") ? 0 : 1;
            case "copyDisc":
                int code = Librairie.imageCD_init(pair[0], pair[1]);
                for (int s = 0; code == 0 && s < Librairie.imageCD_nbSectors(); ++s) code = Librairie.imageCD_readSector(s);
                Librairie.imageCD_close();
                return code;
            default:
                Class<?> type = Librairie.class;
                if (method.startsWith("named.")) {
                    type = org.ostrak.ravelin.Librairie.class;
                    method = method.substring("named.".length());
                }
                return (Integer) type.getMethod(method, String.class).invoke(null, argument);
        }
    }
}
