// SPDX-License-Identifier: MIT
// Every text vorna_undub prints, English and French side by side, in one place. The
// texts are Windows Latin-1 (the console layer converts them); a hex escape is
// closed after each accented letter so that a following letter cannot extend it.
#pragma once

namespace Ostrak::Undub {

struct Message {
    const char* english;
    const char* french;
};

namespace Text {

// clang-format off
inline constexpr Message help = {
    "Usage: vorna_undub [FOLDER]\n"
    "       vorna_undub --help | --version\n\n"
    "Restores the Japanese voices, videos and subtitles on the two discs of Vorna (US release\n"
    "or French translation). FOLDER holds the two disc images (BIN or IMG files of 2352-byte\n"
    "sectors, of any name); without it the current folder is searched. The package\n"
    "\"jap_data.dat\", a separate track 2 file and the output folder \"Undub_patched\" are always\n"
    "those of the current folder. The input images are never changed.\n\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n",
    "Utilisation : vorna_undub [DOSSIER]\n"
    "              vorna_undub --help | --version\n\n"
    "Restaure les voix, les vid\xE9" "os et les sous-titres japonais sur les deux disques de Vorna\n"
    "(version US ou traduction fran\xE7" "aise). DOSSIER contient les images des deux disques\n"
    "(fichiers BIN ou IMG de secteurs de 2352 octets, de n'importe quel nom) ; sans lui, le\n"
    "dossier courant est cherch\xE9" ". Le fichier \"jap_data.dat\", une track 2 dans un fichier \xE0" "\n"
    "part et le dossier de sortie \"Undub_patched\" sont toujours ceux du dossier courant. Les\n"
    "images d'origine ne sont jamais modifi\xE9" "es.\n\n"
    "  --help     affiche cette aide et quitte\n"
    "  --version  affiche la version et quitte\n"};
// clang-format on

inline constexpr Message banner = {"\n**** Undub patcher for Vorna on PS1 ****\n\n\n",
                                   "\n**** Ravelin undub pour Vorna sur PS1 ****\n\n\n"};

// Package check: before + name + after.
inline constexpr Message packageMissingBefore = {"Impossible to find the file \"",
                                                 "Impossible de trouver le fichier \""};
inline constexpr Message packageMissingAfter = {"\" containing all data to insert.\n",
                                                "\" contenant toutes les donn\xE9"
                                                "es \xE0"
                                                " ins\xE9"
                                                "rer.\n"};
inline constexpr Message packageInvalidBefore = {"File \"", "Le fichier \""};
inline constexpr Message packageInvalidAfter = {"\" containing all data to insert is invalid.\n",
                                                "\" contenant toutes les donn\xE9"
                                                "es \xE0"
                                                " ins\xE9"
                                                "rer est invalide.\n"};

// The disc line: "CD", the number, discFound, the path, then the version and, on
// disc 1, track2Inside.
inline constexpr Message discFound = {" detected: ",
                                      " d\xE9"
                                      "tect\xE9"
                                      " : "};
inline constexpr Message usVersion = {" (US version)", " (version US)"};
inline constexpr Message frVersion = {" (FR version)", " (version FR)"};
inline constexpr Message track2Inside = {" (Track 2 detected)",
                                         " (Track 2 d\xE9"
                                         "tect\xE9"
                                         "e)"};
inline constexpr Message track2File = {"Track 2 detected : ",
                                       "Track 2 d\xE9"
                                       "tect\xE9"
                                       "e : "};

inline constexpr Message step1 = {"Step 1/2 -> Building of game archive... ",
                                  "Etape 1 sur 2 -> Reconstruction de l'archive du jeu... "};
inline constexpr Message step2 = {"Step 2/2 -> Building of ISO files... ",
                                  "Etape 2 sur 2 -> Reconstruction des fichiers ISO... "};

inline constexpr Message success = {
    "\n\nThe undub patch has been successfully applied!\n"
    "The patched undub files have been created in the \"Undub_patched\" folder.\n\n"
    "Press Enter to exit the program.\n",
    "\n\nLe patch undub a \xE9"
    "t\xE9"
    " appliqu\xE9"
    " avec succ\xE8"
    "s !\n"
    "Les fichiers patch\xE9"
    "s en undub sont dans le dossier \"Undub_patched\".\n\n"
    "Appuyez sur Entr\xE9"
    "e pour fermer le programme.\n"};

// Failures.
inline constexpr Message discsMissing = {
    "Impossible to find the two BIN or IMG files of Vorna (2 discs).\n",
    "Impossible de trouver les deux fichiers BIN ou IMG (2 disques) de Vorna.\n"};
inline constexpr Message track2Missing = {
    "\nErreur : Detected ISO files don't contain the \"track 2\" of Vorna, it should be present in "
    "another file. Please place this file in the same directory as the ISO files (bin/img) or use "
    "ISO files with the integrated track instead.\n\n",
    "\nErreur : Les ISO d\xE9"
    "tect\xE9"
    "s ne contiennent pas la \"track 2\" de Vorna, elle devrait "
    "normalement \xEA"
    "tre dans un ficher \xE0"
    " part. Veuillez placer ce fichier dans le m\xEA"
    "me "
    "dossier que les ISO (bin/img) ou utiliser des ISO avec la track int\xE9"
    "gr\xE9"
    "e.\n\n"};
inline constexpr Message unreadable = {"\nError : Impossible to read the following file:\n",
                                       "\nErreur : Impossible de lire le fichier suivant :\n"};
inline constexpr Message unwritable = {"\nError : Impossible to write in the following file:\n",
                                       "\nErreur : Impossible d'\xE9"
                                       "crire dans le fichier suivant :\n"};
inline constexpr Message pathEnd = {"\n\n", "\n\n"};
// After a write failure for want of space: the free and the needed space.
inline constexpr Message spaceBefore = {"Free space: ", "Espace libre : "};
inline constexpr Message spaceMiddle = {" MB, space needed: ",
                                        " Mo, espace n\xE9"
                                        "cessaire : "};
inline constexpr Message spaceAfter = {" MB.\n", " Mo.\n"};
// A disc sector whose EDC failed and whose ECC mended it, on a line of its own amid a
// step's progress line: before, the sector number, middle, the image, after.
// clang-format off
inline constexpr Message sectorCorrectedBefore = {"\nSector ", "\nLe secteur "};
inline constexpr Message sectorCorrectedMiddle = {" of \"", " de \""};
inline constexpr Message sectorCorrectedAfter = {
    "\" was corrected.\n", "\" a \xE9" "t\xE9" " corrig\xE9" ".\n"};
// clang-format on
// clang-format off
inline constexpr Message runBusy = {
    "\nError : Another run is already working in this folder.\n\n",
    "\nErreur : Une autre ex\xE9" "cution du programme travaille d\xE9" "j\xE0" " dans ce dossier.\n\n"};
// clang-format on
inline constexpr Message isoUnwritable = {
    "\nError : Impossible to write data into these ISO files.\n\n",
    "\nErreur : Impossible d'\xE9"
    "crire le contenu dans les ISO.\n\n"};
inline constexpr Message tocTooSmall = {
    "TOC space for VORNDATA.FIL in the SXUS_001.11 file is too short to insert the new SUB files "
    "for the subtitled videos.\n",
    "La taille du TOC pour VORNDATA.FIL dans le fichier SXUS_001.11 est plus petite pour ins\xE9"
    "rer "
    "les nouveaux fichiers SUB pour les vid\xE9"
    "os sous-titr\xE9"
    "es.\n"};

}  // namespace Text
}  // namespace Ostrak::Undub
