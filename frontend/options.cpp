// Job options: the option table, its three-step resolution, the debugging
// files and the help text.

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

#include "frontend/filter.h"
#include "frontend/messages.h"
#include "frontend/options.h"

// Turns job options, PPD defaults and built-in defaults into the Opt_ globals that hold the job's
// settings. kavriResolveOptions() walks the option tables and the user-defined areas, and
// resolve() stores the first source that has a value fitting the field. It has to run before the
// debugging file functions, which read the paths and OptSet_ flags it sets. Those paths go through
// kavriOpenTempFile(), which refuses a file outside the temporary directory.
char Opt_magtrack1[OPT_LONGTEXT_SIZE], Opt_magtrack2[OPT_LONGTEXT_SIZE], Opt_magtrack3[OPT_LONGTEXT_SIZE];
// The flags tell a track that was given with an empty text (flag 1) from one that was not given at
// all (flag 0); the text alone looks the same in both cases.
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

// Indexed by area number minus one: area 1 is element 0.
int Opt_FrontUserDefAreaEnabled[OPT_USER_AREAS], Opt_FrontUserDefHorizontalSize[OPT_USER_AREAS];
int Opt_FrontUserDefVerticalSize[OPT_USER_AREAS], Opt_FrontUserDefXOrigin[OPT_USER_AREAS];
int Opt_FrontUserDefYOrigin[OPT_USER_AREAS];
int Opt_BackUserDefAreaEnabled[OPT_USER_AREAS], Opt_BackUserDefHorizontalSize[OPT_USER_AREAS];
int Opt_BackUserDefVerticalSize[OPT_USER_AREAS], Opt_BackUserDefXOrigin[OPT_USER_AREAS];
int Opt_BackUserDefYOrigin[OPT_USER_AREAS];

char Opt_printfromfile[OPT_LONGTEXT_SIZE], Opt_printtofile[OPT_LONGTEXT_SIZE];
char Opt_teetofile[OPT_LONGTEXT_SIZE], Opt_argsfile[OPT_LONGTEXT_SIZE];
int OptSet_printfromfile, OptSet_printtofile, OptSet_teetofile, OptSet_argsfile;

