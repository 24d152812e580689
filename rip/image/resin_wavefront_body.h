/*
 * The body of the error-diffusion wavefront at one register width, included
 * once per width by resin_wavefront.cpp inside that width's target region,
 * with KAVRI_WAVE_NS (the namespace), KAVRI_WAVE_BYTES (the register) and
 * KAVRI_WAVE_MULHI (the signed high-half multiply of that width) defined.
 * No include guard: it is meant to be read more than once.
 */

namespace KAVRI_WAVE_NS {

typedef SHORT Words __attribute__((vector_size(KAVRI_WAVE_BYTES)));
constexpr DWORD kWords = KAVRI_WAVE_BYTES / sizeof(SHORT);

/* Each lane's value moved one lane up (lane j + 1 gets lane j), lane 0 zero. */
inline __attribute__((always_inline)) Words upOne(Words v)
{
    Words index;
    for (DWORD j = 0; j < kWords; j++)
        index[j] = (SHORT)(j == 0 ? kWords : j - 1);
    return __builtin_shuffle(v, Words{}, index);
}

inline __attribute__((always_inline)) Words load(const SHORT *p)
{
    Words v;
    memcpy(&v, p, sizeof(v));
    return v;
}

/* Lanes 0 and 1 from the pair (lane 0 the low half), the others zero. */
inline __attribute__((always_inline)) Words pairLanes(int32_t pair)
{
    Words v = {};
    v[0] = (SHORT)(pair & 0xFFFF);
    v[1] = (SHORT)((uint32_t)pair >> 16);
    return v;
}

/* The two shuffles of a transpose stage: bit b of the word and of the register swapped. */
template <DWORD b, size_t... e>
inline __attribute__((always_inline)) Words lowOf(std::index_sequence<e...>)
{
    return Words{(SHORT)((e & b) ? kWords + (e ^ b) : e)...};
}
template <DWORD b, size_t... e>
inline __attribute__((always_inline)) Words highOf(std::index_sequence<e...>)
{
    return Words{(SHORT)((e & b) ? kWords + e : (e ^ b))...};
}
template <DWORD b>
inline __attribute__((always_inline)) void stage(Words *r)
{
    const Words low = lowOf<b>(std::make_index_sequence<kWords>()), high = highOf<b>(std::make_index_sequence<kWords>());
#pragma GCC unroll 32
    for (DWORD i = 0; i < kWords; i++)
        if (!(i & b) && (i | b) < kWords) {
            Words a = r[i], c = r[i | b];
            r[i] = __builtin_shuffle(a, c, low);
            r[i | b] = __builtin_shuffle(a, c, high);
        }
}

/* Register i's word e goes to register e's word i (a butterfly: stage b swaps bit b of the two). */
inline __attribute__((always_inline)) void transpose(Words *r)
{
    stage<1>(r);
    stage<2>(r);
    stage<4>(r);
    stage<8>(r);
    if (kWords > 16)
        stage<16>(r);
}

void toSteps(const SHORT *lines, size_t stride, SHORT *vc, DWORD steps)
{
    for (DWORD s0 = 0; s0 < steps; s0 += kWords) {
        Words r[kWords];
        for (DWORD j = 0; j < kWords; j++)
            r[j] = load(lines + j * stride + s0 - (ptrdiff_t)(kWaveLag * j));
        transpose(r);
        memcpy(vc + (size_t)s0 * kWords, r, sizeof(r));
    }
}

void fromSteps(const SHORT *vc, SHORT *lines, size_t stride, DWORD steps)
{
    for (DWORD s0 = 0; s0 < steps; s0 += kWords) {
        Words r[kWords];
        memcpy(r, vc + (size_t)s0 * kWords, sizeof(r));
        transpose(r);
        for (DWORD j = 0; j < kWords; j++)
            memcpy(lines + j * stride + s0 - (ptrdiff_t)(kWaveLag * j), &r[j], sizeof(r[j]));
    }
}

typedef BYTE Bytes __attribute__((vector_size(kWords)));

void dots(const BYTE *ink, const SHORT *q, DWORD n, BYTE *on, SHORT *t)
{
    for (DWORD x = 0; x < n; x += kWords) {
        Bytes inks;
        memcpy(&inks, ink + x, sizeof(inks));
        const Words v = __builtin_convertvector(inks, Words) + load(q + x);
        const Words dot = v > 127;
        const Bytes dotBytes = __builtin_convertvector(dot, Bytes);
        const Words err = v - (dot & 255);
        memcpy(on + x, &dotBytes, sizeof(dotBytes));
        memcpy(t + x, &err, sizeof(err));
    }
}

void tests(const BYTE *ink, const SHORT *q, DWORD n, BYTE *nextOn, BYTE *offTest)
{
    for (DWORD x = 0; x < n; x += kWords) {
        Bytes inks, nextInks;
        memcpy(&inks, ink + x, sizeof(inks));
        memcpy(&nextInks, ink + x + 1, sizeof(nextInks));
        const Words carried = load(q + x + 1);
        const Bytes next = __builtin_convertvector(__builtin_convertvector(nextInks, Words) + carried > 127, Bytes);
        const Bytes off = __builtin_convertvector(__builtin_convertvector(inks, Words) + carried > 127, Bytes);
        memcpy(nextOn + x, &next, sizeof(next));
        memcpy(offTest + x, &off, sizeof(off));
    }
}

void run(SHORT *vc, const int32_t *rows, DWORD n, DWORD lines)
{
    const DWORD steps = n + kWaveLag * (lines - 1);
    // Lane j is at pixel s - lag * j on step s; lanes without a line are never inside the line.
    Words laneOffset;
    for (DWORD j = 0; j < kWords; j++)
        laneOffset[j] = (SHORT)(j < lines ? -(LONG)(kWaveLag * j) : -30000);
    const Words width = Words{} + (SHORT)n;
    auto inside = [&](DWORD s) {
        Words x = laneOffset + (SHORT)s;
        return (x >= 0) & (x < width);
    };
    // What a lane takes from the lanes above: lane j + 1 takes 3 5 7 5 3 times a step's
    // errors 2 .. 6 steps on, lane j + 2 1 3 5 3 1 times them 6 .. 10 steps on (the diagonal
    // neighbour of a lane is one lane up and lag steps on).  p2 .. p10 gather, for the
    // steps 2 .. 10 on, the first kind unmoved and the second moved up one lane already,
    // so that one move of the whole sum delivers both.
    Words p2 = {}, p3 = {}, p4 = {}, p5 = {}, p6 = {}, p7 = {}, p8 = {}, p9 = {}, p10 = {};
    Words own5 = {}; // five times the lane's own error of the step before
    Words valid = inside(0);
    Words sum = pairLanes(rows[0]) & valid;
    for (DWORD s = 0; s < steps; s++) {
        SHORT *at = vc + (size_t)s * kWords;
        const Words v = load(at);
        // The error reaching each lane's pixel: the 16-bit sum divided by 48, toward zero.
        const Words high = (Words)KAVRI_WAVE_MULHI(sum, (Words{} + (SHORT)10923));
        const Words carried = (high >> 3) - (sum >> 15);
        const Words on = carried > (SHORT)127 - v;
        memcpy(at, &carried, sizeof(carried));
        const Words t = (v + carried - (on & 255)) & valid;
        // The next step's sum: what came from above, the rows before the batch, the lane's
        // 5t of the step before, and its 7t as 7v + 7 * carried less 7 * 255 when on (the
        // chain skips t).
        const Words nextValid = inside(s + 1);
        const Words base = (upOne(p2) + own5 + pairLanes(rows[s + 1]) + ((v << 3) - v)) & nextValid;
        sum = base + ((carried << 3) - carried) - (on & 1785);
        const Words u = upOne(t);
        const Words t3 = t + t + t, t5 = (t << 2) + t, u3 = u + u + u;
        p2 = p3 + t3;
        p3 = p4 + t5;
        p4 = p5 + ((t << 3) - t);
        p5 = p6 + t5;
        p6 = p7 + t3 + u;
        p7 = p8 + u3;
        p8 = p9 + ((u << 2) + u);
        p9 = p10 + u3;
        p10 = u;
        own5 = t5;
        valid = nextValid;
    }
}

} // namespace KAVRI_WAVE_NS
