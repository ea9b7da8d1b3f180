// SPDX-License-Identifier: MIT
// Every text quillfort_fr_patch prints, in one place. The texts are Windows Latin-1
// (the console layer converts them); a hex escape is closed after each accented
// letter so that a following letter cannot extend it.
#pragma once

namespace Ostrak::QuillfortFr::Text {

inline constexpr const char* bannerStart =
    "\n**** Ravelin pour mettre Quillfort sur PS1 en Fran\xE7"
    "ais (Patch ";
inline constexpr const char* version = "v1.1";
inline constexpr const char* bannerEnd = ") ****\n\n\n";
// clang-format off
inline constexpr const char* help =
    "Utilisation : quillfort_fr_patch [--help | --version]\n\n"
    "Met la traduction fran\xE7" "aise sur les deux disques US de Quillfort.\n"
    "Lancez le programme dans le dossier qui contient les images des deux disques (fichiers BIN\n"
    "ou IMG de secteurs de 2352 octets, de n'importe quel nom). Les nouvelles images et leurs\n"
    "fichiers CUE sont \xE9" "crits dans le dossier \"Patched\" ; les images d'origine ne sont\n"
    "jamais modifi\xE9" "es.\n\n"
    "  --help     affiche cette aide et quitte\n"
    "  --version  affiche la version et quitte\n";
// clang-format on
// clang-format off
// After a write failure for want of space: the free and the needed space.
inline constexpr const char* spaceBefore = "Espace libre : ";
inline constexpr const char* spaceMiddle = " Mo, espace n\xE9" "cessaire : ";
inline constexpr const char* spaceAfter = " Mo.\n";
inline constexpr const char* runBusy =
    "\nErreur : Une autre ex\xE9" "cution du programme travaille d\xE9" "j\xE0" " dans ce dossier.\n\n";
// clang-format on
// A sector of an input image whose EDC failed and whose ECC mended it, on a line of
// its own amid step 3's progress line: sectorCorrected, the sector number,
// sectorCorrectedImage, the image, sectorCorrectedEnd.
// clang-format off
inline constexpr const char* sectorCorrected = "\nLe secteur ";
inline constexpr const char* sectorCorrectedImage = " de \"";
inline constexpr const char* sectorCorrectedEnd = "\" a \xE9" "t\xE9" " corrig\xE9" ".\n";
// clang-format on
// The disc line: discFound, the disc number, discFoundName, the file name, "\n".
inline constexpr const char* discFound = "CD";
inline constexpr const char* discFoundName =
    " d\xE9"
    "tect\xE9"
    " : ";
// The step lines, without their leading line feed or carriage return and without
// the "(" that opens the percentage.
inline constexpr const char* step1 = "Etape 1 sur 3 -> Extraction des fichiers... ";
inline constexpr const char* step2 =
    "Etape 2 sur 3 -> Patchage des fichiers en fran\xE7"
    "ais... ";
inline constexpr const char* step3 = "Etape 3 sur 3 -> Reconstruction des fichiers ISO... ";
inline constexpr const char* success =
    "\n\nLe patch a \xE9"
    "t\xE9"
    " appliqu\xE9"
    " avec succ\xE8"
    "s !\n"
    "Les fichiers du jeu patch\xE9"
    "s en fran\xE7"
    "ais sont dans le dossier \"Patched\".\n\n"
    "Appuyez sur Entr\xE9"
    "e pour quitter le programme.";
// The search's failure: discsMissing, then the two CRC-32 values between the texts.
inline constexpr const char* discsMissing =
    "Impossible de trouver les deux fichiers BIN ou IMG (2 disques) de Quillfort.\n\n"
    "La taille des fichiers doit \xEA"
    "tre la suivante :\nDisque 1 : 718 738 272 octets\n"
    "Disque 2 : 688 700 880 octets\n\n"
    "Le CRC32 doit \xEA"
    "tre le suivant :\nDisque 1 : ";
inline constexpr const char* discsMissingDisc2 = "\nDisque 2 : ";
inline constexpr const char* discsMissingEnd = "\n";
inline constexpr const char* unreadable = "\nErreur : Impossible de lire le fichier suivant :\n";
inline constexpr const char* unwritable =
    "\nErreur : Impossible d'\xE9"
    "crire dans le fichier suivant :\n";
inline constexpr const char* pathEnd = "\n\n";
inline constexpr const char* badCrc =
    "\nErreur : La valeur du CRC32 est incorrecte pour le fichier suivant :\n";
inline constexpr const char* badCrcExpected =
    "\nCRC32 \xE0"
    " avoir : ";
inline constexpr const char* patchFailed =
    "\nErreur : le patchage xdelta a \xE9"
    "chou\xE9"
    ".\n\n";

}  // namespace Ostrak::QuillfortFr::Text
