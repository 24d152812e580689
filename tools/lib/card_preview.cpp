// Pictures of the cards of a printer stream, built from the reader's commands.

#include <string.h>

#include "tools/lib/card_preview.h"

namespace {

// Dot-level planes of one side at card size, one per kind of panel.
enum Plane { kYellow, kMagenta, kCyan, kBlackDye, kResin, kOverlay, kPlanes };

// Picks the plane in which a panel's dots are collected. A -1 makes panel() keep the panel's own
// grey picture but leave the card preview untouched.
int planeOf(char code)
{
    switch (code) {
    case '0': return kYellow;
    case '1': return kMagenta;
    case '2': return kCyan;
    case '3': return kResin;
    case '4': return kOverlay;
    case '5': return kBlackDye;
    default: return -1; // the fluorescent panel shows only under ultraviolet light
    }
}

// A resin dot transfers or not: levels 0 and 1 are the unprinted dots' preheat.
constexpr unsigned char kResinOnLevel = 2;
constexpr unsigned kSideGap = 24;           // between front and back in the preview
constexpr unsigned char kGapGrey = 160;

// An empty level vector means the side had no panel of that kind; compose() reads it as level 0
// everywhere.
struct SidePlanes {
    bool used = false;
    std::vector<unsigned char> level[kPlanes];
};

// Collects one card at a time: a start of page clears the state, panels add to planes_ and cur_,
// and only an end of page appends the card to cards_. A card cut short by a fault is therefore not
// handed out.
class Renderer {
public:
    explicit Renderer(std::vector<KavriCardPicture> &cards) : cards_(cards) {}

    bool visit(const KavriCommand &c)
    {
        switch (c.kind) {
        case KavriCmd::StartOfPage:
            cur_ = KavriCardPicture();
            cur_.card = c.card;
            // The size command comes ahead of the start of page it applies to, so it waits in
            // nextCr79_ and is used up here. The card after this one is not CR79 unless the
            // command comes again.
            cr79_ = nextCr79_;
            nextCr79_ = false;
            cur_.cr79 = cr79_;
            for (SidePlanes &s : planes_)
                s = SidePlanes();
            break;
        case KavriCmd::CardSize: nextCr79_ = true; break;
        case KavriCmd::Flip: cur_.twoSided = true; break;
        case KavriCmd::PanelStart: panel(c); break;
        case KavriCmd::EndOfPage: finish(); break;
        default: break;
        }
        return true;
    }

private:
    void panel(const KavriCommand &c);
    void finish();
    KavriImage compose(const SidePlanes &s) const;