// The text holds literal percent signs (%25, %20), so it must be printed as data and not passed as
// a printf format. It is separate from the option tables: a changed option or default has to be
// edited in both places.
const char usage_string[] =
    "\n"
    "Supported options for the Kavri KT4 CUPS driver are listed below.  Note that\n"
    "the default value of each option is listed first, and that the default value\n"
    "of an integer option is listed in parentheses.  Some examples with the 'lpr'\n"
    "command follow.\n"
    "\n"
    "\n"
    "To print both sides and encode a test string onto magnetic track 1 (URL\n"
    "encoding avoids blanks in the option string):\n"
    "  $ lpr -o \"PrintBothSides=True Magtrack1=%25THIS%20IS%20A%20TEST%3F\" card.jpg\n"
    "\n"
    "It is not required to specify \"=True\" for boolean options.\n"
    "  $ lpr -o \"PrintBothSides Magtrack1=%25THIS%20IS%20A%20TEST%3F\" card.jpg\n"
    "\n"
    "Integer options take a number:\n"
    "  $ lpr -o \"OverlayHeat=3\" card.jpg\n"
    "\n"
    "Options are case insensitive:\n"
    "  $ lpr -o \"overlayheat=3 printbothsides=true coercivity=low\" card.jpg\n"
    "\n"
    "\n"
    "Supported options:\n"
    "\n"
    "  --version                   # Prints driver version and exits\n"
    "  -h or --help                # Prints this usage info\n"
    "\n"
    "  DisablePrinting             <False | True>\n"
    "  PrintBothSides              <False | True>\n"
    "  Duplex                      (same as PrintBothSides)\n"
    "  SplitRibbon                 <False | True>\n"
    "\n"
    "  Ribbon                      <YMCKO | YMCKOHalf | YMCKOK | PremiumResin | \n"
    "                               StandardResin | ColoredResin | MetallicResin | \n"
    "                               KOPremiumResinWithOverlay | \n"
    "                               BODyeSubBlackWithOverlay>\n"
    "\n"
    "  PageSize                    <CR80 | CR79>\n"
    "  ResinDither                 <Graphics | Photo>\n"
    "  DyeSubIntensity             <integer> (0)\n"
    "  ResinHeatFront              <integer> (0)\n"
    "  ResinHeatBack               <integer> (0)\n"
    "  OverlayHeat                 <integer> (0)\n"
    "  ColorMatching               <System | None | Algebraic | Monitor>      (System = ICC Color Management)\n"
    "\n"
    "  PrintAreaFront              <FullCardPrintAndOverlay | OmitSmartChipPrintAndOverlay | \n"
    "                               OmitMagStripePrintAndOverlay | OmitSignatureAreaPrintAndOverlay | \n"
    "                               VisualSecurityUpperLeftCertiseal | VisualSecurityUpperLeftLumiseal | \n"
    "                               VisualSecurityUpperRightCertiseal | VisualSecurityUpperRightLumiseal | \n"
    "                               VisualSecurityLowerLeftCertiseal | VisualSecurityLowerLeftLumiseal | \n"
    "                               VisualSecurityLowerRightCertiseal | VisualSecurityLowerRightLumiseal>\n"
    "\n"
    "  PrintAreaBack               <FullCardPrintAndOverlay | FullCardPrintOnly |\n"
    "                               OmitSmartChipPrintAndOverlay | OmitSmartChipPrintOnly |\n"
    "                               OmitMagStripePrintAndOverlay | OmitMagStripePrintOnly |\n"
    "                               OmitSignatureAreaPrintAndOverlay | OmitSignatureAreaPrintOnly>\n"
    "\n"
    "  KPanelAreaFront             <None | FullCard>\n"
    "  KPanelAreaBack              <None | FullCard>\n"
    "  KPanelOnlyFront             <False | True>\n"
    "  KPanelOnlyBack              <False | True>\n"
    "\n"
    "  Coercivity                  <High | Low>\n"
    "  MagEncodingMode             <ISO | JIS2 | Raw>\n"
    "\n"
    "  MagTrack1                   <url_encoded_string>    (example: Magtrack1=%25THIS%20IS%20A%20TEST%3F)\n"
    "  MagTrack2                   <url_encoded_string>\n"
    "  MagTrack3                   <url_encoded_string>\n"
    "\n"
    "  HOffset                     <integer> (0)\n"
    "  VOffset                     <integer> (0)\n"
    "\n"
    "\n"
    "\n";

