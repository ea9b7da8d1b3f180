// SPDX-License-Identifier: MIT
// Every text vorna_fr_patch prints, in one place. The texts are Windows Latin-1
// (the console layer converts them); a hex escape is closed after each accented
// letter so that a following letter cannot extend it.
#pragma once

namespace Ostrak::VornaFr::Text {

// Each text stays on one line, as it prints.
// clang-format off

inline constexpr const char* bannerStart = "\n**** Ravelin pour mettre Vorna sur PS1 en Fran\xE7" "ais (Patch ";
inline constexpr const char* version = "v1.01";
inline constexpr const char* bannerEnd = ") ****\n\n\n";

inline constexpr const char* help =
    "Utilisation : vorna_fr_patch [--help | --version]\n\n"
    "Met la traduction fran\xE7" "aise sur les deux disques US de Vorna.\n"
    "Lancez le programme dans le dossier qui contient les images des deux disques (fichiers BIN\n"
    "ou IMG de secteurs de 2352 octets, de n'importe quel nom) et, si elle n'est pas dans l'image\n"
    "du CD1, la track 2 dans un fichier \xE0" " part. Les nouvelles images et leurs fichiers CUE\n"
    "sont \xE9" "crits dans le dossier \"Patched\" ; les images d'origine ne sont jamais modifi\xE9" "es.\n\n"
    "  --help     affiche cette aide et quitte\n"
    "  --version  affiche la version et quitte\n";

// The disc line: discFound, the disc number, discFoundName, the file name, then
// track2Inside when the audio track follows the data track in that file.
inline constexpr const char* discFound = "CD";
inline constexpr const char* discFoundName = " d\xE9" "tect\xE9" " : ";
inline constexpr const char* track2Inside = " (Track 2 d\xE9" "tect\xE9" "e)";
inline constexpr const char* track2File = "Track 2 d\xE9" "tect\xE9" "e : ";

// The step lines, without their leading line feed or carriage return and without
// the "(" that opens the percentage.
inline constexpr const char* step1 = "Etape 1 sur 4 -> V\xE9" "rification du checksum des donn\xE9" "es d'entr\xE9" "e... ";
inline constexpr const char* step2 = "Etape 2 sur 4 -> Extraction des fichiers... ";
inline constexpr const char* step3 = "Etape 3 sur 4 -> Patchage des fichiers en fran\xE7" "ais... ";
inline constexpr const char* step4 = "Etape 4 sur 4 -> Reconstruction des fichiers ISO... ";

inline constexpr const char* success =
    "\n\nLe patch a \xE9" "t\xE9" " appliqu\xE9" " avec succ\xE8" "s !\n"
    "Les fichiers du jeu patch\xE9" "s en fran\xE7" "ais sont dans le dossier \"Patched\".\n\n"
    "Appuyez sur Entr\xE9" "e pour quitter le programme.";

// Failures.
inline constexpr const char* discsMissing =
    "Impossible de trouver les deux fichiers BIN ou IMG (2 disques) de Vorna.\n";
inline constexpr const char* track2Missing =
    "\nErreur : Les ISO d\xE9" "tect\xE9" "s ne contiennent pas la \"track 2\" de Vorna, elle devrait "
    "normalement \xEA" "tre dans un ficher \xE0" " part. Veuillez placer ce fichier dans le m\xEA" "me "
    "dossier que les ISO ou utiliser des ISO avec la track int\xE9" "gr\xE9" "e.\n\n";
inline constexpr const char* unreadable = "\nErreur : Impossible de lire le fichier suivant :\n";
inline constexpr const char* unwritable = "\nErreur : Impossible d'\xE9" "crire dans le fichier suivant :\n";
inline constexpr const char* pathEnd = "\n\n";
// After a write failure for want of space: the free and the needed space.
inline constexpr const char* spaceBefore = "Espace libre : ";
inline constexpr const char* spaceMiddle = " Mo, espace n\xE9" "cessaire : ";
inline constexpr const char* spaceAfter = " Mo.\n";
inline constexpr const char* discChecksum = "\nErreur : Le checksum a \xE9" "chou\xE9" " pour le CD";
inline constexpr const char* discChecksumEnd =
    ", les donn\xE9" "es sont corrompues ou le fichier ISO US a \xE9" "t\xE9" " alt\xE9" "r\xE9" ".\n\n";
inline constexpr const char* track2Checksum =
    "\nErreur : Le checksum a \xE9" "chou\xE9" " sur la track 2, les donn\xE9" "es sont corrompues ou "
    "les donn\xE9" "es du fichier ISO US du CD1 ou \"track2.bin\" ont \xE9" "t\xE9" " alt\xE9" "r\xE9" "es.\n\n";
inline constexpr const char* isoUnreadable = "\nErreur : Impossible de lire le contenu des ISO.\n\n";
inline constexpr const char* isoUnwritable = "\nErreur : Impossible d'\xE9" "crire le contenu dans les ISO.\n\n";
inline constexpr const char* runBusy =
    "\nErreur : Une autre ex\xE9" "cution du programme travaille d\xE9" "j\xE0" " dans ce dossier.\n\n";
inline constexpr const char* patchFailed = "\nErreur : le patchage xdelta a \xE9" "chou\xE9" ".\n\n";

// clang-format on

}  // namespace Ostrak::VornaFr::Text
