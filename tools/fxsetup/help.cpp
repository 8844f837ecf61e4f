// fxsetup's help screens; see help.h.
#include "fxsetup/help.h"

#include "config/config_image.h"

namespace {

// Prints the option table that init and set share, so a field option is described once for both.
// `forSet` adds only what holds for set alone. Callers print their usage text first, since this
// starts straight with the options heading.
void printFieldOptions(bool forSet)
{
    // The adjacent literals form one format string with twelve %zu conversions, filled strictly in
    // order by the twelve arguments below. An option moved or added with a limit needs its
    // argument moved or added at the same place, and each argument must be a size_t.
    // CFG_ADDRESS_COUNT appears twice, first as the limit on --address and later as the highest
    // NUMBER of --aka-match; CI_PATH_MAX likewise serves both --netmail and --request-list. A
    // literal percent sign would have to be written %%.
    std::printf(
        "Options (a value may also be given as --option=VALUE):\n"
        "  --netmail PATH              netmail directory, at most %zu characters; a\n"
        "                              trailing backslash is added when the path does\n"
        "                              not end in '\\', ':' or '/', because fx refuses\n"
        "                              a netmail path without one\n"
        "  --system PATH               the mailer's system directory (holds NAMES.WG)\n"
        "  --semaphore PATH            directory of the rescan semaphores; empty: the\n"
        "                              system directory\n"
        "  --log PATH                  the mailer's log file\n"
        "  --log-levels HEX            log level bits, 0 to FFFF (0027: ! ? + -)\n"
        "  --default-attr HEX          default attribute bits of new netmail, 0 to FFFF\n"
        "  --address ADDR              own address zone:net/node[.point]; repeat for\n"
        "                              further addresses, at most %zu; the first is the\n"
        "                              main address (address 1, as fx's /O counts)\n"
        "  --add-address ADDR          adds an address in the first slot not in use and\n"
        "                              keeps the others where they are; repeatable\n"
        "  --user NAME                 user name, at most %zu characters; repeat for\n"
        "                              slots 1 to %zu in order\n"
        "  --aka-match ZONE:NET=NUMBER mail to ZONE:NET goes out from address NUMBER\n"
        "                              (1, the main address, to %zu, as for fx's /O);\n"
        "                              NET 0 or * stands for the whole zone; repeat, at\n"
        "                              most %zu\n"
        "  --domain ZONE=NAME          domain name of a zone, at most %zu characters;\n"
        "                              repeat, at most %zu\n"
        "  --request-list PATH         list of requestable directories (%zu characters)\n"
        "  --request-alias PATH        request alias file (%zu characters)\n"
        "  --secure-request-list PATH  the same for secure requests (%zu characters)\n"
        "  --secure-request-alias PATH the same for secure requests (%zu characters)\n",
        CI_PATH_MAX, CFG_ADDRESS_COUNT, CI_USER_NAME_MAX, CFG_USER_COUNT, CFG_ADDRESS_COUNT,
        CFG_AKA_MATCH_COUNT, CI_DOMAIN_NAME_MAX, CFG_DOMAIN_COUNT, CI_PATH_MAX,
        CI_REQUEST_ALIAS_MAX, CI_SECURE_REQUEST_LIST_MAX, CI_SECURE_REQUEST_ALIAS_MAX);
    // Replacing a whole table matters only where a file already holds one, so init's help leaves
    // this out. The doctor's advice for a file with wrong CRC values spells out --reseal, so
    // renaming the option means changing judgeImage too.
    if (forSet)
        std::printf(
            "A repeatable option replaces the whole table: --address, --user, --aka-match\n"
            "and --domain list every entry that the table is to hold; set says which\n"
            "addresses --address replaced.\n"
            "  --reseal                    take a file whose CRC values do not match its\n"
            "                              contents as it is: seal it with new ones and\n"
            "                              list what fx will read (set refuses such a\n"
            "                              file without it)\n");
}

// Builds init's screen from three calls in reading order: usage, shared options, then init's own
// options. The doctor's advice quotes init with --netmail and --force, so those names must agree
// with this text.
void printInitHelp()
{
    std::printf(
        "Usage: fxsetup init FILE [options]\n"
        "\n"
        "Writes a new configuration file: every byte that fx does not read is 0, the\n"
        "fingerprint, the revision and both CRC values are set. --netmail, --system,\n"
        "--log and --address are required; every one missing is named. An existing\n"
        "FILE is kept unless --force is given. A configured folder that does not\n"
        "exist yet is named on standard error; --create-folders makes it. On success\n"
        "init says what it wrote and prints the export lines that let fx find FILE.\n"
        "\n");
    // False keeps --reseal and the table replacement rule off this screen.
    printFieldOptions(false);
    // Continues the table just printed without a heading, so it must follow directly and keep the
    // same layout: descriptions start after 30 characters. The longest entry,
    // --secure-request-alias PATH, takes 2 + 27 = 29 of them, which leaves one space.
    std::printf("  --force                     replace an existing FILE\n"
                "  --create-folders            make the folder of FILE, the netmail, system and\n"
                "                              semaphore folders and the log's folder where\n"
                "                              they are missing\n");
}

void printSetHelp()
{
    std::printf(
        "Usage: fxsetup set FILE options\n"
        "\n"
        "Changes the fields named by the options, keeps every other byte of FILE as it\n"
        "was, recomputes both CRC values and replaces FILE in one step, so that an\n"
        "interrupted run leaves the old file in place. A symbolic link is followed\n"
        "and its target replaced; the owner, group and mode stay. Concurrent runs\n"
        "take turns, so that every change is kept. A file whose CRC values do not\n"
        "match its contents is refused unless --reseal is given; a file of more than\n"
        "1 MiB is refused before anything is copied.\n"
        "\n");
    // True appends the replacement rule and --reseal, which ends the screen; set has no further
    // options to list after it.
    printFieldOptions(true);
}

// Stands alone without the shared table, as show takes a file and no field options.
void printShowHelp()
{
    std::printf(
        "Usage: fxsetup show FILE\n"
        "\n"
        "Decodes every field that fx reads (addresses as zone:net/node.point, log level\n"
        "bits as level characters, attribute bits by name), then gives the verdict fx\n"
        "would reach. Exit status 0 only when fx accepts the file.\n");
}

// The variables named here are the ones Doctor works with: loadConfiguration takes WHARFGATE
// before WG, and the advice for an unmapped drive exports FERROX_DRIVE_ plus the letter, for
// example FERROX_DRIVE_D for drive D. A change to those names has to be made in both places.
void printDoctorHelp()
{
    std::printf(
        "Usage: fxsetup doctor\n"
        "\n"
        "Explains the set-up that fx sees when run from the current folder with this\n"
        "environment: WHARFGATE and WG, the drive map (FERROX_DRIVE_A ... Z; C is / by\n"
        "default), where SETUP.WG is on this host and the verdict fx reaches on it, and\n"
        "for each path of the configuration (netmail, system, semaphore, log, request\n"
        "lists and aliases, names file) the host path it leads to, whether it is there,\n"
        "whether it is what fx needs and whether this user may write where fx writes.\n"
        "Each problem is given on a line of its own with what to do.\n"
        "Exit status 0 only when fx could write a message.\n");
}

}  // namespace

