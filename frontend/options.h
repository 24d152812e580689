// Job options: every setting of a card job, resolved from the job's options,
// else the PPD's default choice, else a built-in default; the magnetic-track
// text decoding; the debugging files that record, copy, redirect or replay
// the printer data.
#pragma once

#include <stdio.h>

#include <cups/cups.h>
#include <cups/ppd.h>

// Field sizes: text options hold at most 255 characters, track texts and
// paths at most 1023; a longer value is refused as if it had not been given.
#define OPT_TEXT_SIZE 256
#define OPT_LONGTEXT_SIZE 1024
#define OPT_USER_AREAS 5

extern char Opt_magtrack1[OPT_LONGTEXT_SIZE], Opt_magtrack2[OPT_LONGTEXT_SIZE], Opt_magtrack3[OPT_LONGTEXT_SIZE];
extern int OptSet_magtrack1, OptSet_magtrack2, OptSet_magtrack3;
extern int Opt_hoffset, Opt_voffset;
extern int Opt_DisableCMM;
extern char Opt_colormatching[OPT_TEXT_SIZE];
extern int Opt_disableprinting, Opt_printbothsides, Opt_splitribbon;
extern int Opt_mirrorprintfront, Opt_mirrorprintback, Opt_shiftdataleft;
extern int Opt_kpanelonlyfront, Opt_kpanelonlyback;
extern char Opt_ribbon[OPT_TEXT_SIZE], Opt_MagEncodingMode[OPT_TEXT_SIZE], Opt_cardsize[OPT_TEXT_SIZE];
extern char Opt_resindither[OPT_TEXT_SIZE];
extern int Opt_contrast, Opt_gamma, Opt_yellowbalance, Opt_magentabalance, Opt_cyanbalance;
extern int Opt_dyesubintensity, Opt_resinheatfront, Opt_resinheatback, Opt_overlayheat;
extern char Opt_coercivity[OPT_TEXT_SIZE];
extern char Opt_printareafront[OPT_TEXT_SIZE], Opt_printareaback[OPT_TEXT_SIZE];
extern char Opt_kpanelareafront[OPT_TEXT_SIZE], Opt_kpanelareaback[OPT_TEXT_SIZE];
extern char Opt_mag1bitdensity[OPT_TEXT_SIZE], Opt_mag1charsize[OPT_TEXT_SIZE], Opt_mag1asciioffset[OPT_TEXT_SIZE];
extern char Opt_mag1lrcgeneration[OPT_TEXT_SIZE], Opt_mag1magparity[OPT_TEXT_SIZE];
extern char Opt_mag2bitdensity[OPT_TEXT_SIZE], Opt_mag2charsize[OPT_TEXT_SIZE], Opt_mag2asciioffset[OPT_TEXT_SIZE];
extern char Opt_mag2lrcgeneration[OPT_TEXT_SIZE], Opt_mag2magparity[OPT_TEXT_SIZE];
extern char Opt_mag3bitdensity[OPT_TEXT_SIZE], Opt_mag3charsize[OPT_TEXT_SIZE], Opt_mag3asciioffset[OPT_TEXT_SIZE];
extern char Opt_mag3lrcgeneration[OPT_TEXT_SIZE], Opt_mag3magparity[OPT_TEXT_SIZE];

// User-defined print areas; element n - 1 is area n.
extern int Opt_FrontUserDefAreaEnabled[OPT_USER_AREAS], Opt_FrontUserDefHorizontalSize[OPT_USER_AREAS];
extern int Opt_FrontUserDefVerticalSize[OPT_USER_AREAS], Opt_FrontUserDefXOrigin[OPT_USER_AREAS];
extern int Opt_FrontUserDefYOrigin[OPT_USER_AREAS];
extern int Opt_BackUserDefAreaEnabled[OPT_USER_AREAS], Opt_BackUserDefHorizontalSize[OPT_USER_AREAS];
extern int Opt_BackUserDefVerticalSize[OPT_USER_AREAS], Opt_BackUserDefXOrigin[OPT_USER_AREAS];
extern int Opt_BackUserDefYOrigin[OPT_USER_AREAS];

extern char Opt_printfromfile[OPT_LONGTEXT_SIZE], Opt_printtofile[OPT_LONGTEXT_SIZE];
extern char Opt_teetofile[OPT_LONGTEXT_SIZE], Opt_argsfile[OPT_LONGTEXT_SIZE];
extern int OptSet_printfromfile, OptSet_printtofile, OptSet_teetofile, OptSet_argsfile;

// The long help text of --help and -h, made from the card option table.
extern const char *const usage_string;

struct KavriCardOption;

// 'kavriResolveOptions()' - Resolves every option in table order; ppd may be
// null.  A value that is not one of the option's gives a warning and is replaced.
void kavriResolveOptions(ppd_file_t *ppd, int num_options, cups_option_t *options);

// 'kavriOptionRipValue()' - The RIP setting's value of a resolved Boolean,
// Integer or Keyword option: the number as stored, or the value of the choice
// its text names (the built-in default's for a text it does not know).
int kavriOptionRipValue(const KavriCardOption &o);

// 'kavriOpenDebugFiles()' - Writes the args file and opens the tee and print-to
// files that the options name; a refused or failing path only logs a message.
void kavriOpenDebugFiles(int argc, char **argv);

// 'kavriPrintFromFileRequested()' - 1 when the job asks to replay a file.
int kavriPrintFromFileRequested(void);

// 'kavriPrintFromFile()' - Copies the replay file to out, then reads and discards
// the raster input descriptor to its end; returns the exit status (1 only when
// out could not take the bytes).
int kavriPrintFromFile(int rasterfd, FILE *out);

// 'kavriOpenTempFile()' - Opens a debugging file that must lie inside the
// temporary directory ($TMPDIR, else /tmp) without following a symbolic link;
// forwrite creates or truncates it with mode 0644.  Null, after the message
// "Cannot open '%s' for writing/reading: %s", when refused or failing.
FILE *kavriOpenTempFile(const char *path, int forwrite);
