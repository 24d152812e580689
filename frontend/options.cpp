// Job options: the card option table resolved in three steps into the
// filter's variables, and the debugging files.

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "frontend/card_options.h"
#include "frontend/filter.h"
#include "frontend/messages.h"
#include "frontend/options.h"

// Turns the job's options into the global variables that the rest of the filter reads, and opens
// the files some of them name. kavriResolveOptions() walks the card option table and kStorage side
// by side, row by row, and takes each value from the job, else the PPD, else the built-in default.
// It has to run first: kavriOptionRipValue(), kavriOpenDebugFiles() and the PrintFromFile
// functions only read what it stored. Files named by options go through kavriOpenTempFile(), which
// accepts only names inside the temporary directory.
char Opt_magtrack1[OPT_LONGTEXT_SIZE], Opt_magtrack2[OPT_LONGTEXT_SIZE], Opt_magtrack3[OPT_LONGTEXT_SIZE];
// These tell a track that was given, even as an empty text, from one that was not; the text alone
// cannot show the difference.
int OptSet_magtrack1, OptSet_magtrack2, OptSet_magtrack3;
int Opt_hoffset, Opt_voffset;
int Opt_DisableCMM;
char Opt_colormatching[OPT_TEXT_SIZE];
int Opt_disableprinting, Opt_printbothsides, Opt_splitribbon;
int Opt_mirrorprintfront, Opt_mirrorprintback, Opt_shiftdataleft;
int Opt_kpanelonlyfront, Opt_kpanelonlyback;
char Opt_ribbon[OPT_TEXT_SIZE], Opt_MagEncodingMode[OPT_TEXT_SIZE], Opt_cardsize[OPT_TEXT_SIZE];
char Opt_resindither[OPT_TEXT_SIZE];
int Opt_contrast, Opt_gamma, Opt_yellowbalance, Opt_magentabalance, Opt_cyanbalance;
int Opt_dyesubintensity, Opt_resinheatfront, Opt_resinheatback, Opt_overlayheat;
char Opt_coercivity[OPT_TEXT_SIZE];
char Opt_printareafront[OPT_TEXT_SIZE], Opt_printareaback[OPT_TEXT_SIZE];
char Opt_kpanelareafront[OPT_TEXT_SIZE], Opt_kpanelareaback[OPT_TEXT_SIZE];
char Opt_mag1bitdensity[OPT_TEXT_SIZE], Opt_mag1charsize[OPT_TEXT_SIZE], Opt_mag1asciioffset[OPT_TEXT_SIZE];
char Opt_mag1lrcgeneration[OPT_TEXT_SIZE], Opt_mag1magparity[OPT_TEXT_SIZE];
char Opt_mag2bitdensity[OPT_TEXT_SIZE], Opt_mag2charsize[OPT_TEXT_SIZE], Opt_mag2asciioffset[OPT_TEXT_SIZE];
char Opt_mag2lrcgeneration[OPT_TEXT_SIZE], Opt_mag2magparity[OPT_TEXT_SIZE];
char Opt_mag3bitdensity[OPT_TEXT_SIZE], Opt_mag3charsize[OPT_TEXT_SIZE], Opt_mag3asciioffset[OPT_TEXT_SIZE];
char Opt_mag3lrcgeneration[OPT_TEXT_SIZE], Opt_mag3magparity[OPT_TEXT_SIZE];

// Index 0 holds the area whose keywords have no number, index 1 the one numbered 2, and so on up
// to index 4 for number 5.
int Opt_FrontUserDefAreaEnabled[OPT_USER_AREAS], Opt_FrontUserDefHorizontalSize[OPT_USER_AREAS];
int Opt_FrontUserDefVerticalSize[OPT_USER_AREAS], Opt_FrontUserDefXOrigin[OPT_USER_AREAS];
int Opt_FrontUserDefYOrigin[OPT_USER_AREAS];
int Opt_BackUserDefAreaEnabled[OPT_USER_AREAS], Opt_BackUserDefHorizontalSize[OPT_USER_AREAS];
int Opt_BackUserDefVerticalSize[OPT_USER_AREAS], Opt_BackUserDefXOrigin[OPT_USER_AREAS];
int Opt_BackUserDefYOrigin[OPT_USER_AREAS];