    std::vector<KavriCardPicture> &cards_;
    KavriCardPicture cur_;
    SidePlanes planes_[2];
    bool cr79_ = false, nextCr79_ = false;
};

// Unrolls the records once and writes each line to two places: unclipped into the panel's grey
// picture, and clipped and mapped to card columns into the side's plane.
void Renderer::panel(const KavriCommand &c)
{
    const KavriCardGeometry &g = kavriCardGeometry(cr79_);
    KavriPanelPicture pic;
    pic.side = c.side;
    pic.code = c.code;
    pic.offset = c.offset;
    KavriImage &img = pic.levels;
    img.width = kKavriHeadPositions;
    img.height = (unsigned)((size_t)c.leading + c.lines);
    img.channels = 1;
    img.pixels.assign((size_t)img.width * img.height, 255);

    int plane = planeOf(c.code);
    SidePlanes &sp = planes_[c.side & 1];
    // Allocated for the first panel of this kind only, so a further one on the same side adds to
    // the dots already there.
    if (plane >= 0 && sp.level[plane].empty())
        sp.level[plane].assign((size_t)g.width * g.height, 0);
    sp.used = true;
    // A half panel ends where its last field says: that many half lines above the bottom.
    size_t printedLines = g.lines;
    // With halfEnd at -600 the last 300 of g.lines are dropped; a value reaching past the top
    // leaves 0 lines. Zero or positive values, and panels of other kinds, keep the full length.
    if (c.halfEnd < 0 && plane >= kYellow && plane <= kCyan)
        printedLines = (size_t)-c.halfEnd / 2 < g.lines ? g.lines - (size_t)-c.halfEnd / 2 : 0;

    unsigned char levels[kKavriHeadPositions];
    size_t line = (size_t)c.leading;
    for (size_t r = 0; r < c.records; r++) {
        const unsigned char *rec = c.data + r * kKavriRecordSize;
        kavriRecordLevels(rec, levels);
        // The record holds the number of extra lines: a repeat of 3 gives 4 lines, 0 gives one.
        unsigned n = kavriRecordRepeat(rec) + 1;
        for (unsigned k = 0; k < n; k++, line++) {
            unsigned char *row = &img.pixels[line * img.width];
            for (unsigned p = 0; p < kKavriHeadPositions; p++)
                row[p] = (unsigned char)(255 - 17 * levels[p]);
            size_t y = g.top + line;
            if (plane < 0 || line >= printedLines || y >= g.height)
                continue;
            unsigned char *dst = &sp.level[plane][y * g.width];
            for (unsigned p = 0; p < kKavriHeadPositions; p++) {
                // A head position that misses the card has a negative column. Where dots meet, the
                // higher level wins: 5, then 9, then 3 leaves 9.
                int col = kavriCardColumn(g, p);
                if (col >= 0 && levels[p] > dst[col])
                    dst[col] = levels[p];
            }
        }
    }
    cur_.panels.push_back(std::move(pic));
}

// Yellow, magenta and cyan (and a dye black) absorb blue, green and red in proportion to
// their dot levels; resin black covers what is under it; the overlay adds a faint tint.
KavriImage Renderer::compose(const SidePlanes &s) const
{
    const KavriCardGeometry &g = kavriCardGeometry(cr79_);
    KavriImage img;
    img.width = g.width;
    img.height = g.height;
    img.channels = 3;
    img.pixels.assign((size_t)g.width * g.height * 3, 255);
    auto lv = [&s](int plane, size_t i) -> unsigned { return s.level[plane].empty() ? 0 : s.level[plane][i]; };
    for (size_t i = 0; i < (size_t)g.width * g.height; i++) {
        unsigned b = 15 - lv(kBlackDye, i);
        // 225 is 15 x 15, no dye and no black: cyan 5 with black 3 gives red 255 x 10 x 12 / 225 =
        // 136, and a bare dot gives 255.
        unsigned rgb[3] = {255 * (15 - lv(kCyan, i)) * b / 225, 255 * (15 - lv(kMagenta, i)) * b / 225,
                           255 * (15 - lv(kYellow, i)) * b / 225};
        if (lv(kResin, i) >= kResinOnLevel)
            rgb[0] = rgb[1] = rgb[2] = 0;
        // Scaling keeps resin black at 0 and turns bare white into 238, 246, 255.
        if (lv(kOverlay, i) > 0) {
            rgb[0] = rgb[0] * 238 / 255;
            rgb[1] = rgb[1] * 246 / 255;
        }
        unsigned char *px = &img.pixels[i * 3];
        px[0] = (unsigned char)rgb[0];
        px[1] = (unsigned char)rgb[1];
        px[2] = (unsigned char)rgb[2];
    }
    return img;
}

void Renderer::finish()
{
    // A side without panels still comes out, as a white card.
    cur_.sides[0] = compose(planes_[0]);
    if (cur_.twoSided)
        cur_.sides[1] = compose(planes_[1]);
    const KavriImage &f = cur_.sides[0];
    if (!cur_.twoSided)
        cur_.preview = f;
    else {
        const KavriImage &b = cur_.sides[1];
        KavriImage &p = cur_.preview;
        // Two sides 600 dots wide give 600 + 24 + 600 = 1224.
        p.width = f.width + kSideGap + b.width;
        p.height = f.height > b.height ? f.height : b.height;
        p.channels = 3;
        p.pixels.assign((size_t)p.width * p.height * 3, kGapGrey);
        for (unsigned y = 0; y < f.height; y++)
            memcpy(p.at(0, y), f.at(0, y), (size_t)f.width * 3);
        for (unsigned y = 0; y < b.height; y++)
            memcpy(p.at(f.width + kSideGap, y), b.at(0, y), (size_t)b.width * 3);
    }
    // f refers into cur_, so the move has to come after the copying.
    cards_.push_back(std::move(cur_));
    cur_ = KavriCardPicture();
}

} // namespace

bool kavriRenderCards(const unsigned char *data, size_t size, std::vector<KavriCardPicture> &cards, KavriFault *fault)
{
    Renderer r(cards);
    return kavriReadStream(data, size, [&r](const KavriCommand &c) { return r.visit(c); }, fault);
}

bool kavriPreviewPng(const unsigned char *data, size_t size, std::vector<unsigned char> &png, KavriFault *fault)
{
    std::vector<KavriCardPicture> cards;
    KavriFault f;
    if (!kavriRenderCards(data, size, cards, &f)) {
        if (fault)
            *fault = f;
        return false;
    }
    if (cards.empty()) {
        // The size as offset points at the end of the stream.
        if (fault)
            *fault = {size, "the stream holds no printed card"};
        return false;
    }
    return kavriEncodePng(cards.back().preview, png);
}
