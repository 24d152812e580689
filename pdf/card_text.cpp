/*
 * Goes through the pages once in order, opening a card at each front page and filling it from the
 * escape lines of its pages. The summary line is then built from the finished card alone, with
 * trackPage deciding which tracks it lists.
 */
#include "pdf/card_text.h"

std::vector<KavriCardText> kavriCardTexts(const std::vector<std::vector<KavriEscapeLine>> &pages, int sidesPerCard,
                                          std::vector<std::string> *notes)
{
    // Anything but 2 counts as one side, so the modulo below never divides by zero.
    const int sides = sidesPerCard == 2 ? 2 : 1;
    std::vector<KavriCardText> cards;
    for (size_t p = 0; p < pages.size(); p++) {
        const int side = (int)(p % sides);
        if (side == 0) {
            KavriCardText c;
            c.card = (int)cards.size() + 1;
            c.firstPage = (int)p + 1;
            cards.push_back(c);
        }
        // Page index 0 is a front, so a card exists here; the reference is taken after push_back,
        // which may move the cards.
        KavriCardText &card = cards.back();
        // A two-sided job of three pages leaves its second card at 1.
        card.pages = side + 1;
        for (const KavriEscapeLine &line : pages[p]) {
            if (line.selector == 'd') {
                card.metadata[side].push_back(line.text);
                continue;
            }
            // '1' to '3' become 0 to 2; "~2" alone has size 2 and is skipped.
            const int t = line.selector - '1';
            if (t < 0 || t > 2 || line.text.size() <= 2)
                continue; // a selector without text gives the track nothing
            if (card.trackPage[t]) {
                if (notes)
                    notes->push_back("Card " + std::to_string(card.card) + ": page " + std::to_string(p + 1) +
                                     " gives track " + std::to_string(t + 1) + " again; the text of page " +
                                     std::to_string(card.trackPage[t]) + " is used");
                continue;
            }
            card.track[t] = line.text.substr(2);
            card.trackPage[t] = (int)p + 1;
        }
    }
    return cards;
}

std::string kavriCardTracksInfo(const KavriCardText &card)
{
    std::string text = "Card " + std::to_string(card.card) + ": ";
    std::string list;
    for (int t = 0; t < 3; t++) {
        if (!card.trackPage[t])
            continue;
        if (!list.empty())
            list += ", ";
        list += std::to_string(t + 1) + " (" + std::to_string(card.track[t].size()) + " characters)";
    }
    return text + (list.empty() ? "no document tracks" : "document tracks " + list);
}