namespace {

// Decides which fields of an OptionSpec count: OnOff and Integer store through number, Text stores
// through text and is limited by size.
enum class Kind { OnOff, Integer, Text };

// One option of the table.  Job-only options have no PPD lookup, no default
// and no message when absent; those with a flag record that they were given.
struct OptionSpec {
    const char *name;
    Kind kind;
    bool jobOnly;
    int *number;           // on/off and integer options
    char *text;            // text options
    // Counts the terminating null, so the longest value that fits has size - 1 characters.
    size_t size;           // size of the text field
    // Null for options that need no such record, so it is tested before use.
    int *flag;             // set to 1 when a job-only text is given
    int defNumber;
    // Copied by resolve() without a length check, so it must be shorter than the field. The
    // longest one in the tables, FullCardPrintAndOverlay, has 23 characters and needs 24 bytes.
    const char *defText;
};

// The default is fixed at 0, so a switch that neither the job nor the PPD mentions is off.
constexpr OptionSpec onoff(const char *name, int *var) { return {name, Kind::OnOff, false, var, nullptr, 0, nullptr, 0, ""}; }
constexpr OptionSpec integer(const char *name, int *var, int def)
{
    return {name, Kind::Integer, false, var, nullptr, 0, nullptr, def, ""};
}
// Taking the array by reference lets the compiler deduce N, so the recorded size cannot differ
// from the real field. A plain char pointer would not compile here.
template <size_t N> constexpr OptionSpec text(const char *name, char (&var)[N], const char *def)
{
    return {name, Kind::Text, false, nullptr, var, N, nullptr, 0, def};
}
// Same size deduction as text(), but job-only: the flag takes the place of a default, and
// clear_job_only() supplies the empty state.
template <size_t N> constexpr OptionSpec jobtext(const char *name, char (&var)[N], int *flag)
{
    return {name, Kind::Text, true, nullptr, var, N, flag, 0, ""};
}

// Options resolved before the user-defined areas, in table order.
const OptionSpec kLeadingOptions[] = {
    jobtext("MagTrack1", Opt_magtrack1, &OptSet_magtrack1),
    jobtext("MagTrack2", Opt_magtrack2, &OptSet_magtrack2),
    jobtext("MagTrack3", Opt_magtrack3, &OptSet_magtrack3),
    integer("HOffset", &Opt_hoffset, 0),
    integer("VOffset", &Opt_voffset, 0),
    onoff("DisableCMM", &Opt_DisableCMM),
    text("ColorMatching", Opt_colormatching, "None"),
    onoff("DisablePrinting", &Opt_disableprinting),
    onoff("PrintBothSides", &Opt_printbothsides),
    // Duplex, the CUPS name for two-sided printing, overrides PrintBothSides when given.
    {"Duplex", Kind::OnOff, true, &Opt_printbothsides, nullptr, 0, nullptr, 0, ""},
    onoff("SplitRibbon", &Opt_splitribbon),
    onoff("MirrorPrintFront", &Opt_mirrorprintfront),
    onoff("MirrorPrintBack", &Opt_mirrorprintback),
    onoff("ShiftDataLeft", &Opt_shiftdataleft),
    onoff("KPanelOnlyFront", &Opt_kpanelonlyfront),
    onoff("KPanelOnlyBack", &Opt_kpanelonlyback),
    text("Ribbon", Opt_ribbon, "YMCKO"),
    text("MagEncodingMode", Opt_MagEncodingMode, "ISO"),
    text("PageSize", Opt_cardsize, "CR80"),
    text("resindither", Opt_resindither, "graphics"),
    integer("contrast", &Opt_contrast, 0),
    integer("gamma", &Opt_gamma, 0),
    integer("yellowbalance", &Opt_yellowbalance, 32),
    integer("magentabalance", &Opt_magentabalance, 36),
    integer("cyanbalance", &Opt_cyanbalance, 42),
    integer("dyesubintensity", &Opt_dyesubintensity, 0),
    integer("resinheatfront", &Opt_resinheatfront, 0),
    integer("resinheatback", &Opt_resinheatback, 0),
    integer("overlayheat", &Opt_overlayheat, 0),
    text("coercivity", Opt_coercivity, "high"),
    text("PrintAreaFront", Opt_printareafront, "FullCardPrintAndOverlay"),
    text("PrintAreaBack", Opt_printareaback, "FullCardPrintAndOverlay"),
    text("kpanelareafront", Opt_kpanelareafront, "none"),
    text("kpanelareaback", Opt_kpanelareaback, "none"),
    text("mag1bitdensity", Opt_mag1bitdensity, "210bpi"),
    text("mag1charsize", Opt_mag1charsize, "7bits"),
    text("mag1asciioffset", Opt_mag1asciioffset, "space"),
    text("mag1lrcgeneration", Opt_mag1lrcgeneration, "even"),
    text("mag1magparity", Opt_mag1magparity, "odd"),
    text("mag2bitdensity", Opt_mag2bitdensity, "75bpi"),
    text("mag2charsize", Opt_mag2charsize, "5bits"),
    text("mag2asciioffset", Opt_mag2asciioffset, "zero"),
    text("mag2lrcgeneration", Opt_mag2lrcgeneration, "even"),
    text("mag2magparity", Opt_mag2magparity, "odd"),
    text("mag3bitdensity", Opt_mag3bitdensity, "210bpi"),
    text("mag3charsize", Opt_mag3charsize, "5bits"),
    text("mag3asciioffset", Opt_mag3asciioffset, "zero"),
    text("mag3lrcgeneration", Opt_mag3lrcgeneration, "even"),
    text("mag3magparity", Opt_mag3magparity, "odd"),
};

// The debugging options, resolved after the user-defined areas.
const OptionSpec kTrailingOptions[] = {
    jobtext("PrintFromFile", Opt_printfromfile, &OptSet_printfromfile),
    jobtext("PrintToFile", Opt_printtofile, &OptSet_printtofile),
    jobtext("TeeToFile", Opt_teetofile, &OptSet_teetofile),
    jobtext("ArgsFile", Opt_argsfile, &OptSet_argsfile),
};

// The five options of a user-defined area.  Area 1 has no number; areas 2 to 5
// put it before "Enabled" and at the end of the others.
struct AreaField {
    const char *stem;      // after "<Side>UserDef"
    bool numberInside;     // the area number goes before the suffix
    const char *suffix;
    Kind kind;
    int defNumber;
    // First elements of the per-area arrays; resolve_area() adds the area offset to them.
    int *front;
    int *back;
};

const AreaField kAreaFields[] = {
    {"Area", true, "Enabled", Kind::OnOff, 0, Opt_FrontUserDefAreaEnabled, Opt_BackUserDefAreaEnabled},
    {"HorizontalSize", false, "", Kind::Integer, 20, Opt_FrontUserDefHorizontalSize, Opt_BackUserDefHorizontalSize},
    {"VerticalSize", false, "", Kind::Integer, 20, Opt_FrontUserDefVerticalSize, Opt_BackUserDefVerticalSize},
    {"XOrigin", false, "", Kind::Integer, 0, Opt_FrontUserDefXOrigin, Opt_BackUserDefXOrigin},
    {"YOrigin", false, "", Kind::Integer, 0, Opt_FrontUserDefYOrigin, Opt_BackUserDefYOrigin},
};

// Writes without checking, so a text must have passed fits() for the same option first. A second
// call for the same variable overwrites the first, which is how Duplex replaces PrintBothSides.
void store(const OptionSpec &o, const char *value)
{
    // For a switch, "True" in any letter case gives 1 and every other value gives 0. Ignoring case
    // matters because CUPS itself supplies "true" in lower case for an option given without a
    // value.
    switch (o.kind) {
    case Kind::OnOff:
        *o.number = strcasecmp(value, "True") == 0;
        break;
    // atoi() reads the leading number and ignores what follows: "3x" gives 3, and a text without a
    // leading number gives 0.
    case Kind::Integer:
        *o.number = atoi(value);
        break;
    case Kind::Text:
        strcpy(o.text, value);   // the length was checked by fits()
        if (o.flag)
            *o.flag = 1;
        break;
    }
}

// A value that does not fit its field is refused rather than cut: a cut track
// text or path would silently mean something else.
bool fits(const OptionSpec &o, const char *name, const char *value, const char *where)
{
    // Numbers and switches pass at any length because their text is converted, not copied. A text
    // needs strlen below size, which leaves room for the terminating null.
    if (o.kind != Kind::Text || strlen(value) < o.size)
        return true;
    debug("Ignoring %s%s: its value is longer than %d characters\n", where, name, (int)o.size - 1);
    return false;
}

// Tries the job option, then the PPD default, then the table default, and stops at the first that
// can be stored. A text that is too long counts as absent, so an oversized job value falls through
// to the PPD default and an oversized PPD default to the built-in one. The ppd may be null, which
// skips the middle step.
void resolve(const OptionSpec &o, const char *name, ppd_file_t *ppd, int num_options, cups_option_t *options)
{
    const char *value = cupsGetOption(name, num_options, options);
    if (value && fits(o, name, value, "option ")) {
        debug("%s='%s'\n", name, msgtext(value));
        store(o, value);
        return;
    }
    // A job-only text stays as clear_job_only() left it, and an absent Duplex leaves the value
    // just stored for PrintBothSides.
    if (o.jobOnly)
        return;
    // Uses the option's defchoice rather than a marked choice, so the result does not depend on
    // choices having been marked in the PPD beforehand.
    ppd_option_t *choice = ppd ? ppdFindOption(ppd, name) : nullptr;
    if (choice && fits(o, name, choice->defchoice, "PPD default of ")) {
        debug("From ppd file: %s='%s'\n", name, msgtext(choice->defchoice));
        store(o, choice->defchoice);
        return;
    }
    if (o.kind == Kind::Text) {
        strcpy(o.text, o.defText);
        debug("Defaulting option %s to '%s'\n", name, o.defText);
    } else {
        *o.number = o.defNumber;
        debug("Defaulting option %s to '%d'\n", name, o.defNumber);
    }
}

// Builds each option name of one area and sends it through the same three steps as the table
// options. For front area 3 the names include FrontUserDefArea3Enabled and
// FrontUserDefHorizontalSize3; for area 1 they are FrontUserDefAreaEnabled and
// FrontUserDefHorizontalSize. The area must lie between 1 and OPT_USER_AREAS, since it selects the
// array element.
void resolve_area(bool front, int area, ppd_file_t *ppd, int num_options, cups_option_t *options)
{
    for (const AreaField &f : kAreaFields) {
        char name[64];
        // Twelve bytes hold any 32-bit int, sign and terminating null included. It stays empty for
        // area 1, so that area's names carry no number.
        char number[12] = "";
        if (area > 1)
            snprintf(number, sizeof(number), "%d", area);
        snprintf(name, sizeof(name), "%sUserDef%s%s%s%s", front ? "Front" : "Back", f.stem,
                 f.numberInside ? number : "", f.suffix, f.numberInside ? "" : number);
        // Areas count from 1 and the arrays from 0: area 3 uses element 2.
        int *var = (front ? f.front : f.back) + (area - 1);
        // The spec points at the local name buffer, so it is good for this pass of the loop only;
        // resolve() keeps no reference to it.
        OptionSpec o = {name, f.kind, false, var, nullptr, 0, nullptr, f.defNumber, ""};
        resolve(o, name, ppd, num_options, options);
    }
}

// The job-only texts start each job absent: nothing else would clear them.
void clear_job_only(void)
{
    // The flag test leaves out Duplex, which is job-only but has neither text nor flag. Without it
    // the loop would write through null pointers.
    for (const OptionSpec &o : kLeadingOptions)
        if (o.jobOnly && o.flag) {
            o.text[0] = '\0';
            *o.flag = 0;
        }
    // No test is needed while every entry here comes from jobtext(), which sets both text and
    // flag. An entry of another kind would break this loop.
    for (const OptionSpec &o : kTrailingOptions) {
        o.text[0] = '\0';
        *o.flag = 0;
    }
}

const char *temp_directory(void)
{
    // CUPS sets TMPDIR for its filters; an unset or empty variable falls back to /tmp.
    const char *dir = getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// 'inside()' - Whether the resolved directory lies in the resolved temporary directory.
bool inside(const char *dir, const char *top)
{
    size_t n = strlen(top);
    if (strncmp(dir, top, n) != 0)
        return false;
    // A matching prefix is not enough, as it must end at a path component. With top "/tmp",
    // "/tmp/a" passes but "/tmpfoo" fails because dir[4] is 'f'. The last test serves top "/",
    // whose own slash is already the boundary: "/etc" passes through it.
    return dir[n] == '\0' || dir[n] == '/' || (n > 0 && top[n - 1] == '/');
}

} // namespace

// Opens a file for writing or reading, but only directly in a directory that resolves to a place
// inside the temporary directory. The directory part is resolved and checked, then the last
// component is opened in it without following a symbolic link. Every failure writes a debug
// message and returns null; on success the caller owns the stream and has to close it.
FILE *kavriOpenTempFile(const char *path, int forwrite)
{
    const char *mode = forwrite ? "writing" : "reading";
    const char *slash = strrchr(path, '/');
    // "/tmp/x" gives "/tmp", "/x" keeps its one slash and gives "/", and a bare "x" gives ".", the
    // current directory.
    std::string dir = slash ? std::string(path, slash == path ? 1 : (size_t)(slash - path)) : std::string(".");
    const char *base = slash ? slash + 1 : path;
    char top[PATH_MAX], real[PATH_MAX];

    // realpath() removes symbolic links and ".." steps, without which the prefix comparison in
    // inside() would prove nothing. It fails for a directory that does not exist, so missing
    // directories are reported here and not created.
    if (!realpath(temp_directory(), top) || !realpath(dir.c_str(), real)) {
        debug("Cannot open '%s' for %s: %s\n", msgtext(path), mode, strerror(errno));
        return nullptr;
    }
    // The last component was not resolved, so it has to be a plain name: ".." would step out of
    // the checked directory, and an empty name, from a path ending in a slash, or "." means the
    // directory itself.
    if (!*base || strcmp(base, ".") == 0 || strcmp(base, "..") == 0 || !inside(real, top)) {
        debug("Cannot open '%s' for %s: %s\n", msgtext(path), mode, "not a file inside the temporary directory");
        return nullptr;
    }
    // Joins the name to the resolved directory, the one that was checked, rather than reusing the
    // path as given. The root already ends in a slash and gets no second one.
    std::string full = std::string(real) + (strcmp(real, "/") == 0 ? "" : "/") + base;
    // Writing empties an existing file, so nothing of an earlier job's output remains behind the
    // new data.
    int flags = forwrite ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
    // O_NOFOLLOW makes the open fail when the last component is a symbolic link, which could
    // otherwise lead out of the temporary directory. O_CLOEXEC keeps the descriptor from programs
    // started by exec.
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
        // Only a successful fdopen() hands the descriptor to the stream, so here it must be closed
        // by hand or it would leak.
        close(fd);
    }
    return fp;
}