// The caller picks the stream, so this summary can go to standard output or standard error. The
// screens of single commands use printf and go to standard output only.
void printHelp(FILE* out)
{
    std::fprintf(out,
        "fxsetup: writes, changes and decodes SETUP.WG, the mailer configuration that fx reads\n"
        "\n"
        "Usage:\n"
        "  fxsetup init FILE [options]  write a new configuration file that fx accepts\n"
        "  fxsetup show FILE            decode every field and tell whether fx accepts it\n"
        "  fxsetup set FILE options     change the named fields, keep every other byte\n"
        "  fxsetup doctor               explain the set-up fx sees from here, with advice\n"
        "  fxsetup COMMAND --help       the options of one command\n"
        "  fxsetup --version            the program's version\n"
        "\n"
        "FILE is a path of this system, not a path with a drive letter. Command words\n"
        "are taken without regard to case.\n"
        "Exit status: 0 success, 1 failure, 2 bad command line.\n");
}

// The way in from outside to the four command screens, which the unnamed namespace hides from
// other sources.
void printCommandHelp(Command command)
{
    // Without a default case, a value that matches none of the four prints nothing, and a compiler
    // that checks enumeration switches can point out a new command that still lacks its screen.
    switch (command) {
    case Command::INIT:
        printInitHelp();
        break;
    case Command::SET:
        printSetHelp();
        break;
    case Command::SHOW:
        printShowHelp();
        break;
    case Command::DOCTOR:
        printDoctorHelp();
        break;
    }
}