char Opt_printfromfile[OPT_LONGTEXT_SIZE], Opt_printtofile[OPT_LONGTEXT_SIZE];
char Opt_teetofile[OPT_LONGTEXT_SIZE], Opt_argsfile[OPT_LONGTEXT_SIZE];
int OptSet_printfromfile, OptSet_printtofile, OptSet_teetofile, OptSet_argsfile;

const char *const usage_string = kavriUsageText();

namespace {

// Where the filter keeps an option of the table: the same keywords in the same order.
struct OptionStorage {
    // Compared with the table's keyword at compile time only; at run time the options are looked
    // up by the table's logName.
    const char *keyword;
    int *number;   // Boolean and Integer options
    char *text;    // Keyword, Track and Path options
    size_t size;   // size of the text field
    int *flag;     // set to 1 when a Track or Path option is given
};

constexpr OptionStorage number(const char *keyword, int *var) { return {keyword, var, nullptr, 0, nullptr}; }
// N comes from the array itself, so the size that fits() checks cannot drift from the real field.
// A pointer in place of the array does not compile.
template <size_t N> constexpr OptionStorage text(const char *keyword, char (&var)[N])
{
    return {keyword, nullptr, var, N, nullptr};
}
// Track and Path rows need this form: store() sets *s.flag for them without a null test, and
// clear_job_only() finds the texts to empty by their flag.
template <size_t N> constexpr OptionStorage flagged(const char *keyword, char (&var)[N], int *flag)
{
    return {keyword, nullptr, var, N, flag};
}

#define KAVRI_TRACK_FORMAT_STORAGE(n)                                                                              \
    text("Mag" #n "BitDensity", Opt_mag##n##bitdensity), text("Mag" #n "CharSize", Opt_mag##n##charsize),          \
        text("Mag" #n "AsciiOffset", Opt_mag##n##asciioffset),                                                     \
        text("Mag" #n "LrcGeneration", Opt_mag##n##lrcgeneration), text("Mag" #n "MagParity", Opt_mag##n##magparity)
// The suffix sits before "Enabled" but at the end of the other four names. (Front, 1, "2") gives
// FrontUserDefArea2Enabled and FrontUserDefHorizontalSize2, both kept at index 1.
#define KAVRI_AREA_STORAGE(Side, i, suffix)                                                                        \
    number(#Side "UserDefArea" suffix "Enabled", &Opt_##Side##UserDefAreaEnabled[i]),                              \
        number(#Side "UserDefHorizontalSize" suffix, &Opt_##Side##UserDefHorizontalSize[i]),                       \
        number(#Side "UserDefVerticalSize" suffix, &Opt_##Side##UserDefVerticalSize[i]),                           \
        number(#Side "UserDefXOrigin" suffix, &Opt_##Side##UserDefXOrigin[i]),                                     \
        number(#Side "UserDefYOrigin" suffix, &Opt_##Side##UserDefYOrigin[i])

// A new option needs its row here at the same position as in the table. Rows are resolved from top
// to bottom, so where two share a variable, as PrintBothSides and Duplex do, what the later one
// stores replaces the earlier value.
constexpr OptionStorage kStorage[] = {
    flagged("MagTrack1", Opt_magtrack1, &OptSet_magtrack1),
    flagged("MagTrack2", Opt_magtrack2, &OptSet_magtrack2),
    flagged("MagTrack3", Opt_magtrack3, &OptSet_magtrack3),
    number("HOffset", &Opt_hoffset),
    number("VOffset", &Opt_voffset),
    number("DisableCMM", &Opt_DisableCMM),
    text("ColorMatching", Opt_colormatching),
    number("DisablePrinting", &Opt_disableprinting),
    number("PrintBothSides", &Opt_printbothsides),
    number("Duplex", &Opt_printbothsides),
    number("SplitRibbon", &Opt_splitribbon),
    number("MirrorPrintFront", &Opt_mirrorprintfront),
    number("MirrorPrintBack", &Opt_mirrorprintback),
    number("ShiftDataLeft", &Opt_shiftdataleft),
    number("KPanelOnlyFront", &Opt_kpanelonlyfront),
    number("KPanelOnlyBack", &Opt_kpanelonlyback),
    text("Ribbon", Opt_ribbon),
    text("MagEncodingMode", Opt_MagEncodingMode),
    text("PageSize", Opt_cardsize),
    text("ResinDither", Opt_resindither),
    number("Contrast", &Opt_contrast),
    number("Gamma", &Opt_gamma),
    number("YellowBalance", &Opt_yellowbalance),
    number("MagentaBalance", &Opt_magentabalance),
    number("CyanBalance", &Opt_cyanbalance),
    number("DyeSubIntensity", &Opt_dyesubintensity),
    number("ResinHeatFront", &Opt_resinheatfront),
    number("ResinHeatBack", &Opt_resinheatback),
    number("OverlayHeat", &Opt_overlayheat),
    text("Coercivity", Opt_coercivity),
    text("PrintAreaFront", Opt_printareafront),
    text("PrintAreaBack", Opt_printareaback),
    text("KPanelAreaFront", Opt_kpanelareafront),
    text("KPanelAreaBack", Opt_kpanelareaback),
    KAVRI_TRACK_FORMAT_STORAGE(1),
    KAVRI_TRACK_FORMAT_STORAGE(2),
    KAVRI_TRACK_FORMAT_STORAGE(3),
    KAVRI_AREA_STORAGE(Front, 0, ""),
    KAVRI_AREA_STORAGE(Back, 0, ""),
    KAVRI_AREA_STORAGE(Front, 1, "2"),
    KAVRI_AREA_STORAGE(Front, 2, "3"),
    KAVRI_AREA_STORAGE(Front, 3, "4"),
    KAVRI_AREA_STORAGE(Front, 4, "5"),
    KAVRI_AREA_STORAGE(Back, 1, "2"),
    KAVRI_AREA_STORAGE(Back, 2, "3"),
    KAVRI_AREA_STORAGE(Back, 3, "4"),
    KAVRI_AREA_STORAGE(Back, 4, "5"),
    flagged("PrintFromFile", Opt_printfromfile, &OptSet_printfromfile),
    flagged("PrintToFile", Opt_printtofile, &OptSet_printtofile),
    flagged("TeeToFile", Opt_teetofile, &OptSet_teetofile),
    flagged("ArgsFile", Opt_argsfile, &OptSet_argsfile),
};
#undef KAVRI_TRACK_FORMAT_STORAGE
#undef KAVRI_AREA_STORAGE

// A strcmp() for equality that can run at compile time. When one text is the start of the other,
// the loop stops at the shorter one's end, and its zero byte differs from the other's next
// character.
constexpr bool same(const char *a, const char *b)
{
    while (*a && *a == *b)
        a++, b++;
    return *a == *b;
}

constexpr bool storage_matches_table()
{
    if (sizeof(kStorage) / sizeof(kStorage[0]) != kKavriCardOptionCount)
        return false;
    for (size_t i = 0; i < kKavriCardOptionCount; i++) {
        const KavriCardOption &o = kKavriCardOptions[i];
        const OptionStorage &s = kStorage[i];
        // store() picks the pointer to write through by the option's type. This test makes sure
        // that Boolean and Integer rows have a number, so that no null pointer is used for them.
        bool numeric = o.type == KavriOptionType::Boolean || o.type == KavriOptionType::Integer;
        if (!same(o.keyword, s.keyword) || numeric != (s.number != nullptr))
            return false;
    }
    return true;
}
static_assert(storage_matches_table(), "every option of the table needs its variable, in table order");

// What a value that cannot stand is replaced by: the PPD's default where that
// one is sound, else the built-in default.
struct Fallback {
    const char *ppdText;   // the PPD's default choice; null when it has none or it is not sound
};

// 'integer_reading()' - The number at the start of a text, as the filter has
// always read it (0 when there is none); false when it does not fit an int.
bool integer_reading(const char *value, long *reading)
{
    // strtol() sets errno on failure but does not clear it on success, so an old ERANGE would
    // otherwise count against a good number.
    errno = 0;
    char *end = nullptr;
    *reading = strtol(value, &end, 10);
    // ERANGE covers what a long cannot hold; the two comparisons matter where long is wider than
    // int, as with 3000000000, which a 64-bit long takes without an error.
    return errno != ERANGE && *reading >= INT_MIN && *reading <= INT_MAX;
}

// Decides without storing or reporting anything, so resolve() can also use it to test a PPD
// default before offering it as a fallback. Track and Path texts have no list of values, so each
// one passes.
bool value_is_sound(const KavriCardOption &o, const char *value)
{
    int number;
    switch (o.type) {
    case KavriOptionType::Boolean:
        return strcasecmp(value, "True") == 0 || strcasecmp(value, "False") == 0 || kavriFindCardChoice(o, value);
    case KavriOptionType::Integer:
        return kavriParseWholeNumber(value, o.lower, o.upper, &number);
    case KavriOptionType::Keyword:
        return kavriFindCardChoice(o, value) != nullptr;
    case KavriOptionType::Track:
    case KavriOptionType::Path:
        break;
    }
    return true;
}

// Leaves the flag alone: a Track or Path option that gets its default still counts as not given.
void store_default(const KavriCardOption &o, const OptionStorage &s)
{
    if (s.number)
        *s.number = o.defNumber;
    else
        snprintf(s.text, s.size, "%s", o.defText);
}

// 'store()' - Stores a value given for the option; one that is not a value of
// the option is reported and replaced (a PPD text that is itself unsound gives the built-in default).
void store(const KavriCardOption &o, const OptionStorage &s, const char *value, const Fallback &fallback)
{
    bool sound = value_is_sound(o, value);
    switch (o.type) {
    // Only True, in any letter case, stores 1; every other text stores 0. Soundness decides just
    // whether a warning follows, and the fallback is not used.
    case KavriOptionType::Boolean:
        *s.number = strcasecmp(value, "True") == 0;
        if (!sound)
            warning("%s='%s' is neither True nor False; using False\n", o.logName, msgtext(value));
        return;
    case KavriOptionType::Integer: {
        if (sound) {
            kavriParseWholeNumber(value, o.lower, o.upper, s.number);
            return;
        }
        long reading;
        // A text the strict parse refuses may still start with a usable number. With a range of 0
        // to 100, "40%" is kept as 40 and a text without digits reads as 0, while "400" is out of
        // range and goes on to the defaults.
        if (integer_reading(value, &reading) && reading >= o.lower && reading <= o.upper) {
            *s.number = (int)reading;
            warning("%s='%s' is not a whole number from %d to %d; using %d\n", o.logName, msgtext(value), o.lower,
                    o.upper, *s.number);
        } else if (fallback.ppdText) {
            // Goes one level deep at most: resolve() passes only a sound PPD text, so the inner
            // call stores it and returns without a warning. It has to come before the warning,
            // which prints the stored number.
            store(o, s, fallback.ppdText, Fallback{nullptr});
            warning("%s='%s' is not a whole number from %d to %d; using the PPD's default %d\n", o.logName,
                    msgtext(value), o.lower, o.upper, *s.number);
        } else {
            *s.number = o.defNumber;
            warning("%s='%s' is not a whole number from %d to %d; using the default %d\n", o.logName,
                    msgtext(value), o.lower, o.upper, *s.number);
        }
        return;
    }
    case KavriOptionType::Keyword:
        if (sound) {
            strcpy(s.text, value);   // the length was checked by fits()
        } else if (fallback.ppdText) {
            // The PPD text fits as well: resolve() sets ppdText only after fits() has accepted it.
            strcpy(s.text, fallback.ppdText);
            warning("%s='%s' is not one of its values; using the PPD's default '%s'\n", o.logName, msgtext(value),
                    s.text);
        } else {
            store_default(o, s);
            warning("%s='%s' is not one of its values; using the default '%s'\n", o.logName, msgtext(value),
                    s.text);
        }
        return;
    case KavriOptionType::Track:
    case KavriOptionType::Path:
        strcpy(s.text, value);   // the length was checked by fits()
        *s.flag = 1;
        return;
    }
}

// A value that does not fit its field is refused rather than cut: a cut track
// text or path would silently mean something else.
bool fits(const OptionStorage &s, const char *name, const char *value, const char *where)
{
    // Strictly less leaves room for the closing zero byte that strcpy() writes. Number options
    // have no text field, so their values pass at any length.
    if (!s.text || strlen(value) < s.size)
        return true;
    debug("Ignoring %s%s: its value is longer than %d characters\n", where, name, (int)s.size - 1);
    return false;
}

// Settles one option. A job value that is too long counts as not given, so the PPD's default or
// the built-in one takes its place; a value that fits but is unsound goes to store(), with the
// PPD's default as a fallback only if that is sound itself.
void resolve(const KavriCardOption &o, const OptionStorage &s, ppd_file_t *ppd, int num_options,
             cups_option_t *options)
{
    const char *name = o.logName;
    const char *value = cupsGetOption(name, num_options, options);
    ppd_option_t *choice = ppd && !o.jobOnly ? ppdFindOption(ppd, name) : nullptr;
    // The order of the tests matters: choice is null without a PPD, for a job-only option, or when
    // the PPD lacks the option. Once ppdFits is true, choice can be used without another test.
    bool ppdFits = choice && choice->defchoice[0] && fits(s, name, choice->defchoice, "PPD default of ");
    if (value && fits(s, name, value, "option ")) {
        debug("%s='%s'\n", name, msgtext(value));
        store(o, s, value, Fallback{ppdFits && value_is_sound(o, choice->defchoice) ? choice->defchoice : nullptr});
        return;
    }
    // Returns with the variable untouched, so a job-only option relies on kavriResolveOptions()
    // having called clear_job_only() before.
    if (o.jobOnly)
        return;
    if (ppdFits) {
        debug("From ppd file: %s='%s'\n", name, msgtext(choice->defchoice));
        store(o, s, choice->defchoice, Fallback{nullptr});
        return;
    }
    store_default(o, s);
    if (s.number)
        debug("Defaulting option %s to '%d'\n", name, o.defNumber);
    else
        debug("Defaulting option %s to '%s'\n", name, o.defText);
}

// The job-only texts start each job absent: nothing else would clear them.
void clear_job_only(void)
{
    for (const OptionStorage &s : kStorage)
        if (s.flag) {
            s.text[0] = '\0';
            *s.flag = 0;
        }
}

const char *temp_directory(void)
{
    const char *dir = getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return dir && *dir ? dir : "/tmp";
}

// 'inside()' - Whether the resolved directory lies in the resolved temporary directory.
bool inside(const char *dir, const char *top)
{
    size_t n = strlen(top);
    if (strncmp(dir, top, n) != 0)
        return false;
    // A shared start is not enough, since the match must end at a path boundary. With top "/tmp",
    // "/tmp/a" passes and "/tmpfoo" does not. The last test is for top "/", whose own slash is the
    // boundary: "/var" has a 'v' at index 1.
    return dir[n] == '\0' || dir[n] == '/' || (n > 0 && top[n - 1] == '/');
}

} // namespace

// Opens a file named by an option, or returns null after a debugging message. The directory part
// is resolved, checked against the temporary directory and then used for the open; the last part
// is checked separately, as it may not exist yet. The caller owns the stream and closes it.
FILE *kavriOpenTempFile(const char *path, int forwrite)
{
    const char *mode = forwrite ? "writing" : "reading";
    const char *slash = strrchr(path, '/');
    // Three cases: "a/b" gives "a", "/b" gives "/" (a length of 0 would lose the root), and plain
    // "b" gives ".", the current directory.
    std::string dir = slash ? std::string(path, slash == path ? 1 : (size_t)(slash - path)) : std::string(".");
    const char *base = slash ? slash + 1 : path;
    char top[PATH_MAX], real[PATH_MAX];

    // Both sides are resolved, so symbolic links and ".." are gone before the names are compared.
    // This also makes a temporary directory that is itself a link match.
    if (!realpath(temp_directory(), top) || !realpath(dir.c_str(), real)) {
        debug("Cannot open '%s' for %s: %s\n", msgtext(path), mode, strerror(errno));
        return nullptr;
    }
    // The base name is not resolved, so names that would lead to a directory are refused here: an
    // empty one, as from "a/", and "." or "..".
    if (!*base || strcmp(base, ".") == 0 || strcmp(base, "..") == 0 || !inside(real, top)) {
        debug("Cannot open '%s' for %s: %s\n", msgtext(path), mode, "not a file inside the temporary directory");
        return nullptr;
    }
    std::string full = std::string(real) + (strcmp(real, "/") == 0 ? "" : "/") + base;
    int flags = forwrite ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
    // Opens the resolved name, so the directory used is the one that was checked. O_NOFOLLOW makes
    // the open fail when the last part is a symbolic link, which the directory check does not see;
    // O_CLOEXEC keeps the descriptor out of programs started later.
    int fd = open(full.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        debug("Cannot open '%s' for %s: %s\n", msgtext(path), mode, strerror(errno));
        return nullptr;
    }
    // The creation mode is narrowed by the umask; the file is meant to be readable by all.
    if (forwrite)
        fchmod(fd, 0644);
    FILE *fp = fdopen(fd, forwrite ? "w" : "r");
    if (!fp) {
        debug("Cannot open '%s' for %s: %s\n", msgtext(path), mode, strerror(errno));
        // Without a stream nobody else would close the descriptor. The message comes first because
        // close() may change errno.
        close(fd);
    }
    return fp;
}

void kavriResolveOptions(ppd_file_t *ppd, int num_options, cups_option_t *options)
{
    clear_job_only();
    for (size_t i = 0; i < kKavriCardOptionCount; i++)
        resolve(kKavriCardOptions[i], kStorage[i], ppd, num_options, options);
}

// Gives the number the RIP expects for an option: the stored number itself, or the rip value of
// the stored keyword's choice. A text that matches no choice gives the default choice's value.
int kavriOptionRipValue(const KavriCardOption &o)
{
    // The option is a row of the table: its storage is the row of the same number.
    size_t row = 0;
    // Rows are compared by address, so o must be a reference into kKavriCardOptions; a copy of a
    // row matches nothing and gives 0.
    while (row < kKavriCardOptionCount && &kKavriCardOptions[row] != &o)
        row++;
    if (row == kKavriCardOptionCount)
        return 0;
    const OptionStorage &s = kStorage[row];
    if (s.number)
        return *s.number;
    const KavriCardChoice *c = kavriFindCardChoice(o, s.text);
    return (c ? *c : kavriDefaultChoice(o)).rip;
}

// The arguments file is written and closed at once, while the tee and print-to files stay open in
// their globals for the rest of the job. A file that cannot be opened leaves its global null and
// does not stop the job.
void kavriOpenDebugFiles(int argc, char **argv)
{
    if (OptSet_argsfile) {
        if (FILE *fp = kavriOpenTempFile(Opt_argsfile, 1)) {
            time_t now = time(nullptr);
            fprintf(fp, "# File generated by rastertokavri%s version %s\n", kavrimodel, KAVRI_VERSION);
            // ctime() ends its text with a line end, so the format has none.
            fprintf(fp, "# %s", ctime(&now));
            fprintf(fp, "# Command-line arguments below:\n");
            for (int i = 0; i < argc; i++)
                fprintf(fp, "\"%s\" ", argv[i]);
            fprintf(fp, "\n");
            fclose(fp);
        }
    }
    if (OptSet_teetofile)
        teetofile = kavriOpenTempFile(Opt_teetofile, 1);
    if (OptSet_printtofile)
        printtofile = kavriOpenTempFile(Opt_printtofile, 1);
}

int kavriPrintFromFileRequested(void) { return OptSet_printfromfile; }

int kavriPrintFromFile(int rasterfd, FILE *out)
{
    char buffer[4096];
    int status = 0;

    if (FILE *fp = kavriOpenTempFile(Opt_printfromfile, 0)) {
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), fp)) > 0)
            if (fwrite(buffer, 1, n, out) < n)
                break;
        // A replay that did not reach the printer is a lost job, not a printed one.
        if (fflush(out) != 0 || ferror(out)) {
            error("Kavri%s: Too few bytes written.\n", kavrimodel);
            status = 1;
        }
        fclose(fp);
    }
    // Runs after a failed replay too. Taking all the input lets the program that feeds the pipe
    // finish its writing instead of meeting a closed pipe. With a descriptor of -1, read() fails
    // and the loop ends at once.
    while (read(rasterfd, buffer, sizeof(buffer)) > 0) {
    }
    return status;
}