// Sets every option anew for one job; ppd may be null. PrintBothSides and Duplex are the one pair
// that shares a variable, so their table order decides the result, while the order of the others
// affects only the debug messages.
void kavriResolveOptions(ppd_file_t *ppd, int num_options, cups_option_t *options)
{
    // Has to come first: run later, it would erase texts and flags that resolve() had just stored.
    clear_job_only();
    for (const OptionSpec &o : kLeadingOptions)
        resolve(o, o.name, ppd, num_options, options);
    resolve_area(true, 1, ppd, num_options, options);
    resolve_area(false, 1, ppd, num_options, options);
    // Area 1 of both sides is already done, so these loops start at 2.
    for (int area = 2; area <= OPT_USER_AREAS; area++)
        resolve_area(true, area, ppd, num_options, options);
    for (int area = 2; area <= OPT_USER_AREAS; area++)
        resolve_area(false, area, ppd, num_options, options);
    for (const OptionSpec &o : kTrailingOptions)
        resolve(o, o.name, ppd, num_options, options);
}

// Acts on the flags and paths from kavriResolveOptions(). The arguments file is written and closed
// at once, while the tee and print-to streams stay open in globals for the printer output. A file
// that cannot be opened leaves its pointer null.
void kavriOpenDebugFiles(int argc, char **argv)
{
    if (OptSet_argsfile) {
        if (FILE *fp = kavriOpenTempFile(Opt_argsfile, 1)) {
            time_t now = time(nullptr);
            fprintf(fp, "# File generated by rastertokavri%s version %s\n", kavrimodel, KAVRI_VERSION);
            // ctime() ends its text with a newline, so the format has none.
            fprintf(fp, "# %s", ctime(&now));
            fprintf(fp, "# Command-line arguments below:\n");
            // Starts at 0 to include the program name; the quotes show where an argument with
            // blanks begins and ends.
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

// Nonzero means that the job gave the option, not that the file can be opened; that is found out
// in kavriPrintFromFile().
int kavriPrintFromFileRequested(void) { return OptSet_printfromfile; }

// Copies the file named by PrintFromFile to out in blocks of up to 4096 bytes, then reads the
// raster input to its end. A file of 10000 bytes goes out as 4096, 4096 and 1808. Returns 1 when
// writing to out failed. The stream out is flushed but stays open for the caller.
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
            // The flush before this brings out errors that buffering had held back, and ferror()
            // also catches a short write that ended the loop early.
            error("Kavri%s: Too few bytes written.\n", kavrimodel);
            status = 1;
        }
        fclose(fp);
    }
    // The raster data is read and thrown away so that the program feeding the pipe can finish: it
    // would block on a full pipe, or get a broken one if this end closed early. The loop ends at
    // end of input or on a read error.
    while (read(rasterfd, buffer, sizeof(buffer)) > 0) {
    }
    return status;
}
